// Feeds arbitrary bytes to the ClientHello reader as a client's first TLS record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tls_proxy/tests/support/bytes_reader.h"
#include "tls_proxy/tlsutil/client_hello.h"



extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tunnix::testing::BytesReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    auto [name, record, err] = tunnix::tlsutil::readClientHello(reader);
    if (!err && name.size() > record.size()) __builtin_trap();
    (void)tunnix::tlsutil::bytesToHexString(record);
    return 0;
}
