#pragma once
// Everything the service keeps: accounts, authorisation tokens, sessions with their event
// queues, and conversations with their messages. It knows the JSON shapes in which these go
// out (messages, dialog states, own info, contact list) but nothing of HTTP.

#include "testing/messenger_service/fixture.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace messenger_service {

struct stored_message {
    qint64 id = -1;
    QString sender;
    qint64 time = 0;
    QString req_id;  // the sender's request id ("r" of the send), empty for seeded messages
    QString text;
    QJsonArray parts;
    QStringList mentions;
};

struct queued_event {
    quint64 seq = 0;
    QString type;
    // An object, or an array for the events that carry one ("diff").
    QJsonValue data;
};

struct session {
    QString aimsid;
    QString aimid;
    QString token;
    std::deque<queued_event> events;  // sent or not, until the client acknowledges them
    quint64 next_seq = 1;
    bool ended = false;  // ended by the service; the next poll hears "sessionEnded"
};

struct conversation {
    QString chat_sn;  // set for group chats; empty for a one-to-one dialog
    QString name;
    QString chat_type;  // "group" or "channel" for chats
    QStringList members;
    std::vector<stored_message> messages;  // ascending ids
    int patch_version = 1;
    std::vector<std::pair<qint64, QString>> patches;  // edits: message id and patch type
    QHash<QString, qint64> last_read;
    QHash<QString, qint64> read_time;  // when each member's mark last moved
};

// What a send asks for, from the form fields of the classic send.
struct outgoing_message {
    QString target;
    QString req_id;
    QString text;
    QJsonArray parts;
    QStringList mentions;
    qint64 update_id = 0;
};

struct send_result {
    enum class outcome { stored, updated, repeated, unknown_target, unknown_message, not_author };
    outcome result = outcome::stored;
    qint64 id = -1;
    qint64 previous_id = -1;
    QString poll_id;
    QString task_id;
};

struct history_request {
    QString sn;
    qint64 from = -1;
    qint64 till = -1;
    int count = 0;
    QString patch_version;
};

class store {
public:
    using clock = std::function<qint64()>;  // service time, seconds since the epoch
    using event_listener = std::function<void(const QString& aimsid)>;

    store(const fixture& data, clock now, int max_queued_events);

    qint64 now() const { return now_(); }
    void set_event_listener(event_listener listener) { listener_ = std::move(listener); }

    // Accounts and authorisation tokens.
    const account_seed* account(const QString& aimid) const;
    const account_seed* check_password(const QString& login, const QString& password) const;
    // The account that signs in with this login or user id.
    const account_seed* find_login(const QString& login) const;
    QString issue_token(const QString& aimid, const QString& devid, qint64 expires_at);
    // The account a still valid token belongs to, for the client key it was issued to.
    std::optional<QString> token_owner(const QString& token, const QString& devid) const;
    void revoke_token(const QString& token);
    // Every token of the account expires now.
    void expire_tokens(const QString& aimid);
    // Sign-in by phone: a one-time code for the number (its transaction id), the code last sent
    // to a number, and the account whose number the transaction's code proves; a code works once.
    QString send_code(const QString& phone);
    QString last_code(const QString& phone) const;
    std::optional<QString> redeem_code(const QString& phone, const QString& trans_id, const QString& code);
    const account_seed* account_by_phone(const QString& phone) const;

    // Sessions.
    session& start_session(const QString& aimid, const QString& token);
    session* find_session(const QString& aimsid);
    void end_session(const QString& aimsid);
    QStringList sessions_of(const QString& aimid) const;
    void push_event(session& s, const QString& type, const QJsonValue& data);
    // Drops events the client has acknowledged by asking for `next_seq` onwards.
    static void acknowledge(session& s, quint64 next_seq);

    // Conversations. A one-to-one dialog with another account (or oneself) is made on first use;
    // a group chat is reachable only by its members.
    conversation* find_conversation(const QString& viewer, const QString& sn);
    const conversation* find_conversation(const QString& viewer, const QString& sn) const;
    send_result send(const session& from, const outgoing_message& message);
    // The "results" of a history page, or nothing when the viewer cannot see the dialog.
    std::optional<QJsonObject> history(const QString& viewer, const history_request& request);
    std::vector<stored_message> messages(const QString& viewer, const QString& sn) const;
    // Moves the viewer's read mark in a conversation forward (never back, never past its last
    // message) and tells every session of its members the new dialog state; false when the
    // viewer cannot see the conversation.
    bool mark_read(const QString& viewer, const QString& sn, qint64 last_read);
    // The "results" of the recent writers of a conversation: its senders, the latest first,
    // those whose id, name or nick contain the keyword (any case) when one is given, with their
    // persons; nothing when the viewer cannot see the conversation.
    std::optional<QJsonObject> recent_writers(const QString& viewer, const QString& sn, const QString& keyword) const;

    // The ids of every account, and of every group chat (those ending in "@chat.sendrik").
    QStringList account_ids() const;
    QStringList group_chat_ids() const;

    // Wire shapes.
    QJsonObject my_info(const QString& aimid) const;
    QJsonObject buddy_list(const QString& aimid) const;
    QJsonObject dialog_state(const QString& viewer, const conversation& c, int tail) const;
    QJsonObject message_json(const QString& viewer, const conversation& c, const stored_message& m) const;
    QJsonArray persons(const QString& viewer, const conversation& c) const;
    // Queues what a fresh session hears first: own info, contact list, the dialogs with messages.
    void greet(session& s);

private:
    QString peer_of(const QString& viewer, const conversation& c) const;
    std::vector<const conversation*> conversations_of(const QString& aimid) const;
    void deliver(const conversation& c, const QString& skip_aimsid, int tail = 1);

    struct token_record {
        QString aimid;
        QString devid;
        qint64 expires_at = 0;
    };

    clock now_;
    int max_queued_events_;
    event_listener listener_;
    std::vector<account_seed> accounts_;
    QHash<QString, token_record> tokens_;
    struct phone_code {
        QString phone;
        QString code;
    };
    QHash<QString, phone_code> phone_codes_;  // by transaction id
    QHash<QString, QString> last_codes_;      // by phone
    std::map<QString, std::unique_ptr<session>> sessions_;
    std::map<QString, std::unique_ptr<conversation>> conversations_;  // by chat id or member pair
    qint64 next_message_id_ = 7000000000001;  // above 32 bits, so truncation shows
};

}  // namespace messenger_service
