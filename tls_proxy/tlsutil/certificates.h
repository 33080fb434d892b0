#pragma once
// Certificate factories: the proxy's root pair, leaf pairs issued from it for the names that
// clients ask for, their file cache, and loading of PEM pairs.

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "tls_proxy/base/two_queue_cache.h"
#include "tls_proxy/tlsutil/openssl_types.h"

namespace tunnix::tlsutil {

struct CertKeyPair {
    X509Ptr Cert;
    PKeyPtr Key;
};

using CertResult = std::tuple<X509Ptr, PKeyPtr, Error>;

class CertificateFactory {
public:
    virtual ~CertificateFactory() = default;
    virtual CertResult GenerateLeafTLSCert(const std::string& name, const X509Ptr& rootCert,
                                           const PKeyPtr& rootKey) = 0;
    virtual Error GenerateRootTLSCert(int bits, const std::string& certPath, const std::string& keyPath,
                                      const std::string& commonName) = 0;
    virtual CertResult LoadFromFile(const std::string& certPath, const std::string& keyPath) = 0;
    virtual CertResult ParseCertificateAndKey(const std::string& certPem, const std::string& keyPem) = 0;
};

using CertificateFactoryPtr = std::shared_ptr<CertificateFactory>;

class DefaultCertificateFactory : public CertificateFactory {
public:
    CertResult GenerateLeafTLSCert(const std::string& name, const X509Ptr& rootCert,
                                   const PKeyPtr& rootKey) override;
    Error GenerateRootTLSCert(int bits, const std::string& certPath, const std::string& keyPath,
                              const std::string& commonName) override;
    CertResult LoadFromFile(const std::string& certPath, const std::string& keyPath) override;
    CertResult ParseCertificateAndKey(const std::string& certPem, const std::string& keyPem) override;
};

// Issues leaves through a root factory, keeping them in a folder of PEM files named by the
// MD5 digest of the leaf name and in a memory cache of 100 entries.
class CachingCertificateFactory : public CertificateFactory {
public:
    CachingCertificateFactory(std::string cachePath, CertificateFactoryPtr rootFactory);

    CertResult GenerateLeafTLSCert(const std::string& serverName, const X509Ptr& rootCert,
                                   const PKeyPtr& rootKey) override;
    Error GenerateRootTLSCert(int bits, const std::string& certPath, const std::string& keyPath,
                              const std::string& commonName) override;
    CertResult LoadFromFile(const std::string& certPath, const std::string& keyPath) override;
    CertResult ParseCertificateAndKey(const std::string& certPem, const std::string& keyPem) override;

    // The cache file of a leaf name.
    std::string CacheFilePath(const std::string& leafName) const;

private:
    std::shared_ptr<std::mutex> lockFor(const std::string& leafName);

    CertificateFactoryPtr rootFactory;
    std::string cachePath;
    TwoQueueCache<std::string, CertKeyPair> cache{100, 0.25, 0.5};
    std::mutex mutexesGuard;
    std::unordered_map<std::string, std::shared_ptr<std::mutex>> mutexes;
};

CertificateFactoryPtr NewCachingCertificateFactory(const std::string& cachePath, CertificateFactoryPtr rootFactory);

// The name a leaf is issued for: a name with a dot loses its first label unless it is its own
// registrable domain (public suffix plus one label).
std::pair<std::string, Error> LeafNameFor(const std::string& serverName);

// Writes a leaf cache file: the certificate and then the key, both PEM, mode 0600.
Error saveCertAndKeyToFile(const X509Ptr& cert, const PKeyPtr& key, const std::string& path);

// The certificate and key in the form the TLS server takes (written as PEM and read back).
struct TLSCertificate {
    X509Ptr Cert;
    PKeyPtr Key;
};
std::pair<TLSCertificate, Error> ConvertToTLSCertificate(const X509Ptr& cert, const PKeyPtr& key);

// PEM texts of a certificate and of an RSA key in its PKCS #1 form.
std::string CertificateToPem(const X509Ptr& cert);
std::string PrivateKeyToPem(const PKeyPtr& key);

// Lower-case hexadecimal MD5 digest of a text.
std::string Md5Hex(const std::string& text);

}  // namespace tunnix::tlsutil
