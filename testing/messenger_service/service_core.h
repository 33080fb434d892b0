#pragma once
// The service's request handling, living on the service thread: routes each request to its
// method, answers in the classic envelope {"response":{...}} or the JSON-API envelope
// {"status":{...},"results":{...}}, and keeps the long polls that wait for events.

#include "testing/messenger_service/file_store.h"
#include "testing/messenger_service/profile.h"
#include "testing/messenger_service/stickers.h"
#include "testing/messenger_service/wallpapers.h"
#include "testing/messenger_service/avatars.h"
#include "testing/messenger_service/http_front.h"
#include "testing/messenger_service/settings.h"
#include "testing/messenger_service/store.h"
#include "testing/messenger_service/users.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace messenger_service {

class service_core : public QObject {
public:
    service_core(const fixture& data, const service_settings& settings);
    ~service_core() override;

    quint16 start(quint16 port);
    void stop();
    quint16 port() const { return port_; }
    QString error() const { return error_; }
    bool tls() const { return settings_.uses_tls(); }
    QHostAddress address() const { return settings_.address; }
    void set_paused(bool paused);
    int waiting_polls() const { return static_cast<int>(polls_.size()); }
    QUrl base_url() const;
    QJsonObject host_config() const;
    store& data() { return store_; }
    // What an account's sessions told the service about it ("TimeZoneOffset", "gdpr_pp",
    // "setDlgState": the last "params" sent per dialog).
    QJsonObject account_values(const QString& aimid) const { return account_values_.value(aimid); }
    // The next `count` API requests are answered with the HTTP status alone.
    void fail_requests(int count, int http_status)
    {
        failures_left_ = count;
        failure_status_ = http_status;
    }
    // Every waiting long poll breaks off halfway through its answer, as a dropped connection.
    void drop_polls();
    // The account's sessions time out: the service forgets them, and requests made with them
    // (the waiting polls first) hear 401.
    void expire_sessions(const QString& aimid);
    // The next `count` requests of `method` (as "im/sendIM") are handled in full, but their
    // answers are lost: the connection drops before anything is written.
    void lose_answers(const QString& method, int count)
    {
        losing_method_ = method;
        answers_to_lose_ = count;
    }
    // The account's next `count` long-poll answers carry `values` in place of their own (see
    // service::alter_polls).
    void alter_polls(const QString& aimid, const QJsonObject& values, int count)
    {
        poll_alterations_[aimid] = {values, count};
    }
    file_store& files() { return files_; }
    // After `after` untouched ones, the next `count` file transfers (range uploads or file
    // downloads) are cut short.
    void cut_file_transfers(int count, int after)
    {
        cuts_pending_ = count;
        cuts_skipped_ = after;
    }
    // Range uploads received so far, cut ones included.
    int ranges_received() const { return ranges_received_; }
    // The "Range" header of every file download so far ("" without one).
    QStringList downloads() const { return downloads_; }
    wallpaper_store& wallpapers() { return wallpapers_; }
    avatar_store& avatars() { return avatars_; }
    profile_service& profile() { return profile_; }
    sticker_store& stickers() { return stickers_; }

private:
    void on_request(quint64 id, const incoming_request& request);
    void on_gone(quint64 id);

    void client_login(quint64 id, const incoming_request& request);
    void start_session(quint64 id, const incoming_request& request, const QString& prefix);
    void send_im(quint64 id, const incoming_request& request, bool sticker);
    // The SMS registration service: "normalizePhoneNumber", "requestPhoneValidation" and
    // "loginWithPhoneNumber".
    void sms_registration(quint64 id, const incoming_request& request, const QString& script);
    // The JSON-API send ("zendi/message/send").
    void send_message(quint64 id, const incoming_request& request);
    void end_session(quint64 id, const incoming_request& request);
    void fetch_events(quint64 id, const incoming_request& request, const QString& prefix);
    // JSON-API methods get the session and "params" of a well-formed request.
    using api_method = std::function<void(quint64 id, session& s, const QJsonObject& params)>;
    void json_api(quint64 id, const incoming_request& request, const api_method& method);
    void get_history(quint64 id, session& s, const QJsonObject& params);
    void recent_writers(quint64 id, session& s, const QJsonObject& params);
    void set_timezone(quint64 id, const incoming_request& request);
    void set_presence(quint64 id, const incoming_request& request);
    // "buddylist/hideChat" and "recently/setAttentionAttribute": kept per dialog.
    void chat_mark(quint64 id, const incoming_request& request, const QString& kind, const QString& contact_key, const QString& value_key);
    void set_user_agreement(quint64 id, session& s, const QJsonObject& params);
    // Last seen, privacy, nicknames and common chats (profile.cpp).
    void profile_request(quint64 id, const incoming_request& request, const QString& method);
    void set_dlg_state(quint64 id, session& s, const QJsonObject& params);
    // Copies what the users' requests left into the account's values.
    void keep_user_values(const QString& aimid);

    // File sharing.
    bool files_request(quint64 id, const incoming_request& request);
    // "/images/wallpapers/<path>": the picture, 304 when the client's copy is as new, else 404.
    bool wallpaper_request(quint64 id, const incoming_request& request);
    // "/api/v<N>/files/avatar/get": the target's picture at the size, 304 when the client's copy is
    // as new, 404 when the target has none.
    bool avatar_request(quint64 id, const incoming_request& request);
    bool sticker_request(quint64 id, const incoming_request& request);
    void upload_session(quint64 id, const incoming_request& request);
    void upload_range(quint64 id, const incoming_request& request, const QString& token);
    void file_info(quint64 id, const incoming_request& request, const QString& file_id);
    void file_download(quint64 id, const incoming_request& request, const QString& token);
    QString authority_for(const incoming_request& request) const;
    bool take_cut();

    void classic_reply(quint64 id, int status, const QString& text, const std::optional<QJsonObject>& data = {},
                       int detail = -1);
    // "message/status", "message/readers", "message/csvReadReport" for one message of a chat:
    // its readers are the other members whose read mark reached it.
    void message_report(quint64 id, session& s, const QString& method, const QJsonObject& params);
    void api_reply(quint64 id, int code, const QString& reason, const std::optional<QJsonObject>& results = {});
    void http_error(quint64 id, int http_status, const QString& text);

    // Long polls.
    struct waiting_poll {
        quint64 id = 0;
        QString base;  // scheme, host and path of the fetch address
        bool hotstart = false;
        QTimer* timer = nullptr;
    };
    QString fetch_url(const QString& base, const QString& aimsid, quint64 seq) const;
    QString base_for(const incoming_request& request, const QString& prefix) const;
    void on_event(const QString& aimsid);
    void answer_poll(const QString& aimsid);
    void reply_poll(const waiting_poll& poll, session* s, bool with_events);
    void alter_poll_answer(const session& s, const waiting_poll& poll, quint64 next, QJsonObject& data);

    service_settings settings_;
    store store_;
    std::unique_ptr<http_front> front_;
    quint16 port_ = 0;
    QString error_;
    bool paused_ = false;
    std::map<QString, waiting_poll> polls_;  // by session id
    QHash<QString, QJsonObject> account_values_;
    int failures_left_ = 0;
    int failure_status_ = 500;
    QString losing_method_;
    int answers_to_lose_ = 0;
    struct poll_alteration {
        QJsonObject values;
        int count = 0;
    };
    QHash<QString, poll_alteration> poll_alterations_;
    QHash<quint64, QString> poll_sessions_;  // request id -> session id
    QSet<QString> poll_answers_due_;
    file_store files_;
    wallpaper_store wallpapers_ = wallpaper_store::demo();
    avatar_store avatars_;
    users users_;
    profile_service profile_{store_};
    sticker_store stickers_ = sticker_store::demo();
    int cuts_pending_ = 0;
    int cuts_skipped_ = 0;
    int ranges_received_ = 0;
    QStringList downloads_;
};

}  // namespace messenger_service
