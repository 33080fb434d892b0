#pragma once
// What the service tells about users and ids: a user's profile ("getUserInfo"), a user's
// telephone-exchange numbers ("getUserPbxInfo"), and what one id or many name, a user or a chat
// ("getIdInfo", "getIdInfoBatch"), from the store's accounts and chats; and the settings of a chat
// that the user info reflects ("contacts/mute", "contacts/counter"); and the event subscriptions
// ("eventSubscribe"), which it keeps for a look.

#include "testing/messenger_service/http_front.h"
#include "testing/messenger_service/api_answer.h"
#include "testing/messenger_service/store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace messenger_service {

// A classic answer: the status, its text and the "data" (an empty object by default).
struct classic_answer {
    int status = 200;
    QString text = QStringLiteral("OK");
    std::optional<QJsonObject> data = QJsonObject{};
};

// The users' requests, with what each account set about its chats: muted until when, and
// whether their unread messages count.
class users {
public:
    static bool is_users_method(const QString& method);
    // The contact-list methods of the classic API: "buddylist/addBuddy", "buddylist/removeBuddy",
    // "buddylist/setBuddyAttribute", "preference/setPermitDeny", "preference/getPermitDeny".
    static bool is_buddy_method(const QString& method);
    classic_answer buddy_request(const store& data, const QString& viewer, const QString& method, const incoming_request& request);
    // The answer to one of those methods asked by `viewer` with the request's "params".
    api_answer request(const store& data, const QString& viewer, const QString& method, const QJsonObject& params);
    // What the account's requests left here, for a look: "eventSubscribe" (every subscription
    // entry, in order), "reportAbuse" (every report's "params"), "addBuddy" (contact -> group),
    // "removeBuddy" (contacts), "setBuddyAttribute" (contact -> name), "ignores" (contacts).
    QJsonObject values_of(const QString& aimid) const { return values_.value(aimid); }

private:
    struct chat_settings {
        qint64 muted_until = 0;
        bool counter_enabled = true;
    };
    api_answer user_info(const store& data, const QString& viewer, const account_seed& account) const;
    api_answer chat_setting(const store& data, const QString& viewer, const QString& method, const QJsonObject& params);

    api_answer subscribe(const QString& viewer, const QJsonObject& params);

    QHash<QString, QHash<QString, chat_settings>> settings_;  // by viewer, then chat
    void append_value(const QString& viewer, const QString& key, const QJsonValue& value);
    QJsonArray ignores_of(const QString& viewer) const { return values_.value(viewer).value(QLatin1String("ignores")).toArray(); }

    QHash<QString, QJsonObject> values_;
};

// A few demo users have telephone-exchange numbers; others have none.
QStringList pbx_numbers(const account_seed& account);

}  // namespace messenger_service
