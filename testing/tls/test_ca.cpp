#include "testing/tls/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace test_support
{
    namespace
    {
        using pkey_ptr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
        using x509_ptr = std::unique_ptr<X509, decltype(&X509_free)>;

        void check(bool ok, const char* what)
        {
            if (!ok)
                throw std::runtime_error(std::string("test_ca: ") + what);
        }

        pkey_ptr make_key()
        {
            pkey_ptr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
            check(key != nullptr, "key generation failed");
            return key;
        }

        void add_extension(X509* cert, X509* issuer, int nid, const std::string& value)
        {
            X509V3_CTX ctx;
            X509V3_set_ctx_nodb(&ctx);
            X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
            check(ext != nullptr, "bad extension");
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }

        x509_ptr make_cert(const std::string& common_name, EVP_PKEY* key, X509* issuer, int valid_days)
        {
            x509_ptr cert(X509_new(), &X509_free);
            check(cert != nullptr, "X509_new failed");
            X509_set_version(cert.get(), 2);

            unsigned char serial[16];
            RAND_bytes(serial, sizeof(serial));
            serial[0] &= 0x7f;
            BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
            BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
            BN_free(bn);

            constexpr long day = 24 * 60 * 60;
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), valid_days < 0 ? (valid_days - 2) * day : -day);
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_days * day);

            X509_NAME* name = X509_get_subject_name(cert.get());
            X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Tessary tests"), -1, -1, 0);
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
            X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
            X509_set_pubkey(cert.get(), key);
            return cert;
        }

        std::string to_pem(X509* cert)
        {
            BIO* bio = BIO_new(BIO_s_mem());
            PEM_write_bio_X509(bio, cert);
            char* data = nullptr;
            const long size = BIO_get_mem_data(bio, &data);
            std::string out(data, size_t(size));
            BIO_free(bio);
            return out;
        }

        std::string to_pem(EVP_PKEY* key)
        {
            BIO* bio = BIO_new(BIO_s_mem());
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
            char* data = nullptr;
            const long size = BIO_get_mem_data(bio, &data);
            std::string out(data, size_t(size));
            BIO_free(bio);
            return out;
        }

        void write_text(const std::string& path, const std::string& text)
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
            check(bool(out), "cannot write file");
        }
    }

    struct test_ca::impl
    {
        pkey_ptr key{nullptr, &EVP_PKEY_free};
        x509_ptr cert{nullptr, &X509_free};
    };

    test_ca::test_ca(const std::string& common_name)
        : impl_(std::make_unique<impl>())
    {
        impl_->key = make_key();
        impl_->cert = make_cert(common_name, impl_->key.get(), nullptr, 365);
        X509* cert = impl_->cert.get();
        add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert, cert, NID_subject_key_identifier, "hash");
        check(X509_sign(cert, impl_->key.get(), EVP_sha256()) > 0, "signing the root failed");
        cert_pem_ = to_pem(cert);
    }

    test_ca::~test_ca() = default;

    issued_certificate test_ca::issue_server(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses, int valid_days) const
    {
        auto key = make_key();
        const std::string cn = dns_names.empty() ? (ip_addresses.empty() ? "server" : ip_addresses.front()) : dns_names.front();
        auto cert = make_cert(cn, key.get(), impl_->cert.get(), valid_days);
        std::string san;
        for (const auto& dns : dns_names)
            san += (san.empty() ? "DNS:" : ",DNS:") + dns;
        for (const auto& ip : ip_addresses)
            san += (san.empty() ? "IP:" : ",IP:") + ip;
        add_extension(cert.get(), impl_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), impl_->cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(cert.get(), impl_->cert.get(), NID_ext_key_usage, "serverAuth");
        if (!san.empty())
            add_extension(cert.get(), impl_->cert.get(), NID_subject_alt_name, san);
        check(X509_sign(cert.get(), impl_->key.get(), EVP_sha256()) > 0, "signing the leaf failed");
        issued_certificate out;
        out.cert_pem = to_pem(cert.get());
        out.key_pem = to_pem(key.get());
        return out;
    }

    std::string test_ca::write_root(const std::string& folder, const std::string& name) const
    {
        const std::string path = folder + "/" + name + ".pem";
        write_text(path, cert_pem_);
        return path;
    }

    void write_files(issued_certificate& certificate, const std::string& folder, const std::string& name)
    {
        certificate.cert_file = folder + "/" + name + ".crt";
        certificate.key_file = folder + "/" + name + ".key";
        write_text(certificate.cert_file, certificate.cert_pem);
        write_text(certificate.key_file, certificate.key_pem);
    }

    void trust_only(const std::string& root_file)
    {
        const std::string dir = std::filesystem::path(root_file).parent_path().string() + "/empty-cert-dir";
        std::filesystem::create_directories(dir);
        ::setenv("SSL_CERT_FILE", root_file.c_str(), 1);
        ::setenv("SSL_CERT_DIR", dir.c_str(), 1);
    }

    std::string make_temp_folder(const std::string& prefix)
    {
        static std::atomic<int> counter{0};
        const char* tmp = std::getenv("TMPDIR");
        std::filesystem::path base = (tmp && *tmp) ? tmp : std::filesystem::temp_directory_path();
        for (;;) {
            auto path = base / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directories(path))
                return path.string();
        }
    }
}
