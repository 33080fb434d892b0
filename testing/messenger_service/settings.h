#pragma once
// What a test or the program can choose about the local messenger service.

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace messenger_service {

struct service_settings {
    QHostAddress address = QHostAddress::LocalHost;

    // With a certificate and key the service speaks HTTPS; `chain` holds the issuing CAs
    // that the server sends after its own certificate.
    QSslCertificate certificate;
    QSslKey private_key;
    QList<QSslCertificate> chain;

    // Event long-poll: the longest time a poll is held whatever it asks for, the "fetchTimeout"
    // (seconds) and "timeToNextFetch" (milliseconds) handed out for the next poll.
    int poll_hold_limit_ms = 120000;
    int fetch_timeout_s = 60;
    int time_to_next_fetch_ms = 0;
    // A session whose unread event queue grows beyond this is ended ("sessionEnded").
    int max_queued_events = 10000;

    // Lifetime of the authorisation token that password sign-in hands out ("expiresIn").
    qint64 token_lifetime_s = 30LL * 24 * 3600;
    // The service clock is the system clock plus this offset; a session start whose "ts"
    // differs from the service clock by more than the tolerance is refused (400/1015).
    qint64 clock_offset_s = 0;
    qint64 clock_tolerance_s = 300;

    // File sharing: uploads above this size are refused (status 413 of the upload-session
    // reply), and a stored file's link is this address followed by "/" and the file id.
    qint64 max_upload_size = 4LL * 1024 * 1024 * 1024;
    QString files_link_base = QStringLiteral("https://files.tessary.example/get");

    bool uses_tls() const { return !certificate.isNull() && !private_key.isNull(); }
};

}  // namespace messenger_service
