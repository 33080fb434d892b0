#include "testing/messenger_service/profile.h"

#include "testing/messenger_service/service_core.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <utility>

namespace messenger_service {

namespace {

const QStringList privacy_groups = {QStringLiteral("lastseen"), QStringLiteral("calls"), QStringLiteral("groups"),
                                    QStringLiteral("smsNotify")};
const QStringList access_values = {QStringLiteral("everybody"), QStringLiteral("myContacts"), QStringLiteral("nobody")};

// Nicks and group stamps: 3 to 30 letters, digits, '_', '.' or '-', beginning with a letter.
bool well_formed_nick(const QString& nick)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{2,29}$"));
    return pattern.match(nick).hasMatch();
}

}  // namespace

bool profile_service::handles(const QString& method)
{
    static const QStringList methods = {QStringLiteral("getUserLastseen"), QStringLiteral("getPrivacySettings"),
                                        QStringLiteral("updatePrivacySettings"), QStringLiteral("checkNick"),
                                        QStringLiteral("setNick"), QStringLiteral("checkGroupStamp"),
                                        QStringLiteral("getCommonChats")};
    return methods.contains(method);
}

api_answer profile_service::answer(const session& s, const QString& method, const QJsonObject& params)
{
    if (method == QLatin1String("getUserLastseen"))
        return last_seen(params);
    if (method == QLatin1String("getPrivacySettings"))
        return privacy_settings(s);
    if (method == QLatin1String("updatePrivacySettings"))
        return update_privacy(s, params);
    if (method == QLatin1String("checkNick") || method == QLatin1String("setNick"))
        return nick_request(s, params, method == QLatin1String("setNick"));
    if (method == QLatin1String("checkGroupStamp"))
        return group_stamp(params);
    return common_chats(s, params);
}

QJsonObject profile_service::last_seen_entry(const account_seed& account) const
{
    QJsonObject entry{{QStringLiteral("sn"), account.aimid}};
    // A signed-in account is online; otherwise the demo data tells how long ago it was seen.
    if (!store_.sessions_of(account.aimid).isEmpty() || account.presence == QLatin1String("online"))
        entry.insert(QStringLiteral("lastseen"), 0);
    else if (account.presence == QLatin1String("away"))
        entry.insert(QStringLiteral("lastseen"), store_.now() - account.last_seen_ago);
    else
        entry.insert(QStringLiteral("userState"), QJsonObject{{QStringLiteral("state"), QStringLiteral("absent")}});
    return entry;
}

api_answer profile_service::last_seen(const QJsonObject& params) const
{
    const QJsonValue ids = params.value(QLatin1String("ids"));
    if (!ids.isArray())
        return {40000, QStringLiteral("\"ids\" must be an array")};
    QJsonArray entries;
    for (const QJsonValue& id : ids.toArray()) {
        // Ids that name no account are left out.
        if (const account_seed* account = store_.account(id.toString()))
            entries.append(last_seen_entry(*account));
    }
    return {20000, QStringLiteral("Ok"), QJsonObject{{QStringLiteral("entries"), entries}}};
}

QJsonObject profile_service::privacy(const QString& aimid) const
{
    QJsonObject out;
    const QJsonObject changed = privacy_.value(aimid);
    for (const QString& group : privacy_groups) {
        const QString value = changed.value(group).toString(QStringLiteral("everybody"));
        QJsonObject entry{{QStringLiteral("allowTo"), value}};
        if (group == QLatin1String("groups"))
            entry.insert(QStringLiteral("inviteBlacklistSize"), 0);
        out.insert(group, entry);
    }
    return out;
}

api_answer profile_service::privacy_settings(const session& s) const
{
    return {20000, QStringLiteral("Ok"), privacy(s.aimid)};
}

api_answer profile_service::update_privacy(const session& s, const QJsonObject& params)
{
    // Every member must name a group and carry a known "allowTo"; nothing changes otherwise.
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!privacy_groups.contains(it.key()))
            return {40000, QStringLiteral("unknown privacy group: ") + it.key()};
        if (!access_values.contains(it.value().toObject().value(QLatin1String("allowTo")).toString()))
            return {40000, QStringLiteral("\"allowTo\" must be \"everybody\", \"myContacts\" or \"nobody\"")};
    }
    QJsonObject& stored = privacy_[s.aimid];
    for (auto it = params.begin(); it != params.end(); ++it)
        stored.insert(it.key(), it.value().toObject().value(QLatin1String("allowTo")));
    return {};
}

QString profile_service::nick(const QString& aimid) const
{
    if (const auto it = nicks_.find(aimid); it != nicks_.end())
        return *it;
    const account_seed* account = store_.account(aimid);
    return account ? account->nick : QString();
}

api_answer profile_service::nick_request(const session& s, const QJsonObject& params, bool set)
{
    const QString wanted = params.value(QLatin1String("nick")).toString();
    if (!well_formed_nick(wanted))
        return {40000, QStringLiteral("the nick is not well formed")};
    for (const QString& other : store_.account_ids()) {
        if (other != s.aimid && nick(other).compare(wanted, Qt::CaseInsensitive) == 0)
            return {40600, QStringLiteral("the nick is taken")};
    }
    if (set)
        nicks_.insert(s.aimid, wanted);
    return {};
}

api_answer profile_service::group_stamp(const QJsonObject& params) const
{
    const QString stamp = params.value(QLatin1String("stamp")).toString();
    if (!well_formed_nick(stamp))
        return {40000, QStringLiteral("the stamp is not well formed")};
    // A chat's id before "@" is its public nick.
    for (const QString& chat : store_.group_chat_ids()) {
        if (chat.section(QLatin1Char('@'), 0, 0).compare(stamp, Qt::CaseInsensitive) == 0)
            return {40600, QStringLiteral("the stamp is taken")};
    }
    return {};
}

api_answer profile_service::common_chats(const session& s, const QJsonObject& params) const
{
    const QString contact = params.value(QLatin1String("sn")).toString();
    if (contact.isEmpty())
        return {40000, QStringLiteral("\"sn\" is required")};
    QJsonArray chats;
    for (const QString& chat : store_.group_chat_ids()) {
        const conversation* c = std::as_const(store_).find_conversation(s.aimid, chat);
        if (!c || !c->members.contains(contact))
            continue;
        chats.append(QJsonObject{{QStringLiteral("sn"), c->chat_sn},
                                 {QStringLiteral("name"), c->name},
                                 {QStringLiteral("membersCount"), static_cast<int>(c->members.size())}});
    }
    return {20000, QStringLiteral("Ok"), QJsonObject{{QStringLiteral("chats"), chats}}};
}

void service_core::profile_request(quint64 id, const incoming_request& request, const QString& method)
{
    // The JSON-API frame; only "getPrivacySettings" comes without "params".
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QJsonObject root = doc.object();
    const QJsonValue params = root.value(QLatin1String("params"));
    if (!doc.isObject() || (!params.isObject() && !(params.isUndefined() && profile_service::params_optional(method))))
        return api_reply(id, 40000, QStringLiteral("the body must be an object with \"params\""));
    static const QRegularExpression request_id(QStringLiteral("^[0-9]+-[0-9]+$"));
    if (!request_id.match(root.value(QLatin1String("reqId")).toString()).hasMatch())
        return api_reply(id, 40000, QStringLiteral("\"reqId\" must be \"<number>-<seconds>\""));
    session* s = store_.find_session(root.value(QLatin1String("aimsid")).toString());
    if (!s || s->ended)
        return api_reply(id, 40201, QStringLiteral("Session is not valid"));
    const api_answer answer = profile_.answer(*s, method, params.toObject());
    api_reply(id, answer.code, answer.reason, answer.results);
}

}  // namespace messenger_service
