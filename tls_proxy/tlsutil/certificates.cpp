#include "tls_proxy/tlsutil/certificates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <libpsl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tunnix::tlsutil {

std::string OpenSslErrors(const std::string& fallback) {
    std::string out;
    while (unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out.empty() ? fallback : out;
}

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

BioPtr MemBio() { return BioPtr(BIO_new(BIO_s_mem()), BIO_free); }

std::string BioText(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(len));
}

// One search for an RSA key; it gives up as soon as `stop` is set (OpenSSL asks the callback
// between its steps and aborts when it answers 0).
EVP_PKEY* SearchRsaKey(int bits, const std::atomic<bool>* stop) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) <= 0) return nullptr;
    if (stop) {
        EVP_PKEY_CTX_set_app_data(ctx.get(), const_cast<std::atomic<bool>*>(stop));
        EVP_PKEY_CTX_set_cb(ctx.get(), [](EVP_PKEY_CTX* c) {
            return static_cast<std::atomic<bool>*>(EVP_PKEY_CTX_get_app_data(c))->load(std::memory_order_relaxed) ? 0 : 1;
        });
    }
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_keygen(ctx.get(), &key) <= 0) return nullptr;
    return key;
}

// Large keys take a prime search of very uneven length (a 4096-bit key from well under a second
// to many seconds). Several searches run side by side and the first key found is taken, which
// cuts the long waits; the others stop at their next step.
EVP_PKEY* RaceRsaKey(int bits) {
    const unsigned searches = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    if (searches == 1) return SearchRsaKey(bits, nullptr);
    std::atomic<bool> found{false};
    std::mutex mutex;
    EVP_PKEY* winner = nullptr;
    std::vector<std::thread> threads;
    threads.reserve(searches);
    for (unsigned i = 0; i < searches; ++i) {
        threads.emplace_back([&] {
            EVP_PKEY* key = SearchRsaKey(bits, &found);
            std::lock_guard lock(mutex);
            if (key && !winner) {
                winner = key;
                found = true;
            } else if (key) {
                EVP_PKEY_free(key);
            }
        });
    }
    for (auto& t : threads) t.join();
    return winner;
}

std::pair<PKeyPtr, Error> NewRsaKey(int bits) {
    ERR_clear_error();
    EVP_PKEY* key = bits >= 3072 ? RaceRsaKey(bits) : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (!key) return {nullptr, OpenSslError("RSA key generation failed")};
    return {AdoptPKey(key), {}};
}

Error SetSerialFromClock(X509* x) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count();
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_new(), BN_free);
    if (!bn || !BN_set_word(bn.get(), static_cast<BN_ULONG>(ns)) ||
        !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(x)))
        return OpenSslError("cannot set serial number");
    return {};
}

Error SetValidity(X509* x, long daysAfter) {
    if (!X509_gmtime_adj(X509_getm_notBefore(x), -3600) ||
        !X509_time_adj_ex(X509_getm_notAfter(x), static_cast<int>(daysAfter), 0, nullptr))
        return OpenSslError("cannot set validity");
    return {};
}

Error AddExtension(X509* x, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return OpenSslError(std::string("cannot build extension ") + OBJ_nid2sn(nid));
    int ok = X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    return ok ? Error() : OpenSslError("cannot add extension");
}

// Subject alternative names built as values, never parsed from text: a client's server name
// cannot add names of its own choosing.
Error AddDnsNames(X509* x, const std::vector<std::string>& names) {
    GENERAL_NAMES* list = sk_GENERAL_NAME_new_null();
    for (const std::string& name : names) {
        GENERAL_NAME* gn = GENERAL_NAME_new();
        ASN1_IA5STRING* ia5 = ASN1_IA5STRING_new();
        ASN1_STRING_set(ia5, name.data(), static_cast<int>(name.size()));
        GENERAL_NAME_set0_value(gn, GEN_DNS, ia5);
        sk_GENERAL_NAME_push(list, gn);
    }
    int ok = X509_add1_ext_i2d(x, NID_subject_alt_name, list, 0, X509V3_ADD_DEFAULT);
    GENERAL_NAMES_free(list);
    return ok == 1 ? Error() : OpenSslError("cannot add subject alternative names");
}

Error AddNameEntry(X509_NAME* name, const char* field, const std::string& value) {
    if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(value.data()),
                                    static_cast<int>(value.size()), -1, 0))
        return OpenSslError(std::string("cannot set name field ") + field);
    return {};
}

std::pair<X509Ptr, Error> BuildRoot(const PKeyPtr& key, const std::string& commonName) {
    X509Ptr cert = AdoptX509(X509_new());
    X509* x = cert.get();
    if (!X509_set_version(x, 2)) return {nullptr, OpenSslError()};
    if (Error e = SetSerialFromClock(x)) return {nullptr, e};
    if (Error e = SetValidity(x, 3650)) return {nullptr, e};
    X509_NAME* name = X509_get_subject_name(x);
    const std::pair<const char*, std::string> fields[] = {
        {"C", "RU"}, {"ST", "Moscow"}, {"L", "Moscow"}, {"O", "Ulo"}, {"OU", "Tessary"}, {"CN", commonName}};
    for (const auto& [field, value] : fields)
        if (Error e = AddNameEntry(name, field, value)) return {nullptr, e};
    if (!X509_set_issuer_name(x, name) || !X509_set_pubkey(x, key.get())) return {nullptr, OpenSslError()};
    const std::pair<int, const char*> exts[] = {
        {NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign"},
        {NID_ext_key_usage, "serverAuth"},
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_subject_key_identifier, "hash"},
    };
    for (const auto& [nid, value] : exts)
        if (Error e = AddExtension(x, x, nid, value)) return {nullptr, e};
    if (Error e = AddDnsNames(x, {"localhost"})) return {nullptr, e};
    if (!X509_sign(x, key.get(), EVP_sha256())) return {nullptr, OpenSslError("cannot sign certificate")};
    return {cert, {}};
}

std::pair<X509Ptr, Error> BuildLeaf(const std::string& leafName, const PKeyPtr& key, const X509Ptr& rootCert,
                                    const PKeyPtr& rootKey) {
    X509Ptr cert = AdoptX509(X509_new());
    X509* x = cert.get();
    if (!X509_set_version(x, 2)) return {nullptr, OpenSslError()};
    if (Error e = SetSerialFromClock(x)) return {nullptr, e};
    if (Error e = SetValidity(x, 730)) return {nullptr, e};
    if (Error e = AddNameEntry(X509_get_subject_name(x), "CN", leafName)) return {nullptr, e};
    if (!X509_set_issuer_name(x, X509_get_subject_name(rootCert.get())) || !X509_set_pubkey(x, key.get()))
        return {nullptr, OpenSslError()};
    const std::pair<int, const char*> exts[] = {
        {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
        {NID_ext_key_usage, "serverAuth"},
    };
    for (const auto& [nid, value] : exts)
        if (Error e = AddExtension(x, rootCert.get(), nid, value)) return {nullptr, e};
    // The authority key identifier is the root's subject key identifier, when it has one.
    if (const ASN1_OCTET_STRING* skid = X509_get0_subject_key_id(rootCert.get())) {
        AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
        akid->keyid = ASN1_OCTET_STRING_dup(skid);
        int ok = X509_add1_ext_i2d(x, NID_authority_key_identifier, akid, 0, X509V3_ADD_DEFAULT);
        AUTHORITY_KEYID_free(akid);
        if (ok != 1) return {nullptr, OpenSslError("cannot add authority key identifier")};
    }
    if (Error e = AddDnsNames(x, {leafName, "*." + leafName})) return {nullptr, e};
    if (!X509_sign(x, rootKey.get(), EVP_sha256())) return {nullptr, OpenSslError("cannot sign certificate")};
    return {cert, {}};
}

// Creates or truncates a file and writes the text. `create` and `write` tell the two
// failures apart. The mode of a secret file is enforced also when the file existed.
struct FileWriteErrors {
    Error create;
    Error write;
};

FileWriteErrors WriteFileWithMode(const std::string& path, const std::string& text, mode_t mode, bool enforceMode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return {Error::New("open " + path + ": " + std::strerror(errno)), {}};
    if (enforceMode && ::fchmod(fd, mode) != 0) {
        Error e = Error::New("chmod " + path + ": " + std::strerror(errno));
        ::close(fd);
        return {e, {}};
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Error e = Error::New("write " + path + ": " + std::strerror(errno));
            ::close(fd);
            return {{}, e};
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return {{}, Error::New("close " + path + ": " + std::strerror(errno))};
    return {};
}

std::pair<std::string, Error> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {{}, Error::New("open " + path + ": " + std::strerror(errno))};
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return {{}, Error::New("read " + path + ": " + std::strerror(errno))};
    return {ss.str(), {}};
}

bool IsValidNow(const X509Ptr& cert) {
    return X509_cmp_current_time(X509_get0_notBefore(cert.get())) < 0 &&
           X509_cmp_current_time(X509_get0_notAfter(cert.get())) > 0;
}

const psl_ctx_t* SuffixList() {
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

}  // namespace

std::string CertificateToPem(const X509Ptr& cert) {
    BioPtr bio = MemBio();
    PEM_write_bio_X509(bio.get(), cert.get());
    return BioText(bio.get());
}

std::string PrivateKeyToPem(const PKeyPtr& key) {
    BioPtr bio = MemBio();
    // The traditional form of an RSA key is its PKCS #1 "RSA PRIVATE KEY" block.
    PEM_write_bio_PrivateKey_traditional(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio.get());
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

CertResult DefaultCertificateFactory::GenerateLeafTLSCert(const std::string& name, const X509Ptr& rootCert,
                                                          const PKeyPtr& rootKey) {
    auto [key, keyErr] = NewRsaKey(2048);
    if (keyErr) return {nullptr, nullptr, Errorf("failed to generate private key: %w", keyErr)};
    auto [cert, certErr] = BuildLeaf(name, key, rootCert, rootKey);
    if (certErr) return {nullptr, nullptr, Errorf("failed to create certificate: %w", certErr)};
    // Read the certificate back from its encoding, as a client will see it.
    unsigned char* der = nullptr;
    int len = i2d_X509(cert.get(), &der);
    const unsigned char* p = der;
    X509* parsed = len > 0 ? d2i_X509(nullptr, &p, len) : nullptr;
    OPENSSL_free(der);
    if (!parsed) return {nullptr, nullptr, Errorf("failed to parse certificate: %w", OpenSslError())};
    return {AdoptX509(parsed), key, {}};
}

Error DefaultCertificateFactory::GenerateRootTLSCert(int bits, const std::string& certPath, const std::string& keyPath,
                                                     const std::string& commonName) {
    auto [key, keyErr] = NewRsaKey(bits);
    if (keyErr) return Errorf("failed to generate private key: %w", keyErr);
    auto [cert, certErr] = BuildRoot(key, commonName);
    if (certErr) return Errorf("failed to create certificate: %w", certErr);
    FileWriteErrors certWrite = WriteFileWithMode(certPath, CertificateToPem(cert), 0666, false);
    if (certWrite.create) return Errorf("failed to create cert file: %w", certWrite.create);
    if (certWrite.write) return Errorf("failed to encode cert file: %w", certWrite.write);
    FileWriteErrors keyWrite = WriteFileWithMode(keyPath, PrivateKeyToPem(key), 0600, true);
    if (keyWrite.create) return Errorf("failed to create private key file: %w", keyWrite.create);
    if (keyWrite.write) return Errorf("failed to encode private key file: %w", keyWrite.write);
    return {};
}

CertResult DefaultCertificateFactory::LoadFromFile(const std::string& certPath, const std::string& keyPath) {
    auto [certPem, certErr] = ReadWholeFile(certPath);
    if (certErr) return {nullptr, nullptr, Errorf("failed to read cert file %s: %w", certPath, certErr)};
    std::string keyPem = certPem;
    if (!keyPath.empty()) {
        auto [text, keyErr] = ReadWholeFile(keyPath);
        if (keyErr) return {nullptr, nullptr, Errorf("failed to read key file %s: %w", keyPath, keyErr)};
        keyPem = std::move(text);
    }
    return ParseCertificateAndKey(certPem, keyPem);
}

namespace {

struct PemBlock {
    std::string name;
    std::string der;
};

std::vector<PemBlock> PemBlocks(const std::string& text) {
    std::vector<PemBlock> blocks;
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long len = 0;
        if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) break;
        blocks.push_back({name, std::string(reinterpret_cast<char*>(data), static_cast<size_t>(len))});
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    ERR_clear_error();
    return blocks;
}

bool IsKeyBlock(const std::string& name) {
    return name == "PRIVATE KEY" || (name.size() > 12 && name.compare(name.size() - 12, 12, " PRIVATE KEY") == 0);
}

// The first certificate and the first private key of the two texts, which must belong together.
std::tuple<std::string, PKeyPtr, Error> LoadKeyPair(const std::string& certPem, const std::string& keyPem) {
    std::string certDer;
    bool keyInCertInput = false;
    for (const PemBlock& b : PemBlocks(certPem)) {
        if (b.name == "CERTIFICATE") {
            certDer = b.der;
            break;
        }
        if (IsKeyBlock(b.name)) keyInCertInput = true;
    }
    if (certDer.empty()) {
        if (keyInCertInput)
            return {{}, nullptr, Error::New("tls: failed to find certificate PEM data in certificate input, but did find a private key; PEM inputs may have been switched")};
        return {{}, nullptr, Error::New("tls: failed to find any PEM data in certificate input")};
    }
    std::string keyDer;
    for (const PemBlock& b : PemBlocks(keyPem)) {
        if (IsKeyBlock(b.name)) {
            keyDer = b.der;
            break;
        }
    }
    if (keyDer.empty()) return {{}, nullptr, Error::New("tls: failed to find any PEM data in key input")};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(keyDer.data());
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(keyDer.size()));
    if (!key) {
        ERR_clear_error();
        return {{}, nullptr, Error::New("tls: failed to parse private key")};
    }
    PKeyPtr keyPtr = AdoptPKey(key);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(certDer.data());
    X509* cert = d2i_X509(nullptr, &c, static_cast<long>(certDer.size()));
    if (!cert) return {{}, nullptr, OpenSslError("tls: failed to parse certificate")};
    X509Ptr certPtr = AdoptX509(cert);
    ERR_clear_error();
    if (X509_check_private_key(cert, key) != 1) {
        ERR_clear_error();
        return {{}, nullptr, Error::New("tls: private key does not match public key")};
    }
    return {certDer, keyPtr, {}};
}

}  // namespace

CertResult DefaultCertificateFactory::ParseCertificateAndKey(const std::string& certPem, const std::string& keyPem) {
    auto [certDer, key, err] = LoadKeyPair(certPem, keyPem);
    if (err) return {nullptr, nullptr, Errorf("failed to parse cert/key: %w", err)};
    if (certDer.empty()) return {nullptr, nullptr, Error::New("no certificate found in the cert/key pair")};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(certDer.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
    if (!cert) return {nullptr, nullptr, Errorf("failed to parse x509 certificate: %w", OpenSslError())};
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return {nullptr, nullptr, Error::New("private key is not RSA")};
    return {AdoptX509(cert), key, {}};
}

Error saveCertAndKeyToFile(const X509Ptr& cert, const PKeyPtr& key, const std::string& path) {
    FileWriteErrors w = WriteFileWithMode(path, CertificateToPem(cert) + PrivateKeyToPem(key), 0600, true);
    return w.create ? w.create : w.write;
}

std::pair<TLSCertificate, Error> ConvertToTLSCertificate(const X509Ptr& cert, const PKeyPtr& key) {
    std::string certPem = CertificateToPem(cert);
    std::string keyPem = PrivateKeyToPem(key);
    auto [certDer, parsedKey, err] = LoadKeyPair(certPem, keyPem);
    if (err) return {{}, Errorf("failed to create TLS certificate: %w", err)};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(certDer.data());
    X509* parsed = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
    if (!parsed) return {{}, Errorf("failed to create TLS certificate: %w", OpenSslError())};
    return {TLSCertificate{AdoptX509(parsed), parsedKey}, {}};
}

std::pair<std::string, Error> LeafNameFor(const std::string& serverName) {
    if (serverName.find('.') == std::string::npos) return {serverName, {}};
    const char* registrable = psl_registrable_domain(SuffixList(), serverName.c_str());
    if (!registrable)
        return {{}, Errorf("failed to extract tldp plus one from domain: %w",
                           Error::New("cannot derive eTLD+1 for domain " + serverName))};
    if (serverName == registrable) return {serverName, {}};
    size_t labels = static_cast<size_t>(std::count(serverName.begin(), serverName.end(), '.')) + 1;
    if (labels < 3) return {{}, Errorf("can't handle domain %s", serverName)};
    return {serverName.substr(serverName.find('.') + 1), {}};
}

CachingCertificateFactory::CachingCertificateFactory(std::string cachePath, CertificateFactoryPtr rootFactory)
    : rootFactory(std::move(rootFactory)), cachePath(std::move(cachePath)) {}

CertificateFactoryPtr NewCachingCertificateFactory(const std::string& cachePath, CertificateFactoryPtr rootFactory) {
    return std::make_shared<CachingCertificateFactory>(cachePath, std::move(rootFactory));
}

std::string CachingCertificateFactory::CacheFilePath(const std::string& leafName) const {
    return (std::filesystem::path(cachePath) / (Md5Hex(leafName) + ".pem")).string();
}

std::shared_ptr<std::mutex> CachingCertificateFactory::lockFor(const std::string& leafName) {
    std::lock_guard guard(mutexesGuard);
    auto& m = mutexes[leafName];
    if (!m) m = std::make_shared<std::mutex>();
    return m;
}

CertResult CachingCertificateFactory::GenerateLeafTLSCert(const std::string& serverName, const X509Ptr& rootCert,
                                                          const PKeyPtr& rootKey) {
    auto [leafName, nameErr] = LeafNameFor(serverName);
    if (nameErr) return {nullptr, nullptr, nameErr};
    auto mutex = lockFor(leafName);
    std::lock_guard lock(*mutex);
    std::string path = CacheFilePath(leafName);
    if (auto cached = cache.Get(path); cached && cached->Cert && cached->Key)
        return {cached->Cert, cached->Key, {}};
    auto [cert, key, loadErr] = rootFactory->LoadFromFile(path, "");
    if (loadErr || !IsValidNow(cert)) {
        auto [newCert, newKey, genErr] = rootFactory->GenerateLeafTLSCert(leafName, rootCert, rootKey);
        if (genErr) return {nullptr, nullptr, Errorf("failed to generate leaf cert: %w", genErr)};
        if (Error saveErr = saveCertAndKeyToFile(newCert, newKey, path))
            return {nullptr, nullptr, Errorf("failed to cache generated leaf cert: %w", saveErr)};
        cert = newCert;
        key = newKey;
    }
    cache.Add(path, CertKeyPair{cert, key});
    return {cert, key, {}};
}

Error CachingCertificateFactory::GenerateRootTLSCert(int bits, const std::string& certPath, const std::string& keyPath,
                                                     const std::string& commonName) {
    return rootFactory->GenerateRootTLSCert(bits, certPath, keyPath, commonName);
}

CertResult CachingCertificateFactory::LoadFromFile(const std::string& certPath, const std::string& keyPath) {
    return rootFactory->LoadFromFile(certPath, keyPath);
}

CertResult CachingCertificateFactory::ParseCertificateAndKey(const std::string& certPem, const std::string& keyPem) {
    return rootFactory->ParseCertificateAndKey(certPem, keyPem);
}

}  // namespace tunnix::tlsutil
