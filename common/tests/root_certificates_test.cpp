// The built-in root certificates and the functions that put them into an OpenSSL store.

#include "common/certificates/root_certificates.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

TEST(root_certificates, eight_places_and_idempotent_adding)
{
    const auto roots = common::builtin_root_certificates();
    ASSERT_EQ(roots.size(), 8);
    EXPECT_TRUE(roots[0].isNull()); // not to be had here
    EXPECT_TRUE(roots[1].isNull());
    for (int i = 2; i < 8; ++i)
        EXPECT_FALSE(roots[i].isNull()) << i;
    EXPECT_TRUE(roots[6].subjectInfo(QSslCertificate::CommonName).contains(QStringLiteral("ISRG Root X1")));

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_cert_store(context, nullptr);
    X509_STORE* store = common::certificate_store(context);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(common::certificate_store(context), store);
    common::add_builtin_root_certificates(store);
    common::add_builtin_root_certificates(store);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)), 6);
    SSL_CTX_free(context);
}
