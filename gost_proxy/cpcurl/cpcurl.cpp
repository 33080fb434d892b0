// The GOST-capable libcurl of this platform: Debian's libcurl behind the nine entry points the
// GOST proxy program uses, with OpenSSL's GOST engine loaded at global initialisation.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/evp.h>

#include <cstdarg>
#include <mutex>
#include <string>

#include "gost_proxy/cpcurl/gost_environment.h"

#define CPCURL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct RealCurl {
    void* handle = nullptr;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easy_send)(CURL*, const void*, size_t, size_t*) = nullptr;
    CURLcode (*easy_recv)(CURL*, void*, size_t, size_t*) = nullptr;
    bool ok = false;
};

template <typename T>
void Resolve(void* handle, const char* name, T& out, bool& ok) {
    out = reinterpret_cast<T>(dlsym(handle, name));
    ok = ok && out != nullptr;
}

// Debian's libcurl, kept private to this library so its names never meet ours.
const RealCurl& Real() {
    static RealCurl real = [] {
        RealCurl r;
        r.handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!r.handle) return r;
        bool ok = true;
        Resolve(r.handle, "curl_global_init", r.global_init, ok);
        Resolve(r.handle, "curl_global_cleanup", r.global_cleanup, ok);
        Resolve(r.handle, "curl_easy_init", r.easy_init, ok);
        Resolve(r.handle, "curl_easy_setopt", r.easy_setopt, ok);
        Resolve(r.handle, "curl_easy_perform", r.easy_perform, ok);
        Resolve(r.handle, "curl_easy_cleanup", r.easy_cleanup, ok);
        Resolve(r.handle, "curl_easy_getinfo", r.easy_getinfo, ok);
        Resolve(r.handle, "curl_easy_send", r.easy_send, ok);
        Resolve(r.handle, "curl_easy_recv", r.easy_recv, ok);
        r.ok = ok;
        return r;
    }();
    return real;
}

// Loads the GOST engine through an OpenSSL configuration of our own (never the system's),
// making it the default for the algorithms it offers. Once per process.
bool LoadGostEngine() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        const std::string config = "openssl_conf = openssl_def\n"
                                   "[openssl_def]\nengines = engine_section\n"
                                   "[engine_section]\ngost = gost_section\n"
                                   "[gost_section]\nengine_id = gost\ndynamic_path = " +
                                   cpcurl::GostEnginePath() + "\ndefault_algorithms = ALL\n";
        OPENSSL_load_builtin_modules();
        CONF* conf = NCONF_new(nullptr);
        BIO* bio = BIO_new_mem_buf(config.data(), static_cast<int>(config.size()));
        long errorLine = 0;
        if (NCONF_load_bio(conf, bio, &errorLine) > 0 && CONF_modules_load(conf, nullptr, 0) > 0)
            loaded = EVP_get_digestbyname("md_gost12_256") != nullptr;
        BIO_free(bio);
        NCONF_free(conf);
    });
    return loaded;
}

}  // namespace

CPCURL_EXPORT CURLcode curl_global_init(long flags) {
    const RealCurl& real = Real();
    if (!real.ok || !LoadGostEngine()) return CURLE_FAILED_INIT;
    return real.global_init(flags);
}

CPCURL_EXPORT void curl_global_cleanup(void) {
    if (Real().ok) Real().global_cleanup();
}

CPCURL_EXPORT CURL* curl_easy_init(void) {
    const RealCurl& real = Real();
    if (!real.ok) return nullptr;
    CURL* easy = real.easy_init();
    // The roots that GOST connections trust, as CryptoPro's store would provide them.
    if (std::string ca = cpcurl::GostCaFile(); easy && !ca.empty()) real.easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    return easy;
}

CPCURL_EXPORT CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
    const RealCurl& real = Real();
    if (!real.ok) return CURLE_FAILED_INIT;
    // Option 289 carries a flag meant for CryptoPro's build; this library has no use for it.
    if (option == 289) return CURLE_OK;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        long value = va_arg(args, long);
        rc = real.easy_setopt(easy, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        curl_off_t value = va_arg(args, curl_off_t);
        rc = real.easy_setopt(easy, option, value);
    } else {
        void* value = va_arg(args, void*);
        rc = real.easy_setopt(easy, option, value);
    }
    va_end(args);
    return rc;
}

CPCURL_EXPORT CURLcode curl_easy_perform(CURL* easy) {
    return Real().ok ? Real().easy_perform(easy) : CURLE_FAILED_INIT;
}

CPCURL_EXPORT void curl_easy_cleanup(CURL* easy) {
    if (Real().ok) Real().easy_cleanup(easy);
}

CPCURL_EXPORT CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    if (!Real().ok) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return Real().easy_getinfo(easy, info, out);
}

CPCURL_EXPORT CURLcode curl_easy_send(CURL* easy, const void* buffer, size_t length, size_t* sent) {
    return Real().ok ? Real().easy_send(easy, buffer, length, sent) : CURLE_FAILED_INIT;
}

CPCURL_EXPORT CURLcode curl_easy_recv(CURL* easy, void* buffer, size_t length, size_t* received) {
    return Real().ok ? Real().easy_recv(easy, buffer, length, received) : CURLE_FAILED_INIT;
}
