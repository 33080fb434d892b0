#pragma once
// The local messenger service: answers the client's sign-in, session, long-poll, send and
// history requests on 127.0.0.1 the way the messenger service does. It runs on a thread of
// its own, so tests can block on their client while it answers; every call below is
// thread-safe. A QCoreApplication must exist while it runs.

#include "testing/messenger_service/avatars.h"
#include "testing/messenger_service/file_store.h"
#include "testing/messenger_service/fixture.h"
#include "testing/messenger_service/settings.h"
#include "testing/messenger_service/store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace messenger_service {

class service_core;

class service {
public:
    explicit service(fixture data = fixture::demo(), service_settings settings = service_settings());
    ~service();
    service(const service&) = delete;
    service& operator=(const service&) = delete;

    // Listens on the configured address; port 0 picks a free one. Returns the port, or 0 with
    // the reason in error(). After stop(), start(port()) listens again with the same data.
    quint16 start(quint16 port = 0);
    void stop();
    quint16 port() const;
    QString error() const;
    QUrl base_url() const;  // "http://127.0.0.1:<port>" or "https://..."

    // The host configuration document that points the client at this service.
    QJsonObject host_config() const;

    // While paused, requests are accepted and answers are held; resume() lets them go.
    void pause();
    void resume();

    // What the service holds, as seen by `viewer` in the dialog `sn`.
    std::vector<stored_message> messages(const QString& viewer, const QString& sn) const;
    QStringList sessions(const QString& aimid) const;
    int waiting_polls() const;
    // What the account's sessions told the service about it: "TimeZoneOffset" (seconds),
    // "gdpr_pp" (bool), "setDlgState" (per dialog, the last read-mark "params"), "presence"
    // (the last "view"), "hideChat" and "attention" (per dialog, the last "lastMsgId" or
    // "value" as text), and what the users' requests left (see users::values_of).
    QJsonObject account_values(const QString& aimid) const;
    // Queues an event for every session of the account, as the service's own events are.
    void push_event(const QString& aimid, const QString& type, const QJsonObject& data);
    void push_event(const QString& aimid, const QString& type, const QJsonArray& data);

    // A session of the account as if it had signed in and started one (for tests of requests
    // that need a session id); empty for an unknown account.
    QString open_session(const QString& aimid);

    // File sharing: a copy of a stored file (nothing when there is none), a file added as if
    // its owner had uploaded it (returns its id), the next `count` file transfers (range
    // uploads or downloads) after `after` untouched ones cut short, as by a broken connection,
    // the number of range uploads received.
    std::optional<stored_file> file(const QString& file_id) const;
    QString add_file(const QString& owner, const QString& name, const QByteArray& data);
    void cut_file_transfers(int count, int after = 0);
    // The next `count` API requests (sign-in, session, poll, send, JSON API) get only the HTTP
    // status, as from a failing server.
    void fail_requests(int count, int http_status = 500);
    // Every waiting long poll breaks off halfway through its answer, as a dropped connection.
    void drop_polls();
    // The account's sessions time out: requests made with their session ids, the waiting
    // polls first, hear 401; its tokens stay valid for a new session.
    void expire_sessions(const QString& aimid);
    // The account's authorisation tokens expire: a session start with one hears 401.
    void expire_tokens(const QString& aimid);
    // The one-time code last sent to the phone number (digits with the country code), as its
    // owner reads it; empty when none was sent.
    QString sms_code(const QString& phone) const;
    // The next `count` requests of `method` (as "im/sendIM") are handled and stored, but the
    // connection drops before their answers are written.
    void lose_answers(const QString& method, int count);
    // The account's next `count` long-poll answers carry these "data" values in place of their
    // own (as "fetchBaseURL", "events", "hotstartDataComplete"); two keys are shorthands:
    // "aimsid" makes "fetchBaseURL" carry that session id, "tsShift" moves "ts" by that many
    // seconds.
    void alter_polls(const QString& aimid, const QJsonObject& values, int count = 1);
    int ranges_received() const;
    // The "Range" header of every file download served so far ("" for a whole file).
    QStringList downloads() const;
    // A wallpaper picture served under "/images/wallpapers/" + path, and the paths asked for.
    void add_wallpaper(const QString& path, const QByteArray& bytes);
    QStringList wallpaper_requests() const;
    // Gives an account this avatar picture at every size; the avatar requests served so far.
    void replace_avatar(const QString& aimid, const QByteArray& bytes);
    QList<avatar_request> avatar_requests() const;
    // The sticker pictures asked for so far, as "<size word>/<file id>".
    QStringList sticker_requests() const;
    // The next `count` requests for the sticker index fail with HTTP 500.
    void fail_sticker_index(int count);

private:
    void push_event_value(const QString& aimid, const QString& type, const QJsonValue& data);
    template <class F>
    auto call(F f) const;

    std::unique_ptr<QThread> thread_;
    service_core* core_ = nullptr;
};

}  // namespace messenger_service
