#pragma once
// What the service tells about users and ids: a user's profile ("getUserInfo"), a user's
// telephone-exchange numbers ("getUserPbxInfo"), and what one id or many name, a user or a chat
// ("getIdInfo", "getIdInfoBatch"), from the store's accounts and chats; and the settings of a chat
// that the user info reflects ("contacts/mute", "contacts/counter"); and the event subscriptions
// ("eventSubscribe"), which it keeps for a look.

#include "testing/messenger_service/store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace messenger_service {

struct api_answer {
    int code = 20000;
    QString reason = QStringLiteral("Ok");
    std::optional<QJsonObject> results;
};

// The users' requests, with what each account set about its chats: muted until when, and
// whether their unread messages count.
class users {
public:
    static bool is_users_method(const QString& method);
    // The answer to one of those methods asked by `viewer` with the request's "params".
    api_answer request(const store& data, const QString& viewer, const QString& method, const QJsonObject& params);
    // Every subscription entry ("type" and "data") the account sent, in arrival order.
    QJsonArray subscriptions_of(const QString& aimid) const { return subscriptions_.value(aimid); }

private:
    struct chat_settings {
        qint64 muted_until = 0;
        bool counter_enabled = true;
    };
    api_answer user_info(const store& data, const QString& viewer, const account_seed& account) const;
    api_answer chat_setting(const store& data, const QString& viewer, const QString& method, const QJsonObject& params);

    api_answer subscribe(const QString& viewer, const QJsonObject& params);

    QHash<QString, QHash<QString, chat_settings>> settings_;  // by viewer, then chat
    QHash<QString, QJsonArray> subscriptions_;
};

// A few demo users have telephone-exchange numbers; others have none.
QStringList pbx_numbers(const account_seed& account);

}  // namespace messenger_service
