#pragma once

// A certificate authority made at test time: tests issue server certificates from it and hand
// its root to the code under test (for OpenSSL through SSL_CERT_FILE, see trust_only()).

#include <memory>
#include <string>
#include <vector>

namespace test_support
{
    struct issued_certificate
    {
        std::string cert_pem;
        std::string key_pem;
        std::string cert_file; // set by write_files
        std::string key_file;
    };

    class test_ca
    {
    public:
        explicit test_ca(const std::string& common_name = "Tessary Test CA");
        ~test_ca();
        test_ca(const test_ca&) = delete;
        test_ca& operator=(const test_ca&) = delete;

        const std::string& cert_pem() const { return cert_pem_; }

        // A leaf certificate for server authentication, valid from yesterday for the given days
        // (a negative count gives a certificate that has already expired).
        issued_certificate issue_server(const std::vector<std::string>& dns_names = {"localhost"},
                                        const std::vector<std::string>& ip_addresses = {"127.0.0.1"},
                                        int valid_days = 30) const;

        // Writes the root as "<folder>/<name>.pem"; returns the path.
        std::string write_root(const std::string& folder, const std::string& name = "test-ca") const;

    private:
        struct impl;
        std::unique_ptr<impl> impl_;
        std::string cert_pem_;
    };

    // Writes the PEM texts of a certificate and its key into "<folder>/<name>.crt" and ".key".
    void write_files(issued_certificate& certificate, const std::string& folder, const std::string& name);

    // Makes OpenSSL's default trust store (X509_STORE_set_default_paths) hold exactly the given
    // root file: sets SSL_CERT_FILE to it and SSL_CERT_DIR to an empty folder beside it.
    void trust_only(const std::string& root_file);

    // A fresh empty folder below TMPDIR.
    std::string make_temp_folder(const std::string& prefix = "tessary");
}
