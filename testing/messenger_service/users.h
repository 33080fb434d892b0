#pragma once
// What the service tells about users and ids: a user's profile ("getUserInfo"), a user's
// telephone-exchange numbers ("getUserPbxInfo"), and what one id or many name, a user or a chat
// ("getIdInfo", "getIdInfoBatch"), from the store's accounts and chats.

#include "testing/messenger_service/store.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace messenger_service {

struct api_answer {
    int code = 20000;
    QString reason = QStringLiteral("Ok");
    std::optional<QJsonObject> results;
};

bool is_users_method(const QString& method);
// The answer to one of those methods asked by `viewer` with the request's "params".
api_answer users_request(const store& data, const QString& viewer, const QString& method, const QJsonObject& params);
// A few demo users have telephone-exchange numbers; others have none.
QStringList pbx_numbers(const account_seed& account);

}  // namespace messenger_service
