#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <vector>

#include "tls_proxy/tests/support/temp_dir.h"
#include "tls_proxy/tests/support/tls_helpers.h"
#include "tls_proxy/tlsutil/certificates.h"

namespace tunnix::tlsutil {
namespace {

using tunnix::testing::DnsNames;
using tunnix::testing::ReadFile;
using tunnix::testing::SubjectCommonName;
using tunnix::testing::TempDir;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

unsigned Mode(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

bool ExtensionCritical(X509* x, int nid) {
    int at = X509_get_ext_by_NID(x, nid, -1);
    return at >= 0 && X509_EXTENSION_get_critical(X509_get_ext(x, at)) == 1;
}

long DaysUntilNotAfter(X509* x) {
    int days = 0, secs = 0;
    ASN1_TIME_diff(&days, &secs, nullptr, X509_get0_notAfter(x));
    return days;
}

// A root pair made once for the tests of this file (1024 bits keeps them fast).
struct Root {
    TempDir dir;
    std::string certPath = dir.file("root.pem");
    std::string keyPath = dir.file("root.key");
    X509Ptr cert;
    PKeyPtr key;
    Root() {
        DefaultCertificateFactory factory;
        Error err = factory.GenerateRootTLSCert(1024, certPath, keyPath, "Test Root");
        if (err) throw std::runtime_error(err.text());
        auto [c, k, loadErr] = factory.LoadFromFile(certPath, keyPath);
        if (loadErr) throw std::runtime_error(loadErr.text());
        cert = c;
        key = k;
    }
};

Root& SharedRoot() {
    static Root root;
    return root;
}

TEST(RootCertificate, ProfileAndFiles) {
    Root& root = SharedRoot();
    X509* x = root.cert.get();
    char subject[512];
    X509_NAME_oneline(X509_get_subject_name(x), subject, sizeof subject);
    EXPECT_STREQ(subject, "/C=RU/ST=Moscow/L=Moscow/O=Ulo/OU=Tessary/CN=Test Root");
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(x), X509_get_issuer_name(x)), 0);
    EXPECT_EQ(X509_get_version(x), 2);
    EXPECT_EQ(X509_check_ca(x), 1);
    EXPECT_TRUE(ExtensionCritical(x, NID_basic_constraints));
    EXPECT_TRUE(ExtensionCritical(x, NID_key_usage));
    EXPECT_EQ(X509_get_key_usage(x), static_cast<uint32_t>(KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT | KU_KEY_CERT_SIGN));
    EXPECT_EQ(X509_get_extended_key_usage(x), static_cast<uint32_t>(XKU_SSL_SERVER));
    EXPECT_EQ(DnsNames(x), std::vector<std::string>{"localhost"});
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    X509_pubkey_digest(x, EVP_sha1(), digest, &len);
    const ASN1_OCTET_STRING* skid = X509_get0_subject_key_id(x);
    ASSERT_NE(skid, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(skid)), ASN1_STRING_length(skid)),
              std::string(reinterpret_cast<const char*>(digest), len));
    EXPECT_GE(DaysUntilNotAfter(x), 3649);
    EXPECT_LE(DaysUntilNotAfter(x), 3650);
    EXPECT_EQ(X509_cmp_current_time(X509_get0_notBefore(x)), -1);
    EXPECT_EQ(EVP_PKEY_get_bits(root.key.get()), 1024);
    EXPECT_TRUE(StartsWith(ReadFile(root.keyPath), "-----BEGIN RSA PRIVATE KEY-----\n"));
    EXPECT_EQ(Mode(root.keyPath), 0600u);
}

TEST(RootCertificate, ExistingKeyFileIsReplacedAndMadePrivate) {
    TempDir dir;
    std::string keyPath = dir.write("root.key", "old");
    ::chmod(keyPath.c_str(), 0644);
    DefaultCertificateFactory factory;
    ASSERT_FALSE(factory.GenerateRootTLSCert(1024, dir.file("root.pem"), keyPath, "X"));
    EXPECT_EQ(Mode(keyPath), 0600u);
    EXPECT_NE(ReadFile(keyPath), "old");
}

TEST(RootCertificate, UnwritableFolderIsReported) {
    DefaultCertificateFactory factory;
    Error err = factory.GenerateRootTLSCert(1024, "/nonexistent-dir/root.pem", "/nonexistent-dir/root.key", "X");
    ASSERT_TRUE(err);
    EXPECT_TRUE(StartsWith(err.text(), "failed to create cert file: open /nonexistent-dir/root.pem: ")) << err.text();
}

std::string EcCertificatePem(std::string& keyPem) {
    PKeyPtr key = AdoptPKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    X509Ptr cert = AdoptX509(X509_new());
    X509_set_version(cert.get(), 2);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_sign(cert.get(), key.get(), EVP_sha256());
    keyPem = PrivateKeyToPem(key);
    return CertificateToPem(cert);
}

std::string Pkcs8Pem(const PKeyPtr& key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, len);
    BIO_free(bio);
    return out;
}

TEST(LoadingPairs, FailuresNameTheirCause) {
    Root& root = SharedRoot();
    DefaultCertificateFactory factory;
    std::string rootPem = ReadFile(root.certPath);
    std::string ecKey;
    std::string ecCert = EcCertificatePem(ecKey);
    TempDir other;
    ASSERT_FALSE(factory.GenerateRootTLSCert(1024, other.file("c.pem"), other.file("k.pem"), "Other"));
    std::string otherKey = ReadFile(other.file("k.pem"));

    struct Case { std::string cert, key, expected; } cases[] = {
        {"", ReadFile(root.keyPath), "failed to parse cert/key: tls: failed to find any PEM data in certificate input"},
        {ReadFile(root.keyPath), ReadFile(root.keyPath), "failed to parse cert/key: tls: failed to find certificate PEM data in certificate input, but did find a private key; PEM inputs may have been switched"},
        {rootPem, "", "failed to parse cert/key: tls: failed to find any PEM data in key input"},
        {rootPem, otherKey, "failed to parse cert/key: tls: private key does not match public key"},
        {ecCert, ecKey, "private key is not RSA"},
    };
    for (const auto& c : cases) {
        auto [cert, key, err] = factory.ParseCertificateAndKey(c.cert, c.key);
        ASSERT_TRUE(err) << c.expected;
        EXPECT_EQ(err.text(), c.expected);
    }
    auto [c1, k1, e1] = factory.LoadFromFile("/nonexistent/c.pem", root.keyPath);
    EXPECT_TRUE(StartsWith(e1.text(), "failed to read cert file /nonexistent/c.pem: ")) << e1.text();
    auto [c2, k2, e2] = factory.LoadFromFile(root.certPath, "/nonexistent/k.pem");
    EXPECT_TRUE(StartsWith(e2.text(), "failed to read key file /nonexistent/k.pem: ")) << e2.text();
    // A PKCS #8 key is read as well.
    auto [c3, k3, e3] = factory.ParseCertificateAndKey(rootPem, Pkcs8Pem(root.key));
    EXPECT_FALSE(e3) << e3.text();
}

TEST(LeafName, DerivedFromRegistrableDomain) {
    struct Case { const char* server; const char* leaf; } cases[] = {
        {"example.com", "example.com"},     {"api.example.com", "example.com"},
        {"a.b.example.com", "b.example.com"}, {"localhost", "localhost"},
        {"api.example.test", "example.test"}, {"foo.co.uk", "foo.co.uk"},
        {"www.foo.co.uk", "foo.co.uk"},
    };
    for (const auto& c : cases) {
        auto [leaf, err] = LeafNameFor(c.server);
        EXPECT_FALSE(err) << c.server << ": " << err.text();
        EXPECT_EQ(leaf, c.leaf) << c.server;
    }
    auto [leaf, err] = LeafNameFor("co.uk");
    ASSERT_TRUE(err);
    EXPECT_TRUE(StartsWith(err.text(), "failed to extract tldp plus one from domain: ")) << err.text();
}

// Counts the leaves that the root factory makes.
class CountingFactory : public DefaultCertificateFactory {
public:
    CertResult GenerateLeafTLSCert(const std::string& name, const X509Ptr& c, const PKeyPtr& k) override {
        ++made;
        names.push_back(name);
        return DefaultCertificateFactory::GenerateLeafTLSCert(name, c, k);
    }
    std::atomic<int> made{0};
    std::vector<std::string> names;
};

TEST(LeafCache, SiblingsShareOneLeafAndFile) {
    Root& root = SharedRoot();
    TempDir cache;
    auto counting = std::make_shared<CountingFactory>();
    CachingCertificateFactory factory(cache.path().string(), counting);
    auto [cert1, key1, err1] = factory.GenerateLeafTLSCert("example.test", root.cert, root.key);
    ASSERT_FALSE(err1) << err1.text();
    auto [cert2, key2, err2] = factory.GenerateLeafTLSCert("api.example.test", root.cert, root.key);
    ASSERT_FALSE(err2);
    EXPECT_EQ(cert1, cert2);
    EXPECT_EQ(counting->made, 1);

    X509* leaf = cert1.get();
    EXPECT_EQ(SubjectCommonName(leaf), "example.test");
    EXPECT_EQ(DnsNames(leaf), (std::vector<std::string>{"example.test", "*.example.test"}));
    EXPECT_EQ(X509_check_ca(leaf), 0);
    EXPECT_EQ(X509_get_key_usage(leaf), static_cast<uint32_t>(KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT));
    EXPECT_EQ(EVP_PKEY_get_bits(key1.get()), 2048);
    EXPECT_EQ(X509_check_issued(root.cert.get(), leaf), X509_V_OK);
    EXPECT_EQ(X509_verify(leaf, root.key.get()), 1);
    EXPECT_GE(DaysUntilNotAfter(leaf), 729);
    EXPECT_LE(DaysUntilNotAfter(leaf), 730);

    std::string file = cache.file(Md5Hex("example.test") + ".pem");
    EXPECT_EQ(factory.CacheFilePath("example.test"), file);
    EXPECT_EQ(Mode(file), 0600u);
    std::string text = ReadFile(file);
    EXPECT_TRUE(StartsWith(text, "-----BEGIN CERTIFICATE-----\n"));
    EXPECT_NE(text.find("-----BEGIN RSA PRIVATE KEY-----\n"), std::string::npos);

    // The memory cache serves without looking at the file again.
    std::filesystem::remove(file);
    auto [cert3, key3, err3] = factory.GenerateLeafTLSCert("www.example.test", root.cert, root.key);
    EXPECT_EQ(cert3, cert1);
    EXPECT_EQ(counting->made, 1);
}

TEST(LeafCache, FileCacheSurvivesRootChangeAndBrokenFileIsReplaced) {
    Root& root = SharedRoot();
    TempDir cache;
    X509Ptr first;
    {
        CachingCertificateFactory factory(cache.path().string(), std::make_shared<DefaultCertificateFactory>());
        auto [cert, key, err] = factory.GenerateLeafTLSCert("one.test", root.cert, root.key);
        ASSERT_FALSE(err);
        first = cert;
    }
    TempDir otherRootDir;
    DefaultCertificateFactory plain;
    ASSERT_FALSE(plain.GenerateRootTLSCert(1024, otherRootDir.file("c"), otherRootDir.file("k"), "Other"));
    auto [otherCert, otherKey, loadErr] = plain.LoadFromFile(otherRootDir.file("c"), otherRootDir.file("k"));
    ASSERT_FALSE(loadErr);

    auto counting = std::make_shared<CountingFactory>();
    CachingCertificateFactory factory(cache.path().string(), counting);
    auto [cert, key, err] = factory.GenerateLeafTLSCert("one.test", otherCert, otherKey);
    ASSERT_FALSE(err);
    EXPECT_EQ(X509_cmp(cert.get(), first.get()), 0);  // still valid, so served
    EXPECT_EQ(counting->made, 0);

    cache.write(Md5Hex("two.test") + ".pem", "garbage");
    auto [cert2, key2, err2] = factory.GenerateLeafTLSCert("two.test", root.cert, root.key);
    ASSERT_FALSE(err2);
    EXPECT_EQ(counting->made, 1);
    EXPECT_TRUE(StartsWith(ReadFile(cache.file(Md5Hex("two.test") + ".pem")), "-----BEGIN CERTIFICATE-----"));
}

TEST(LeafCache, Failures) {
    Root& root = SharedRoot();
    CachingCertificateFactory missing("/nonexistent-cache-dir", std::make_shared<DefaultCertificateFactory>());
    auto [c1, k1, e1] = missing.GenerateLeafTLSCert("x.test", root.cert, root.key);
    ASSERT_TRUE(e1);
    EXPECT_TRUE(StartsWith(e1.text(), "failed to cache generated leaf cert: ")) << e1.text();
    auto [c2, k2, e2] = missing.GenerateLeafTLSCert("co.uk", root.cert, root.key);
    ASSERT_TRUE(e2);
    EXPECT_TRUE(StartsWith(e2.text(), "failed to extract tldp plus one from domain: "));
}

TEST(LeafCache, ConcurrentHandshakesForOneNameMakeOneLeaf) {
    Root& root = SharedRoot();
    TempDir cache;
    auto counting = std::make_shared<CountingFactory>();
    CachingCertificateFactory factory(cache.path().string(), counting);
    std::vector<std::future<X509Ptr>> results;
    for (int i = 0; i < 6; ++i)
        results.push_back(std::async(std::launch::async, [&, i] {
            auto [cert, key, err] = factory.GenerateLeafTLSCert(i % 2 ? "a.same.test" : "b.same.test", root.cert, root.key);
            return cert;
        }));
    X509Ptr first = results[0].get();
    for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i].get(), first);
    EXPECT_EQ(counting->made, 1);
}

TEST(LeafCertificate, ServerNameCannotAddNamesOfItsOwn) {
    Root& root = SharedRoot();
    DefaultCertificateFactory factory;
    auto [cert, key, err] = factory.GenerateLeafTLSCert("x.test,DNS:bank.test,IP:1.2.3.4", root.cert, root.key);
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(DnsNames(cert.get()),
              (std::vector<std::string>{"x.test,DNS:bank.test,IP:1.2.3.4", "*.x.test,DNS:bank.test,IP:1.2.3.4"}));
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
    EXPECT_EQ(sk_GENERAL_NAME_num(names), 2);
    GENERAL_NAMES_free(names);
}

}  // namespace
}  // namespace tunnix::tlsutil
