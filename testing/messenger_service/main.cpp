// tessary-messenger-service: the local messenger service as a program, for `make run` and for
// trying the client by hand. It prints where it listens and the host configuration document
// that points the client at it.

#include "testing/messenger_service/service.h"
#include "testing/tls/test_ca.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <exception>

using namespace messenger_service;

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "tessary-messenger-service: %s\n", qPrintable(text));
    return 1;
}

bool save_file(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit())
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    return false;
}

QByteArray read_file(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    return file.readAll();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessary-messenger-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The local messenger service that the Tessary client talks to."));
    parser.addHelpOption();
    const QCommandLineOption address_opt(QStringLiteral("address"), QStringLiteral("Address to listen on (127.0.0.1)."),
                                         QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port_opt(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."),
                                      QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption data_opt(QStringLiteral("data"),
                                      QStringLiteral("Accounts and chats (JSON); the built-in lively demo by default."),
                                      QStringLiteral("file"));
    const QCommandLineOption cert_opt(QStringLiteral("tls-cert"), QStringLiteral("Serve HTTPS with this PEM certificate."),
                                      QStringLiteral("file"));
    const QCommandLineOption key_opt(QStringLiteral("tls-key"), QStringLiteral("The certificate's PEM private key."),
                                     QStringLiteral("file"));
    const QCommandLineOption chain_opt(QStringLiteral("tls-chain"),
                                       QStringLiteral("PEM certificates sent after the server's own (its CAs)."),
                                       QStringLiteral("file"));
    const QCommandLineOption ca_out_opt(QStringLiteral("tls-ca-out"),
                                        QStringLiteral("Serve HTTPS with a certificate made at start; write the "
                                                       "certificate of its CA here for the client to trust."),
                                        QStringLiteral("file"));
    const QCommandLineOption host_config_opt(QStringLiteral("host-config-out"),
                                             QStringLiteral("Also write the client's host configuration document here."),
                                             QStringLiteral("file"));
    const QCommandLineOption hash_opt(QStringLiteral("hash-password"),
                                      QStringLiteral("Read a password from standard input, print the \"password\" "
                                                     "object for a data file, and exit."));
    const QCommandLineOption quiet_opt(QStringLiteral("quiet"), QStringLiteral("Do not log requests."));
    parser.addOptions({address_opt, port_opt, data_opt, cert_opt, key_opt, chain_opt, ca_out_opt, host_config_opt, hash_opt,
                       quiet_opt});
    parser.process(app);

    if (parser.isSet(hash_opt)) {
        QTextStream in(stdin);
        const QString password = in.readLine();
        if (password.isEmpty())
            return fail(QStringLiteral("no password on standard input"));
        std::printf("%s\n", QJsonDocument(password_hash::make(password).to_json()).toJson(QJsonDocument::Compact).constData());
        return 0;
    }

    service_settings settings;
    if (!settings.address.setAddress(parser.value(address_opt)))
        return fail(QStringLiteral("not an address: ") + parser.value(address_opt));
    bool port_ok = false;
    const uint port = parser.value(port_opt).toUInt(&port_ok);
    if (!port_ok || port > 65535)
        return fail(QStringLiteral("not a port: ") + parser.value(port_opt));

    if (parser.isSet(cert_opt) != parser.isSet(key_opt))
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(cert_opt)) {
        QString error;
        const QByteArray cert = read_file(parser.value(cert_opt), &error);
        const QByteArray key = read_file(parser.value(key_opt), &error);
        if (!error.isEmpty())
            return fail(error);
        settings.certificate = QSslCertificate(cert, QSsl::Pem);
        settings.private_key = QSslKey(key, QSsl::Ec, QSsl::Pem);
        if (settings.private_key.isNull())
            settings.private_key = QSslKey(key, QSsl::Rsa, QSsl::Pem);
        if (settings.certificate.isNull() || settings.private_key.isNull())
            return fail(QStringLiteral("the TLS certificate or key cannot be read"));
        if (parser.isSet(chain_opt)) {
            settings.chain = QSslCertificate::fromData(read_file(parser.value(chain_opt), &error), QSsl::Pem);
            if (!error.isEmpty())
                return fail(error);
        }
    }

    if (parser.isSet(ca_out_opt)) {
        if (parser.isSet(cert_opt))
            return fail(QStringLiteral("--tls-ca-out makes its own certificate; leave out --tls-cert"));
        std::vector<std::string> addresses{"127.0.0.1"};
        if (settings.address != QHostAddress::LocalHost && settings.address != QHostAddress::Any
            && settings.address != QHostAddress::AnyIPv6)
            addresses.push_back(settings.address.toString().toStdString());
        try {
            const test_support::test_ca ca("Tessary local messenger service CA");
            const test_support::issued_certificate leaf = ca.issue_server({"localhost"}, addresses, 30);
            settings.certificate = QSslCertificate(QByteArray::fromStdString(leaf.cert_pem), QSsl::Pem);
            settings.private_key = QSslKey(QByteArray::fromStdString(leaf.key_pem), QSsl::Ec, QSsl::Pem);
            QString error;
            if (!save_file(parser.value(ca_out_opt), QByteArray::fromStdString(ca.cert_pem()), &error))
                return fail(error);
        } catch (const std::exception& e) {
            return fail(QStringLiteral("cannot make a certificate: ") + QString::fromUtf8(e.what()));
        }
        if (settings.certificate.isNull() || settings.private_key.isNull())
            return fail(QStringLiteral("the certificate made at start cannot be read"));
    }

    fixture data;
    if (parser.isSet(data_opt)) {
        QString error;
        auto loaded = fixture::load(parser.value(data_opt), &error);
        if (!loaded)
            return fail(error);
        data = *loaded;
    } else {
        data = fixture::lively_demo();
    }

    if (!parser.isSet(quiet_opt))
        QLoggingCategory::setFilterRules(QStringLiteral("tessary.messenger_service.info=true"));

    service svc(data, settings);
    if (svc.start(static_cast<quint16>(port)) == 0)
        return fail(svc.error());

    const QByteArray host_config = QJsonDocument(svc.host_config()).toJson(QJsonDocument::Indented);
    if (parser.isSet(host_config_opt)) {
        QString error;
        if (!save_file(parser.value(host_config_opt), host_config, &error))
            return fail(error);
    }

    std::printf("tessary-messenger-service: listening on %s\n", qPrintable(svc.base_url().toString()));
    if (parser.isSet(ca_out_opt))
        std::printf("  its certificate's CA is in %s\n", qPrintable(parser.value(ca_out_opt)));
    for (const account_seed& a : data.accounts)
        std::printf("  account %s (%s): the client's login page signs in as \"%s\"; requests also take \"%s\"\n",
                    qPrintable(a.aimid), qPrintable(a.friendly), qPrintable(a.aimid), qPrintable(a.login));
    std::printf("  the host configuration is also served at %s/pellum-config.json\n",
                qPrintable(svc.base_url().toString()));
    std::printf("host configuration for the client (its \"api-urls\"/\"main-api\" host; the client "
                "always speaks HTTPS):\n%s",
                host_config.constData());
    std::fflush(stdout);
    return app.exec();
}
