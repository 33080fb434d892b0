#include "testing/messenger_service/users.h"

#include <QJsonArray>

namespace messenger_service {

namespace {

api_answer not_found(const QString& what)
{
    return {40401, QStringLiteral("no such ") + what, std::nullopt};
}

api_answer bad_request(const QString& why)
{
    return {40000, why, std::nullopt};
}

// Given names are the first word of the display name, the family name the rest.
std::pair<QString, QString> name_parts(const QString& friendly)
{
    const qsizetype space = friendly.indexOf(u' ');
    if (space < 0)
        return {friendly, QString()};
    return {friendly.left(space), friendly.mid(space + 1)};
}

// Presence as the contact list shows it: "lastseen" 0 is online now, else the time the user was
// last seen; an absent user has a "userState".
void add_presence(QJsonObject& object, const account_seed& a, qint64 now)
{
    if (a.presence == QLatin1String("absent"))
        object.insert(QStringLiteral("userState"), QJsonObject{{QStringLiteral("state"), QStringLiteral("absent")}});
    else if (!a.presence.isEmpty())
        object.insert(QStringLiteral("lastseen"), a.presence == QLatin1String("online") ? 0 : now - a.last_seen_ago);
}

QJsonObject user_info_json(const account_seed& a, qint64 now)
{
    const auto [first, last] = name_parts(a.friendly);
    QJsonObject info{{QStringLiteral("firstName"), first},
                     {QStringLiteral("lastName"), last},
                     {QStringLiteral("friendly"), a.friendly},
                     {QStringLiteral("nick"), a.nick},
                     {QStringLiteral("about"), a.status_msg},
                     {QStringLiteral("phone"), a.phone},
                     {QStringLiteral("mute"), false},
                     {QStringLiteral("counterEnabled"), true},
                     {QStringLiteral("official"), false},
                     {QStringLiteral("bot"), false},
                     {QStringLiteral("isFederation"), false}};
    add_presence(info, a, now);
    return info;
}

QJsonObject user_entry(const account_seed& a)
{
    const auto [first, last] = name_parts(a.friendly);
    return QJsonObject{{QStringLiteral("sn"), a.aimid},       {QStringLiteral("friendly"), a.friendly},
                       {QStringLiteral("nick"), a.nick},      {QStringLiteral("firstName"), first},
                       {QStringLiteral("lastName"), last},    {QStringLiteral("about"), a.status_msg},
                       {QStringLiteral("bot"), false}};
}

QJsonObject chat_entry(const conversation& c)
{
    return QJsonObject{{QStringLiteral("sn"), c.chat_sn},
                       {QStringLiteral("name"), c.name},
                       {QStringLiteral("about"), QString()},
                       {QStringLiteral("memberCount"), c.members.size()},
                       {QStringLiteral("stamp"), c.chat_sn.section(u'@', 0, 0)},
                       {QStringLiteral("public"), c.chat_type == QLatin1String("channel")}};
}

// {"user": ...} or {"chat": ...} for an id the viewer may know of; nothing otherwise.
std::optional<QJsonObject> id_entry(const store& data, const QString& viewer, const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    if (const account_seed* a = data.account(id))
        return QJsonObject{{QStringLiteral("user"), user_entry(*a)}};
    if (const conversation* c = data.find_conversation(viewer, id); c && !c->chat_sn.isEmpty())
        return QJsonObject{{QStringLiteral("chat"), chat_entry(*c)}};
    return std::nullopt;
}

}  // namespace

QStringList pbx_numbers(const account_seed& account)
{
    // Extensions of the demo's office exchange, with a direct line for some.
    static const QHash<QString, QStringList> numbers{
        {QStringLiteral("alice"), {QStringLiteral("2101"), QStringLiteral("+15550102101")}},
        {QStringLiteral("carol"), {QStringLiteral("2103")}},
        {QStringLiteral("hana"), {QStringLiteral("2108")}},
        {QStringLiteral("lena"), {QStringLiteral("2112"), QStringLiteral("+15550102112")}},
    };
    return numbers.value(account.login);
}

bool users::is_users_method(const QString& method)
{
    return method == QLatin1String("getUserInfo") || method == QLatin1String("getUserPbxInfo") ||
           method == QLatin1String("getIdInfo") || method == QLatin1String("getIdInfoBatch") ||
           method == QLatin1String("contacts/mute") || method == QLatin1String("contacts/counter") ||
           method == QLatin1String("eventSubscribe") || method == QLatin1String("reportAbuse");
}

api_answer users::subscribe(const QString& viewer, const QJsonObject& params)
{
    static const QStringList kinds{QStringLiteral("antivirus"),        QStringLiteral("status"),
                                   QStringLiteral("callRoomInfo"),     QStringLiteral("threadUpdate"),
                                   QStringLiteral("task"),             QStringLiteral("unreadTasksCount"),
                                   QStringLiteral("unreadEmailsCount"), QStringLiteral("cloudFileStatus"),
                                   QStringLiteral("userState"),        QStringLiteral("miniAppsSettings"),
                                   QStringLiteral("gpChatCreation"),   QStringLiteral("dlp"),
                                   QStringLiteral("chatReactions"),    QStringLiteral("reactionIndicators")};
    const QJsonValue list = params.value(QLatin1String("subscriptions"));
    if (!list.isArray())
        return bad_request(QStringLiteral("\"subscriptions\" must be an array"));
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonObject object = entry.toObject();
        if (!kinds.contains(object.value(QLatin1String("type")).toString()) || !object.value(QLatin1String("data")).isObject())
            return bad_request(QStringLiteral("each subscription needs a known \"type\" and a \"data\" object"));
    }
    for (const QJsonValue& entry : list.toArray())
        append_value(viewer, QStringLiteral("eventSubscribe"), entry);
    return {};
}

void users::append_value(const QString& viewer, const QString& key, const QJsonValue& value)
{
    QJsonObject& values = values_[viewer];
    QJsonArray list = values.value(key).toArray();
    list.append(value);
    values.insert(key, list);
}

bool users::is_buddy_method(const QString& method)
{
    return method == QLatin1String("buddylist/addBuddy") || method == QLatin1String("buddylist/removeBuddy") ||
           method == QLatin1String("buddylist/setBuddyAttribute") || method == QLatin1String("preference/setPermitDeny") ||
           method == QLatin1String("preference/getPermitDeny");
}

classic_answer users::buddy_request(const store& data, const QString& viewer, const QString& method, const incoming_request& request)
{
    QJsonObject& values = values_[viewer];
    if (method == QLatin1String("preference/getPermitDeny")) {
        QJsonArray persons;
        for (const QJsonValue& id : ignores_of(viewer)) {
            const account_seed* a = data.account(id.toString());
            persons.append(QJsonObject{{QStringLiteral("sn"), id}, {QStringLiteral("friendly"), a ? a->friendly : id.toString()}});
        }
        return {200, QStringLiteral("OK"),
                QJsonObject{{QStringLiteral("ignores"), ignores_of(viewer)}, {QStringLiteral("blocks"), QJsonArray{}},
                            {QStringLiteral("persons"), persons}}};
    }
    if (method == QLatin1String("preference/setPermitDeny")) {
        QJsonArray ignores = ignores_of(viewer);
        const QString add = request.param(QStringLiteral("pdIgnore"));
        const QString remove = request.param(QStringLiteral("pdIgnoreRemove"));
        if (add.isEmpty() && remove.isEmpty())
            return {400, QStringLiteral("\"pdIgnore\" or \"pdIgnoreRemove\" is required"), std::nullopt};
        if (!add.isEmpty() && !ignores.contains(add))
            ignores.append(add);
        for (qsizetype i = ignores.size() - 1; !remove.isEmpty() && i >= 0; --i)
            if (ignores.at(i).toString() == remove)
                ignores.removeAt(i);
        values.insert(QStringLiteral("ignores"), ignores);
        return {};
    }
    const QString buddy = request.param(QStringLiteral("buddy"));
    if (buddy.isEmpty())
        return {400, QStringLiteral("\"buddy\" is required"), std::nullopt};
    if (!data.account(buddy) && !data.find_conversation(viewer, buddy))
        return {400, QStringLiteral("no such contact"), std::nullopt};
    const QString name = method.section(u'/', 1);
    if (method == QLatin1String("buddylist/removeBuddy")) {
        append_value(viewer, name, buddy);
        return {};
    }
    QJsonObject map = values.value(name).toObject();
    map.insert(buddy, method == QLatin1String("buddylist/addBuddy") ? request.param(QStringLiteral("group"))
                                                                    : request.param(QStringLiteral("friendly")));
    values.insert(name, map);
    return {};
}

api_answer users::user_info(const store& data, const QString& viewer, const account_seed& account) const
{
    QJsonObject info = user_info_json(account, data.now());
    const chat_settings settings = settings_.value(viewer).value(account.aimid);
    info.insert(QStringLiteral("mute"), settings.muted_until > data.now());
    info.insert(QStringLiteral("counterEnabled"), settings.counter_enabled);
    return {20000, QStringLiteral("Ok"), info};
}

api_answer users::chat_setting(const store& data, const QString& viewer, const QString& method, const QJsonObject& params)
{
    const QString sn = params.value(QLatin1String("sn")).toString();
    if (sn.isEmpty())
        return bad_request(QStringLiteral("\"sn\" is required"));
    if (!data.account(sn) && !data.find_conversation(viewer, sn))
        return not_found(QStringLiteral("chat"));
    chat_settings& settings = settings_[viewer][sn];
    if (method == QLatin1String("contacts/counter")) {
        const QJsonValue enable = params.value(QLatin1String("enable"));
        if (!enable.isBool())
            return bad_request(QStringLiteral("\"enable\" must be a boolean"));
        settings.counter_enabled = enable.toBool();
        return {};
    }
    const QJsonValue duration = params.value(QLatin1String("duration"));
    if (!duration.isDouble())
        return bad_request(QStringLiteral("\"duration\" must be a number"));
    // A duration of 0 or less ends the mute.
    settings.muted_until = duration.toInteger() > 0 ? data.now() + duration.toInteger() : 0;
    if (const QJsonValue tie = params.value(QLatin1String("tieCounter")); tie.isBool() && tie.toBool())
        settings.counter_enabled = settings.muted_until == 0;
    return {};
}

api_answer users::request(const store& data, const QString& viewer, const QString& method, const QJsonObject& params)
{
    if (method == QLatin1String("contacts/mute") || method == QLatin1String("contacts/counter"))
        return chat_setting(data, viewer, method, params);
    if (method == QLatin1String("eventSubscribe"))
        return subscribe(viewer, params);
    if (method == QLatin1String("reportAbuse")) {
        if (params.value(QLatin1String("reason")).toString().isEmpty() || params.value(QLatin1String("context")).toString().isEmpty())
            return bad_request(QStringLiteral("\"context\" and \"reason\" are required"));
        append_value(viewer, method, params);
        return {};
    }
    if (method == QLatin1String("getUserInfo") || method == QLatin1String("getUserPbxInfo")) {
        const QString sn = params.value(QLatin1String("sn")).toString();
        if (sn.isEmpty())
            return bad_request(QStringLiteral("\"sn\" is required"));
        const account_seed* a = data.account(sn);
        if (!a)
            return not_found(QStringLiteral("user"));
        if (method == QLatin1String("getUserInfo"))
            return user_info(data, viewer, *a);
        QJsonArray endpoints;
        for (const QString& number : pbx_numbers(*a))
            endpoints.append(QJsonObject{{QStringLiteral("number"), number},
                                         {QStringLiteral("type"), number.startsWith(u'+') ? QStringLiteral("external")
                                                                                          : QStringLiteral("internal")}});
        return {20000, QStringLiteral("Ok"), QJsonObject{{QStringLiteral("endpoints"), endpoints}}};
    }
    if (method == QLatin1String("getIdInfo")) {
        const QString id = params.value(QLatin1String("id")).toString();
        if (id.isEmpty())
            return bad_request(QStringLiteral("\"id\" is required"));
        const auto entry = id_entry(data, viewer, id);
        if (!entry)
            return not_found(QStringLiteral("id"));
        return {20000, QStringLiteral("Ok"), *entry};
    }
    if (method == QLatin1String("getIdInfoBatch")) {
        const QJsonValue ids = params.value(QLatin1String("ids"));
        if (!ids.isArray())
            return bad_request(QStringLiteral("\"ids\" must be an array"));
        // Ids that name nothing are left out.
        QJsonObject results;
        for (const QJsonValue& id : ids.toArray())
            if (const auto entry = id_entry(data, viewer, id.toString()))
                results.insert(id.toString(), *entry);
        return {20000, QStringLiteral("Ok"), results};
    }
    return bad_request(QStringLiteral("no such method"));
}

}  // namespace messenger_service
