#include "testing/messenger_service/fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

// Resources are registered outside any namespace.
static void init_demo_resource()
{
    Q_INIT_RESOURCE(messenger_service_data);
}

namespace messenger_service {

namespace {

constexpr int kHashBytes = 32;
const QString kChatSuffix = QStringLiteral("@chat.sendrik");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kHashBytes);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool read_messages(const QJsonValue& value, const QStringList& members, const QString& where,
                   std::vector<message_seed>& out, QString* error)
{
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return fail(error, where + QStringLiteral(": \"messages\" must be an array"));
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject m = item.toObject();
        message_seed seed;
        seed.from = m.value(QLatin1String("from")).toString();
        seed.text = m.value(QLatin1String("text")).toString();
        if (!members.contains(seed.from))
            return fail(error, where + QStringLiteral(": a message's \"from\" is not a member"));
        if (!m.value(QLatin1String("text")).isString())
            return fail(error, where + QStringLiteral(": a message has no \"text\""));
        const QJsonValue time = m.value(QLatin1String("time"));
        if (!time.isUndefined()) {
            if (!time.isDouble() || time.toInteger(-1) <= 0)
                return fail(error, where + QStringLiteral(": \"time\" must be seconds since the epoch"));
            seed.time = time.toInteger();
        }
        const QJsonValue ago = m.value(QLatin1String("ago"));
        if (!ago.isUndefined()) {
            if (!ago.isDouble() || ago.toInteger(-1) < 0)
                return fail(error, where + QStringLiteral(": \"ago\" must be seconds before the start"));
            seed.ago = ago.toInteger();
        }
        const QJsonValue reply_to = m.value(QLatin1String("replyTo"));
        if (!reply_to.isUndefined()) {
            if (!reply_to.isDouble() || reply_to.toInteger(-1) < 0 || reply_to.toInteger() >= static_cast<qint64>(out.size()))
                return fail(error, where + QStringLiteral(": \"replyTo\" must be the index of an earlier message"));
            seed.reply_to = static_cast<int>(reply_to.toInteger());
        }
        out.push_back(seed);
    }
    return true;
}

}  // namespace

password_hash password_hash::make(const QString& password, int iterations)
{
    password_hash h;
    h.salt.resize(16);
    QRandomGenerator::system()->generate(h.salt.begin(), h.salt.end());
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool password_hash::matches(const QString& password) const
{
    if (iterations <= 0 || hash.size() != kHashBytes)
        return false;
    const QByteArray candidate = derive(password, salt, iterations);
    // Compare every byte so the time taken does not tell how much matched.
    unsigned char diff = 0;
    for (int i = 0; i < kHashBytes; ++i)
        diff |= static_cast<unsigned char>(candidate[i] ^ hash[i]);
    return diff == 0;
}

QJsonObject password_hash::to_json() const
{
    return QJsonObject{{QStringLiteral("salt"), QString::fromLatin1(salt.toHex())},
                       {QStringLiteral("iterations"), iterations},
                       {QStringLiteral("pbkdf2Sha256"), QString::fromLatin1(hash.toHex())}};
}

std::optional<password_hash> password_hash::from_json(const QJsonObject& object)
{
    password_hash h;
    h.salt = QByteArray::fromHex(object.value(QLatin1String("salt")).toString().toLatin1());
    h.iterations = object.value(QLatin1String("iterations")).toInt(0);
    h.hash = QByteArray::fromHex(object.value(QLatin1String("pbkdf2Sha256")).toString().toLatin1());
    if (h.salt.isEmpty() || h.iterations <= 0 || h.hash.size() != kHashBytes)
        return std::nullopt;
    return h;
}

std::optional<fixture> fixture::parse(const QByteArray& json, QString* error)
{
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse_error);
    if (!doc.isObject()) {
        fail(error, QStringLiteral("not a JSON object: ") + parse_error.errorString());
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    fixture f;
    QSet<QString> ids;
    QSet<QString> logins;
    QStringList account_ids;

    for (const QJsonValue& item : root.value(QLatin1String("accounts")).toArray()) {
        const QJsonObject a = item.toObject();
        account_seed seed;
        seed.aimid = a.value(QLatin1String("aimId")).toString();
        seed.login = a.value(QLatin1String("login")).toString(seed.aimid);
        seed.friendly = a.value(QLatin1String("friendly")).toString(seed.aimid);
        seed.nick = a.value(QLatin1String("nick")).toString();
        seed.phone = a.value(QLatin1String("phone")).toString();
        seed.presence = a.value(QLatin1String("presence")).toString();
        seed.last_seen_ago = a.value(QLatin1String("lastSeenAgo")).toInteger(0);
        seed.status_msg = a.value(QLatin1String("statusMsg")).toString();
        if (!QStringList{QString(), QStringLiteral("online"), QStringLiteral("away"), QStringLiteral("absent")}.contains(seed.presence)
            || seed.last_seen_ago < 0) {
            fail(error, QStringLiteral("account \"%1\": \"presence\" is online, away or absent, \"lastSeenAgo\" "
                                       "seconds").arg(seed.aimid));
            return std::nullopt;
        }
        if (seed.aimid.isEmpty() || seed.aimid.endsWith(kChatSuffix) || seed.login.isEmpty()) {
            fail(error, QStringLiteral("account \"%1\": \"aimId\" must be a user id").arg(seed.aimid));
            return std::nullopt;
        }
        // Both the login and the user id sign in, so neither may name another account.
        if (logins.contains(seed.aimid) || logins.contains(seed.login)) {
            fail(error, QStringLiteral("account \"%1\": \"aimId\" and \"login\" must not repeat another "
                                       "account's").arg(seed.aimid));
            return std::nullopt;
        }
        const auto password = password_hash::from_json(a.value(QLatin1String("password")).toObject());
        if (!password) {
            fail(error, QStringLiteral("account \"%1\": \"password\" must hold \"salt\", \"iterations\" and "
                                       "\"pbkdf2Sha256\"").arg(seed.aimid));
            return std::nullopt;
        }
        seed.password = *password;
        ids.insert(seed.aimid);
        logins.insert(seed.aimid);
        logins.insert(seed.login);
        account_ids.append(seed.aimid);
        f.accounts.push_back(seed);
    }
    if (f.accounts.empty()) {
        fail(error, QStringLiteral("\"accounts\" must list at least one account"));
        return std::nullopt;
    }

    for (const QJsonValue& item : root.value(QLatin1String("chats")).toArray()) {
        const QJsonObject c = item.toObject();
        conversation_seed seed;
        seed.sn = c.value(QLatin1String("sn")).toString();
        seed.name = c.value(QLatin1String("name")).toString(seed.sn);
        seed.type = c.value(QLatin1String("type")).toString(QStringLiteral("group"));
        for (const QJsonValue& m : c.value(QLatin1String("members")).toArray())
            seed.members.append(m.toString());
        const QString where = QStringLiteral("chat \"%1\"").arg(seed.sn);
        if (!seed.sn.endsWith(kChatSuffix) || seed.sn.size() == kChatSuffix.size() || ids.contains(seed.sn)) {
            fail(error, where + QStringLiteral(": \"sn\" must be a unique id ending in ") + kChatSuffix);
            return std::nullopt;
        }
        if (seed.type != QLatin1String("group") && seed.type != QLatin1String("channel")) {
            fail(error, where + QStringLiteral(": \"type\" is \"group\" or \"channel\""));
            return std::nullopt;
        }
        if (seed.members.isEmpty() || seed.members.removeDuplicates() > 0
            || std::any_of(seed.members.begin(), seed.members.end(),
                           [&](const QString& m) { return !account_ids.contains(m); })) {
            fail(error, where + QStringLiteral(": \"members\" must list known accounts once each"));
            return std::nullopt;
        }
        if (!read_messages(c.value(QLatin1String("messages")), seed.members, where, seed.messages, error))
            return std::nullopt;
        ids.insert(seed.sn);
        f.conversations.push_back(seed);
    }

    QSet<QString> pairs;
    for (const QJsonValue& item : root.value(QLatin1String("dialogs")).toArray()) {
        const QJsonObject d = item.toObject();
        conversation_seed seed;
        for (const QJsonValue& m : d.value(QLatin1String("members")).toArray())
            seed.members.append(m.toString());
        seed.members.sort();
        const QString key = seed.members.join(QLatin1Char('\n'));
        if (seed.members.size() != 2 || seed.members[0] == seed.members[1] || !account_ids.contains(seed.members[0])
            || !account_ids.contains(seed.members[1]) || pairs.contains(key)) {
            fail(error, QStringLiteral("a dialog's \"members\" must be two different known accounts, "
                                       "one dialog per pair"));
            return std::nullopt;
        }
        if (!read_messages(d.value(QLatin1String("messages")), seed.members,
                           QStringLiteral("dialog of %1").arg(seed.members.join(QLatin1String(" and "))),
                           seed.messages, error))
            return std::nullopt;
        pairs.insert(key);
        f.conversations.push_back(seed);
    }
    return f;
}

std::optional<fixture> fixture::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QString why;
    auto f = parse(file.readAll(), &why);
    if (!f)
        fail(error, path + QStringLiteral(": ") + why);
    return f;
}

namespace {

fixture built_in(const QString& name)
{
    init_demo_resource();
    QString error;
    auto f = fixture::load(QStringLiteral(":/messenger_service/") + name, &error);
    Q_ASSERT_X(f, "fixture", qPrintable(error));
    return f ? *f : fixture{};
}

}  // namespace

fixture fixture::demo()
{
    return built_in(QStringLiteral("demo.json"));
}

fixture fixture::lively_demo()
{
    return built_in(QStringLiteral("lively_demo.json"));
}

}  // namespace messenger_service
