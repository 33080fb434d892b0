#pragma once
// Where the GOST-capable libcurl of this platform finds its parts. CryptoPro CSP does not
// exist here: its place is taken by OpenSSL's GOST engine, which the library below loads
// through a private OpenSSL configuration.
//   TESSARY_GOST_ENGINE   path of the GOST engine module (default: Debian's gost.so)
//   TESSARY_GOST_CA_FILE  PEM file of the roots that GOST connections trust (the store that
//                         CryptoPro's certificate manager fills on Windows)

#include <cstdlib>
#include <string>

namespace cpcurl {

inline constexpr const char* kLibraryFileName = "libcpcurl.so";

inline std::string GostEnginePath() {
    const char* env = std::getenv("TESSARY_GOST_ENGINE");
    return env && *env ? env : TESSARY_GOST_ENGINE_DEFAULT;
}

inline std::string GostCaFile() {
    const char* env = std::getenv("TESSARY_GOST_CA_FILE");
    return env ? env : "";
}

}  // namespace cpcurl
