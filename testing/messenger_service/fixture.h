#pragma once
// The service's starting data: accounts with password hashes, group chats and one-to-one
// dialogs with their first messages, read from a small JSON file.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace messenger_service {

// A password kept as a salted PBKDF2-HMAC-SHA256 hash, never in the clear.
struct password_hash {
    QByteArray salt;
    int iterations = 0;
    QByteArray hash;

    static password_hash make(const QString& password, int iterations = 20000);
    bool matches(const QString& password) const;
    QJsonObject to_json() const;
    static std::optional<password_hash> from_json(const QJsonObject& object);
};

struct account_seed {
    QString aimid;
    QString login;
    QString friendly;
    QString nick;
    password_hash password;
    QString phone;  // digits with the country code, for sign-in by a code sent to it
};

struct message_seed {
    QString from;
    QString text;
    qint64 time = 0;
};

// A group chat (its id ends in "@chat.sendrik") or, with an empty id, a one-to-one dialog.
struct conversation_seed {
    QString sn;
    QString name;
    QStringList members;
    std::vector<message_seed> messages;
};

struct fixture {
    std::vector<account_seed> accounts;
    std::vector<conversation_seed> conversations;

    // Parses the fixture text; on failure returns nothing and says why in `error`.
    static std::optional<fixture> parse(const QByteArray& json, QString* error);
    static std::optional<fixture> load(const QString& path, QString* error);
    // The two demo accounts and their chats that `make run` starts with.
    static fixture demo();
};

}  // namespace messenger_service
