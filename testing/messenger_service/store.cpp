#include "testing/messenger_service/store.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace messenger_service {

namespace {

QString random_text(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString dialog_key(QString a, QString b)
{
    if (b < a)
        std::swap(a, b);
    return a + QLatin1Char('\n') + b;
}

QString new_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

store::store(const fixture& data, clock now, int max_queued_events)
    : now_(std::move(now)), max_queued_events_(max_queued_events), accounts_(data.accounts)
{
    for (const conversation_seed& seed : data.conversations) {
        auto c = std::make_unique<conversation>();
        c->chat_sn = seed.sn;
        c->name = seed.name;
        c->chat_type = seed.type;
        c->members = seed.members;
        const qint64 start = now_() - 60 * static_cast<qint64>(seed.messages.size());
        for (std::size_t i = 0; i < seed.messages.size(); ++i) {
            const message_seed& m = seed.messages[i];
            stored_message stored;
            stored.id = next_message_id_++;
            stored.sender = m.from;
            stored.time = m.time > 0 ? m.time : m.ago >= 0 ? now_() - m.ago : start + 60 * static_cast<qint64>(i);
            stored.text = m.text;
            if (m.reply_to >= 0) {
                // A reply carries the message it quotes and its own text as parts, as a send does.
                const stored_message& quoted = c->messages[static_cast<std::size_t>(m.reply_to)];
                stored.parts = QJsonArray{QJsonObject{{QStringLiteral("mediaType"), QStringLiteral("quote")},
                                                      {QStringLiteral("sn"), quoted.sender},
                                                      {QStringLiteral("msgId"), quoted.id},
                                                      {QStringLiteral("time"), quoted.time},
                                                      {QStringLiteral("text"), quoted.text}},
                                          QJsonObject{{QStringLiteral("mediaType"), QStringLiteral("text")},
                                                      {QStringLiteral("text"), m.text}}};
            }
            c->messages.push_back(stored);
        }
        const qint64 last = c->messages.empty() ? -1 : c->messages.back().id;
        for (const QString& member : c->members)
            c->last_read.insert(member, last);
        const QString key = seed.sn.isEmpty() ? dialog_key(seed.members[0], seed.members[1]) : seed.sn;
        conversations_[key] = std::move(c);
    }
}

const account_seed* store::account(const QString& aimid) const
{
    auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const account_seed& a) { return a.aimid == aimid; });
    return it == accounts_.end() ? nullptr : &*it;
}

const account_seed* store::find_login(const QString& login) const
{
    // An account signs in with its login or its user id.
    auto it = std::find_if(accounts_.begin(), accounts_.end(),
                           [&](const account_seed& a) { return a.login == login || a.aimid == login; });
    return it == accounts_.end() ? nullptr : &*it;
}

const account_seed* store::check_password(const QString& login, const QString& password) const
{
    const account_seed* account = find_login(login);
    return account && account->password.matches(password) ? account : nullptr;
}

QString store::issue_token(const QString& aimid, const QString& devid, qint64 expires_at)
{
    const QString token = random_text(32);
    tokens_.insert(token, token_record{aimid, devid, expires_at});
    return token;
}

std::optional<QString> store::token_owner(const QString& token, const QString& devid) const
{
    auto it = tokens_.constFind(token);
    if (it == tokens_.constEnd() || it->devid != devid || it->expires_at <= now_())
        return std::nullopt;
    return it->aimid;
}

void store::revoke_token(const QString& token)
{
    tokens_.remove(token);
}

QString store::send_code(const QString& phone)
{
    const QString trans_id = random_text(12);
    const QString code = QString::number(QRandomGenerator::system()->bounded(100000u, 1000000u));
    phone_codes_.insert(trans_id, phone_code{phone, code});
    last_codes_.insert(phone, code);
    return trans_id;
}

QString store::last_code(const QString& phone) const
{
    return last_codes_.value(phone);
}

std::optional<QString> store::redeem_code(const QString& phone, const QString& trans_id, const QString& code)
{
    auto it = phone_codes_.find(trans_id);
    if (it == phone_codes_.end() || it->phone != phone || code.isEmpty() || it->code != code)
        return std::nullopt;
    phone_codes_.erase(it);
    const account_seed* account = account_by_phone(phone);
    return account ? std::optional<QString>(account->aimid) : std::nullopt;
}

const account_seed* store::account_by_phone(const QString& phone) const
{
    for (const account_seed& a : accounts_)
        if (!a.phone.isEmpty() && a.phone == phone)
            return &a;
    return nullptr;
}

void store::expire_tokens(const QString& aimid)
{
    for (auto& record : tokens_)
        if (record.aimid == aimid)
            record.expires_at = std::min(record.expires_at, now_());
}

session& store::start_session(const QString& aimid, const QString& token)
{
    auto s = std::make_unique<session>();
    const quint64 serial = QRandomGenerator::system()->bounded(1000000000u, 4000000000u);
    // The part between the second dot and the colon is the secret the client's logs mask.
    s->aimsid = QStringLiteral("001.%1.%2:%3").arg(serial).arg(random_text(24), aimid);
    s->aimid = aimid;
    s->token = token;
    session& ref = *s;
    sessions_[s->aimsid] = std::move(s);
    return ref;
}

session* store::find_session(const QString& aimsid)
{
    auto it = sessions_.find(aimsid);
    return it == sessions_.end() ? nullptr : it->second.get();
}

void store::end_session(const QString& aimsid)
{
    sessions_.erase(aimsid);
}

QStringList store::sessions_of(const QString& aimid) const
{
    QStringList out;
    for (const auto& [id, s] : sessions_)
        if (s->aimid == aimid)
            out.append(id);
    return out;
}

void store::push_event(session& s, const QString& type, const QJsonValue& data)
{
    if (s.ended)
        return;
    s.events.push_back(queued_event{s.next_seq++, type, data});
    if (static_cast<int>(s.events.size()) > max_queued_events_) {
        // Nobody reads this session: end it rather than grow without bound.
        s.ended = true;
        s.events.clear();
    }
    if (listener_)
        listener_(s.aimsid);
}

void store::acknowledge(session& s, quint64 next_seq)
{
    while (!s.events.empty() && s.events.front().seq < next_seq)
        s.events.pop_front();
}

conversation* store::find_conversation(const QString& viewer, const QString& sn)
{
    if (!account(viewer))
        return nullptr;
    auto it = conversations_.find(sn);
    if (it != conversations_.end())
        return it->second->members.contains(viewer) ? it->second.get() : nullptr;
    if (!account(sn))
        return nullptr;
    auto& slot = conversations_[dialog_key(viewer, sn)];
    if (!slot) {
        slot = std::make_unique<conversation>();
        slot->members = viewer == sn ? QStringList{viewer} : QStringList{viewer, sn};
    }
    return slot.get();
}

const conversation* store::find_conversation(const QString& viewer, const QString& sn) const
{
    auto it = conversations_.find(sn);
    if (it == conversations_.end())
        it = conversations_.find(dialog_key(viewer, sn));
    if (it == conversations_.end() || !it->second->members.contains(viewer))
        return nullptr;
    return it->second.get();
}

send_result store::send(const session& from, const outgoing_message& message)
{
    send_result result;
    conversation* c = find_conversation(from.aimid, message.target);
    if (!c) {
        result.result = send_result::outcome::unknown_target;
        return result;
    }
    auto& msgs = c->messages;

    if (message.update_id > 0) {
        auto it = std::find_if(msgs.begin(), msgs.end(), [&](const stored_message& m) { return m.id == message.update_id; });
        if (it == msgs.end()) {
            result.result = send_result::outcome::unknown_message;
            return result;
        }
        if (it->sender != from.aimid) {
            result.result = send_result::outcome::not_author;
            return result;
        }
        it->text = message.text;
        it->parts = message.parts;
        it->mentions = message.mentions;
        ++c->patch_version;
        c->patches.emplace_back(it->id, QStringLiteral("update"));
        result.result = send_result::outcome::updated;
        result.id = it->id;
        deliver(*c, from.aimsid);
        return result;
    }

    // A resend of a request the service already stored answers with the same ids.
    if (!message.req_id.isEmpty()) {
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            if (msgs[i].sender == from.aimid && msgs[i].req_id == message.req_id) {
                result.result = send_result::outcome::repeated;
                result.id = msgs[i].id;
                result.previous_id = i > 0 ? msgs[i - 1].id : -1;
                return result;
            }
        }
    }

    stored_message stored;
    stored.id = next_message_id_++;
    stored.sender = from.aimid;
    stored.time = now_();
    stored.req_id = message.req_id;
    stored.text = message.text;
    stored.mentions = message.mentions;
    // New polls and tasks get their server ids here.
    const auto give_id = [](QJsonObject& part, const QString& member, const QString& key, QString& id) {
        QJsonObject inner = part.value(member).toObject();
        if (!part.value(member).isObject() || inner.contains(key))
            return;
        id = new_id();
        inner.insert(key, id);
        part.insert(member, inner);
    };
    stored.parts = message.parts;
    for (qsizetype i = 0; i < stored.parts.size(); ++i) {
        if (!stored.parts.at(i).isObject())
            continue;
        QJsonObject part = stored.parts.at(i).toObject();
        give_id(part, QStringLiteral("poll"), QStringLiteral("id"), result.poll_id);
        give_id(part, QStringLiteral("task"), QStringLiteral("taskId"), result.task_id);
        stored.parts.replace(i, part);
    }
    result.previous_id = msgs.empty() ? -1 : msgs.back().id;
    result.id = stored.id;
    msgs.push_back(stored);
    c->last_read.insert(from.aimid, stored.id);
    deliver(*c, from.aimsid);
    return result;
}

std::optional<QJsonObject> store::history(const QString& viewer, const history_request& request)
{
    conversation* c = find_conversation(viewer, request.sn);
    if (!c)
        return std::nullopt;
    const auto& msgs = c->messages;
    const auto by_id = [](const stored_message& m, qint64 id) { return m.id < id; };
    const auto lower = [&](qint64 id) {
        return static_cast<std::size_t>(std::lower_bound(msgs.begin(), msgs.end(), id, by_id) - msgs.begin());
    };
    const std::size_t limit = static_cast<std::size_t>(std::min(std::abs(request.count), 1000));
    const std::size_t floor = request.till > 0 ? lower(request.till) : 0;

    // Pages include the message they start from; a backward page lists the newest first.
    std::size_t first = 0;
    std::size_t last = 0;  // one past the page
    QJsonArray page;
    if (request.count <= 0) {
        last = request.from <= 0 ? msgs.size() : lower(request.from + 1);
        first = last - std::min(limit, last > floor ? last - floor : 0);
        for (std::size_t i = last; i > first; --i)
            page.append(message_json(viewer, *c, msgs[i - 1]));
    } else {
        first = std::max(floor, request.from <= 0 ? 0 : lower(request.from));
        last = std::min(msgs.size(), first + limit);
        for (std::size_t i = first; i < last; ++i)
            page.append(message_json(viewer, *c, msgs[i]));
    }

    QJsonObject results = dialog_state(viewer, *c, 0);
    results.remove(QStringLiteral("sn"));
    results.insert(QStringLiteral("messages"), page);
    results.insert(QStringLiteral("olderMsgId"), first > 0 && first <= msgs.size() ? msgs[first - 1].id : -1);
    if (!request.patch_version.isEmpty() && request.patch_version != QString::number(c->patch_version)) {
        QJsonArray patches;
        for (const auto& [id, type] : c->patches)
            patches.append(QJsonObject{{QStringLiteral("msgId"), id}, {QStringLiteral("type"), type}});
        if (!patches.isEmpty())
            results.insert(QStringLiteral("patch"), patches);
    }
    return results;
}

std::vector<stored_message> store::messages(const QString& viewer, const QString& sn) const
{
    const conversation* c = find_conversation(viewer, sn);
    return c ? c->messages : std::vector<stored_message>{};
}

std::optional<QJsonObject> store::recent_writers(const QString& viewer, const QString& sn, const QString& keyword) const
{
    const conversation* c = find_conversation(viewer, sn);
    if (!c)
        return std::nullopt;
    QStringList writers;
    QJsonArray people;
    for (auto it = c->messages.rbegin(); it != c->messages.rend(); ++it) {
        if (writers.contains(it->sender))
            continue;
        const account_seed* a = account(it->sender);
        const QString friendly = a ? a->friendly : it->sender;
        const QString nick = a ? a->nick : QString();
        if (!keyword.isEmpty() && !it->sender.contains(keyword, Qt::CaseInsensitive)
            && !friendly.contains(keyword, Qt::CaseInsensitive) && !nick.contains(keyword, Qt::CaseInsensitive))
            continue;
        writers.append(it->sender);
        QJsonObject person{{QStringLiteral("sn"), it->sender}, {QStringLiteral("friendly"), friendly}};
        if (!nick.isEmpty())
            person.insert(QStringLiteral("nick"), nick);
        people.append(person);
    }
    return QJsonObject{{QStringLiteral("writers"), QJsonArray::fromStringList(writers)}, {QStringLiteral("persons"), people}};
}

QJsonObject store::my_info(const QString& aimid) const
{
    const account_seed* a = account(aimid);
    if (!a)
        return {};
    return QJsonObject{{QStringLiteral("aimId"), a->aimid},
                       {QStringLiteral("displayId"), a->login},
                       {QStringLiteral("friendly"), a->friendly},
                       {QStringLiteral("nick"), a->nick},
                       {QStringLiteral("state"), QStringLiteral("online")}};
}

QJsonObject store::buddy_list(const QString& aimid) const
{
    QJsonArray people;
    for (const account_seed& a : accounts_) {
        if (a.aimid == aimid)
            continue;
        QJsonObject buddy{{QStringLiteral("aimId"), a.aimid}, {QStringLiteral("friendly"), a.friendly}};
        if (!a.nick.isEmpty())
            buddy.insert(QStringLiteral("nick"), a.nick);
        // "lastseen" 0 is online now; otherwise the time it was last seen.
        if (a.presence == QLatin1String("absent"))
            buddy.insert(QStringLiteral("userState"), QJsonObject{{QStringLiteral("state"), QStringLiteral("absent")}});
        else if (!a.presence.isEmpty())
            buddy.insert(QStringLiteral("lastseen"), a.presence == QLatin1String("online") ? 0 : now_() - a.last_seen_ago);
        if (!a.status_msg.isEmpty())
            buddy.insert(QStringLiteral("statusMsg"), a.status_msg);
        people.append(buddy);
    }
    QJsonArray chats;
    for (const conversation* c : conversations_of(aimid))
        if (!c->chat_sn.isEmpty())
            chats.append(QJsonObject{{QStringLiteral("aimId"), c->chat_sn},
                                     {QStringLiteral("friendly"), c->name},
                                     {QStringLiteral("chatType"), c->chat_type.isEmpty() ? QStringLiteral("group") : c->chat_type}});
    QJsonArray groups{QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("Contacts")},
                                  {QStringLiteral("buddies"), people}}};
    if (!chats.isEmpty())
        groups.append(QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("Chats")},
                                  {QStringLiteral("buddies"), chats}});
    return QJsonObject{{QStringLiteral("groups"), groups}, {QStringLiteral("ignorelist"), QJsonArray{}}};
}

QJsonObject store::dialog_state(const QString& viewer, const conversation& c, int tail) const
{
    const auto& msgs = c.messages;
    const qint64 last = msgs.empty() ? -1 : msgs.back().id;
    const qint64 read = c.last_read.value(viewer, -1);
    const auto unread = std::count_if(msgs.begin(), msgs.end(),
                                      [&](const stored_message& m) { return m.sender != viewer && m.id > read; });
    QJsonObject state{{QStringLiteral("sn"), peer_of(viewer, c)},
                      {QStringLiteral("lastMsgId"), last},
                      {QStringLiteral("unreadCnt"), static_cast<qint64>(unread)},
                      {QStringLiteral("yours"), QJsonObject{{QStringLiteral("lastRead"), read}}},
                      {QStringLiteral("patchVersion"), QString::number(c.patch_version)},
                      {QStringLiteral("persons"), persons(viewer, c)}};
    if (c.chat_sn.isEmpty())
        state.insert(QStringLiteral("theirs"),
                     QJsonObject{{QStringLiteral("lastRead"), c.last_read.value(peer_of(viewer, c), -1)},
                                 {QStringLiteral("lastDelivered"), last}});
    if (tail > 0 && !msgs.empty()) {
        const std::size_t first = msgs.size() - std::min(msgs.size(), static_cast<std::size_t>(tail));
        QJsonArray newest_first;
        for (std::size_t i = msgs.size(); i > first; --i)
            newest_first.append(message_json(viewer, c, msgs[i - 1]));
        state.insert(QStringLiteral("tail"),
                     QJsonObject{{QStringLiteral("olderMsgId"), first > 0 ? msgs[first - 1].id : -1},
                                 {QStringLiteral("messages"), newest_first}});
    }
    return state;
}

QJsonObject store::message_json(const QString& viewer, const conversation& c, const stored_message& m) const
{
    const bool outgoing = m.sender == viewer;
    QJsonObject json{{QStringLiteral("msgId"), m.id},
                     {QStringLiteral("time"), m.time},
                     {QStringLiteral("outgoing"), outgoing},
                     {QStringLiteral("text"), m.text}};
    if (outgoing && !m.req_id.isEmpty())
        json.insert(QStringLiteral("reqId"), m.req_id);
    if (!m.parts.isEmpty())
        json.insert(QStringLiteral("parts"), m.parts);
    if (!m.mentions.isEmpty())
        json.insert(QStringLiteral("mentions"), QJsonArray::fromStringList(m.mentions));
    if (!c.chat_sn.isEmpty())
        json.insert(QStringLiteral("chat"), QJsonObject{{QStringLiteral("sender"), m.sender}});
    return json;
}

QJsonArray store::persons(const QString& viewer, const conversation& c) const
{
    // The client names a dialog and its messages from these: the peer of a one-to-one
    // dialog; the chat itself and its members for a group chat.
    QJsonArray out;
    const QStringList people = c.chat_sn.isEmpty() ? QStringList{peer_of(viewer, c)} : c.members;
    for (const QString& id : people) {
        const account_seed* a = account(id);
        QJsonObject person{{QStringLiteral("sn"), id}, {QStringLiteral("friendly"), a ? a->friendly : id}};
        if (a && !a->nick.isEmpty())
            person.insert(QStringLiteral("nick"), a->nick);
        out.append(person);
    }
    if (!c.chat_sn.isEmpty())
        out.append(QJsonObject{{QStringLiteral("sn"), c.chat_sn}, {QStringLiteral("friendly"), c.name}});
    return out;
}

void store::greet(session& s)
{
    push_event(s, QStringLiteral("myInfo"), my_info(s.aimid));
    push_event(s, QStringLiteral("buddylist"), buddy_list(s.aimid));
    for (const conversation* c : conversations_of(s.aimid))
        if (!c->messages.empty())
            push_event(s, QStringLiteral("histDlgState"), dialog_state(s.aimid, *c, 1));
}

QString store::peer_of(const QString& viewer, const conversation& c) const
{
    if (!c.chat_sn.isEmpty())
        return c.chat_sn;
    for (const QString& member : c.members)
        if (member != viewer)
            return member;
    return viewer;
}

QStringList store::account_ids() const
{
    QStringList out;
    for (const account_seed& a : accounts_)
        out << a.aimid;
    return out;
}

QStringList store::group_chat_ids() const
{
    QStringList out;
    for (const auto& [key, c] : conversations_)
        if (!c->chat_sn.isEmpty())
            out << c->chat_sn;
    return out;
}

std::vector<const conversation*> store::conversations_of(const QString& aimid) const
{
    std::vector<const conversation*> out;
    for (const auto& [key, c] : conversations_)
        if (c->members.contains(aimid))
            out.push_back(c.get());
    return out;
}

bool store::mark_read(const QString& viewer, const QString& sn, qint64 last_read)
{
    conversation* c = find_conversation(viewer, sn);
    if (!c)
        return false;
    const qint64 last = c->messages.empty() ? -1 : c->messages.back().id;
    const qint64 mark = std::min(last_read, last);
    if (mark > c->last_read.value(viewer, -1)) {
        c->last_read.insert(viewer, mark);
        c->read_time.insert(viewer, now());
        deliver(*c, QString(), 0);
    }
    return true;
}

void store::deliver(const conversation& c, const QString& skip_aimsid, int tail)
{
    for (const QString& member : c.members) {
        const QJsonObject state = dialog_state(member, c, tail);
        for (auto& [id, s] : sessions_)
            if (s->aimid == member && id != skip_aimsid)
                push_event(*s, QStringLiteral("histDlgState"), state);
    }
}

}  // namespace messenger_service
