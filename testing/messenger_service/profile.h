#pragma once
// The service's answers about users and the own profile: last-seen states, privacy groups,
// nicknames and public group nicks, and the group chats two accounts share.

#include "testing/messenger_service/api_answer.h"
#include "testing/messenger_service/store.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace messenger_service {

class profile_service {
public:
    explicit profile_service(store& data) : store_(data) {}

    static bool handles(const QString& method);
    // Whether the method's body may come without "params".
    static bool params_optional(const QString& method) { return method == QLatin1String("getPrivacySettings"); }
    api_answer answer(const session& s, const QString& method, const QJsonObject& params);

    // The account's privacy groups: {"<group>": {"allowTo": text}, ...}.
    QJsonObject privacy(const QString& aimid) const;
    // The account's nickname: the one it set, else its starting one.
    QString nick(const QString& aimid) const;

private:
    api_answer last_seen(const QJsonObject& params) const;
    api_answer privacy_settings(const session& s) const;
    api_answer update_privacy(const session& s, const QJsonObject& params);
    api_answer nick_request(const session& s, const QJsonObject& params, bool set);
    api_answer group_stamp(const QJsonObject& params) const;
    api_answer common_chats(const session& s, const QJsonObject& params) const;
    QJsonObject last_seen_entry(const account_seed& account) const;

    store& store_;
    QHash<QString, QJsonObject> privacy_;  // by account, only the groups it changed
    QHash<QString, QString> nicks_;        // by account, the nicks it set
};

}  // namespace messenger_service
