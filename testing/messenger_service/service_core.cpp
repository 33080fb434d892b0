#include "testing/messenger_service/service_core.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace messenger_service {

Q_LOGGING_CATEGORY(lc_service, "tessary.messenger_service", QtWarningMsg)

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Integers of the query or form: nothing when absent or not a number.
std::optional<qint64> int_param(const incoming_request& request, const QString& name)
{
    bool ok = false;
    const qint64 value = request.param(name).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

service_core::service_core(const fixture& data, const service_settings& settings)
    : settings_(settings),
      store_(data, [offset = settings.clock_offset_s] { return QDateTime::currentSecsSinceEpoch() + offset; },
             settings.max_queued_events),
      files_(settings.max_upload_size)
{
    store_.set_event_listener([this](const QString& aimsid) { on_event(aimsid); });
}

service_core::~service_core()
{
    stop();
}

quint16 service_core::start(quint16 port)
{
    if (front_)
        return port_;
    front_ = std::make_unique<http_front>([this](quint64 id, const incoming_request& r) { on_request(id, r); },
                                          [this](quint64 id) { on_gone(id); });
    // Bodies are capped by route: a file range by the range it declares (at most the largest
    // upload), everything else by the front's default.
    const qint64 max_upload = settings_.max_upload_size;
    front_->set_body_limit([max_upload](const QByteArray& method, const QByteArray& target, const QHash<QByteArray, QByteArray>& headers) {
        static const QRegularExpression upload(QStringLiteral("^/files/upload/[A-Za-z0-9]+$"));
        static const QRegularExpression content_range(QStringLiteral("^bytes ([0-9]{1,18})-([0-9]{1,18})/([0-9]{1,18})$"));
        const QString path = QUrl(QString::fromLatin1(target)).path();
        if (method == "POST" && upload.match(path).hasMatch()) {
            const auto m = content_range.match(QString::fromLatin1(headers.value("content-range")));
            if (m.hasMatch()) {
                const qint64 first = m.captured(1).toLongLong();
                const qint64 last = m.captured(2).toLongLong();
                if (last >= first && last - first < max_upload)
                    return last - first + 1;
            }
        }
        return http_front::default_body_limit;
    });
    std::optional<QSslConfiguration> tls;
    if (settings_.uses_tls()) {
        if (!QSslSocket::supportsSsl()) {
            error_ = QStringLiteral("TLS is not available in this Qt build");
            front_.reset();
            return 0;
        }
        tls = QSslConfiguration::defaultConfiguration();
        tls->setLocalCertificateChain(QList<QSslCertificate>{settings_.certificate} + settings_.chain);
        tls->setPrivateKey(settings_.private_key);
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    port_ = front_->start(settings_.address, port, tls ? &*tls : nullptr);
    if (port_ == 0) {
        error_ = QStringLiteral("cannot listen on %1 port %2").arg(settings_.address.toString()).arg(port);
        front_.reset();
        return 0;
    }
    front_->set_paused(paused_);
    error_.clear();
    return port_;
}

void service_core::stop()
{
    for (auto& [aimsid, poll] : polls_)
        delete poll.timer;
    polls_.clear();
    poll_sessions_.clear();
    poll_answers_due_.clear();
    front_.reset();  // closes the listener and every connection
}

void service_core::set_paused(bool paused)
{
    paused_ = paused;
    if (front_)
        front_->set_paused(paused);
}

void service_core::on_request(quint64 id, const incoming_request& request)
{
    if (request.path == QLatin1String("/pellum-config.json")) {
        qCInfo(lc_service) << request.method.constData() << "host configuration";
        return front_->answer(id, 200, compact(host_config()));
    }
    if (files_request(id, request) || wallpaper_request(id, request) || avatar_request(id, request) || sticker_request(id, request))
        return;
    static const QRegularExpression sms(QStringLiteral("^/api/v[0-9]+/smsreg/([A-Za-z]+)\\.php$"));
    if (const auto m = sms.match(request.path); m.hasMatch())
        return sms_registration(id, request, m.captured(1));
    static const QRegularExpression route(QStringLiteral("^(/api/v[0-9]+/(wim|zendi)/)(.+)$"));
    const auto match = route.match(request.path);
    const QString prefix = match.captured(1);
    const QString method = match.captured(3);
    qCInfo(lc_service) << request.method.constData() << (match.hasMatch() ? method : QStringLiteral("(unknown path)"));
    if (match.hasMatch() && failures_left_ > 0) {
        --failures_left_;
        return http_error(id, failure_status_, QStringLiteral("failure asked for by the test"));
    }
    if (match.hasMatch() && answers_to_lose_ > 0 && method == losing_method_) {
        --answers_to_lose_;
        front_->lose_answer(id);
    }
    if (match.captured(2) == QLatin1String("wim")) {
        if (method == QLatin1String("auth/clientLogin"))
            return client_login(id, request);
        if (method == QLatin1String("aim/startSession"))
            return start_session(id, request, prefix);
        if (method == QLatin1String("im/sendIM") || method == QLatin1String("im/sendSticker"))
            return send_im(id, request, method.endsWith(QLatin1String("Sticker")));
        if (method == QLatin1String("aim/endSession"))
            return end_session(id, request);
        if (method == QLatin1String("fetchEvents"))
            return fetch_events(id, request, prefix);
        if (method == QLatin1String("timezone/set"))
            return set_timezone(id, request);
        if (method == QLatin1String("presence/setState"))
            return set_presence(id, request);
        if (method == QLatin1String("buddylist/hideChat"))
            return chat_mark(id, request, QStringLiteral("hideChat"), QStringLiteral("buddy"), QStringLiteral("lastMsgId"));
        if (users::is_buddy_method(method)) {
            session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
            if (!s || s->ended)
                return classic_reply(id, 401, QStringLiteral("Authentication required"));
            const classic_answer answer = users_.buddy_request(store_, s->aimid, method, request);
            keep_user_values(s->aimid);
            return classic_reply(id, answer.status, answer.text, answer.data);
        }
        if (method == QLatin1String("recently/setAttentionAttribute"))
            return chat_mark(id, request, QStringLiteral("attention"), QStringLiteral("sn"), QStringLiteral("value"));
    } else if (match.captured(2) == QLatin1String("zendi")) {
        if (method == QLatin1String("message/send"))
            return send_message(id, request);
        if (method == QLatin1String("getHistory") || method == QLatin1String("message/getHistory"))
            return json_api(id, request, [this](quint64 i, session& s, const QJsonObject& p) { get_history(i, s, p); });
        if (method == QLatin1String("getRecentWriters"))
            return json_api(id, request, [this](quint64 i, session& s, const QJsonObject& p) { recent_writers(i, s, p); });
        if (method == QLatin1String("setDlgState") || method == QLatin1String("message/setDlgState"))
            return json_api(id, request, [this](quint64 i, session& s, const QJsonObject& p) { set_dlg_state(i, s, p); });
        if (method == QLatin1String("message/status") || method == QLatin1String("message/readers") ||
            method == QLatin1String("message/csvReadReport"))
            return json_api(id, request, [this, method](quint64 i, session& s, const QJsonObject& p) { message_report(i, s, method, p); });
        if (users::is_users_method(method))
            return json_api(id, request, [this, method](quint64 i, session& s, const QJsonObject& p) {
                const api_answer answer = users_.request(store_, s.aimid, method, p);
                keep_user_values(s.aimid);
                api_reply(i, answer.code, answer.reason, answer.results);
            });
        if (method == QLatin1String("setUserAgreement"))
            return json_api(id, request, [this](quint64 i, session& s, const QJsonObject& p) { set_user_agreement(i, s, p); });
        if (profile_service::handles(method))
            return profile_request(id, request, method);
    }
    http_error(id, 404, QStringLiteral("no such method: ") + request.path);
}

void service_core::keep_user_values(const QString& aimid)
{
    const QJsonObject values = users_.values_of(aimid);
    for (auto it = values.begin(); it != values.end(); ++it)
        account_values_[aimid].insert(it.key(), it.value());
}

void service_core::drop_polls()
{
    auto polls = std::move(polls_);
    polls_.clear();
    for (auto& [aimsid, poll] : polls) {
        delete poll.timer;
        poll_sessions_.remove(poll.id);
        const QByteArray empty = compact(QJsonObject{{QStringLiteral("response"),
                                                      QJsonObject{{QStringLiteral("statusCode"), 200},
                                                                  {QStringLiteral("data"), QJsonObject{}}}}});
        front_->cut_off(poll.id, 200, empty, empty.size() / 2);
    }
}

void service_core::expire_sessions(const QString& aimid)
{
    for (const QString& aimsid : store_.sessions_of(aimid)) {
        if (auto poll = polls_.find(aimsid); poll != polls_.end()) {
            const quint64 id = poll->second.id;
            delete poll->second.timer;
            polls_.erase(poll);
            poll_sessions_.remove(id);
            classic_reply(id, 401, QStringLiteral("Authentication required"));
        }
        store_.end_session(aimsid);
    }
}

void service_core::on_gone(quint64 id)
{
    const QString aimsid = poll_sessions_.take(id);
    auto it = polls_.find(aimsid);
    if (it != polls_.end() && it->second.id == id) {
        delete it->second.timer;
        polls_.erase(it);
    }
}

void service_core::client_login(quint64 id, const incoming_request& request)
{
    const QString login = request.param(QStringLiteral("s"));
    // The e-mail step of sign-in: a real service mails a one-time code; here no mail goes out
    // and the account's password serves as that code in the next step.
    if (request.param(QStringLiteral("tokenType")) == QLatin1String("otp_via_email")) {
        if (!store_.find_login(login))
            return classic_reply(id, 330, QStringLiteral("Invalid login"));
        return classic_reply(id, 200, QStringLiteral("OK"));
    }
    const QString password = request.param(QStringLiteral("pwd"));
    const QString devid = request.param(QStringLiteral("devId"));
    if (login.isEmpty() || password.isEmpty() || devid.isEmpty())
        return classic_reply(id, 400, QStringLiteral("\"s\", \"pwd\" and \"devId\" are required"));
    const account_seed* account = store_.check_password(login, password);
    if (!account)
        return classic_reply(id, 330, QStringLiteral("Invalid login or password"));
    const qint64 now = store_.now();
    const QString token = store_.issue_token(account->aimid, devid, now + settings_.token_lifetime_s);
    classic_reply(id, 200, QStringLiteral("OK"),
                  QJsonObject{{QStringLiteral("hostTime"), now},
                              {QStringLiteral("token"), QJsonObject{{QStringLiteral("a"), token},
                                                                    {QStringLiteral("expiresIn"),
                                                                     settings_.token_lifetime_s}}}});
}

void service_core::start_session(quint64 id, const incoming_request& request, const QString& prefix)
{
    const QString token = request.param(QStringLiteral("a"));
    const auto owner = store_.token_owner(token, request.param(QStringLiteral("k")));
    if (!owner)
        return classic_reply(id, 401, QStringLiteral("Authentication required"));
    const qint64 now = store_.now();
    const auto ts = int_param(request, QStringLiteral("ts"));
    if (!ts)
        return classic_reply(id, 400, QStringLiteral("\"ts\" is required"));
    if (std::abs(*ts - now) > settings_.clock_tolerance_s)
        return classic_reply(id, 400, QStringLiteral("Time stamp is out of range"),
                             QJsonObject{{QStringLiteral("ts"), now}}, 1015);
    session& s = store_.start_session(*owner, token);
    const quint64 first_event = s.next_seq;
    store_.greet(s);
    classic_reply(id, 200, QStringLiteral("OK"),
                  QJsonObject{{QStringLiteral("ts"), now},
                              {QStringLiteral("aimsid"), s.aimsid},
                              {QStringLiteral("fetchBaseURL"), fetch_url(base_for(request, prefix), s.aimsid, first_event)},
                              {QStringLiteral("myInfo"), store_.my_info(s.aimid)}});
}

void service_core::send_im(quint64 id, const incoming_request& request, bool sticker)
{
    session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (!s || s->ended)
        return classic_reply(id, 401, QStringLiteral("Authentication required"));
    outgoing_message m;
    m.target = request.param(QStringLiteral("t"));
    m.req_id = request.param(QStringLiteral("r"));
    if (m.target.isEmpty())
        return classic_reply(id, 400, QStringLiteral("\"t\" is required"));
    if (request.has_param(QStringLiteral("updateMsgId"))) {
        const auto update = int_param(request, QStringLiteral("updateMsgId"));
        if (!update || *update <= 0)
            return classic_reply(id, 400, QStringLiteral("\"updateMsgId\" must be a message id"));
        m.update_id = *update;
    }
    if (request.has_param(QStringLiteral("parts"))) {
        const QJsonDocument parts = QJsonDocument::fromJson(request.param(QStringLiteral("parts")).toUtf8());
        if (!parts.isArray())
            return classic_reply(id, 400, QStringLiteral("\"parts\" must be a JSON array"));
        m.parts = parts.array();
    } else if (sticker || request.has_param(QStringLiteral("stickerId"))) {
        const QString sticker_id = request.param(QStringLiteral("stickerId"));
        if (sticker_id.isEmpty())
            return classic_reply(id, 400, QStringLiteral("\"stickerId\" is required"));
        m.parts.append(QJsonObject{{QStringLiteral("mediaType"), QStringLiteral("sticker")},
                                   {QStringLiteral("stickerId"), sticker_id}});
    }
    m.text = request.param(QStringLiteral("message"));
    for (const QString& mention : request.param(QStringLiteral("mentions")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        m.mentions.append(mention);

    const send_result result = store_.send(*s, m);
    switch (result.result) {
    case send_result::outcome::unknown_target:
        return classic_reply(id, 400, QStringLiteral("Unknown target"));
    case send_result::outcome::unknown_message:
        return classic_reply(id, 400, QStringLiteral("No such message"));
    case send_result::outcome::not_author:
        return classic_reply(id, 403, QStringLiteral("Only the author can change a message"));
    default:
        break;
    }
    QJsonObject data{{QStringLiteral("histMsgId"), result.id}};
    if (result.previous_id > 0)
        data.insert(QStringLiteral("beforeHistMsgId"), result.previous_id);
    if (!result.poll_id.isEmpty())
        data.insert(QStringLiteral("pollId"), result.poll_id);
    if (!result.task_id.isEmpty())
        data.insert(QStringLiteral("taskId"), result.task_id);
    // Scheduled sending is not offered: a scheduled message goes out at once, which the
    // service says with 221 ("sent as a regular message").
    if (request.has_param(QStringLiteral("schedule")))
        return classic_reply(id, 221, QStringLiteral("Sent as a regular message"), data);
    classic_reply(id, 200, QStringLiteral("OK"), data);
}

void service_core::sms_registration(quint64 id, const incoming_request& request, const QString& script)
{
    qCInfo(lc_service) << request.method.constData() << "smsreg" << script;
    static const QRegularExpression not_digit(QStringLiteral("[^0-9]"));
    const auto digits = [&](const char* name) { return request.param(QLatin1String(name)).remove(not_digit); };
    if (script == QLatin1String("normalizePhoneNumber")) {
        const QString country = digits("countryCode");
        const QString phone = digits("phoneNumber");
        if (country.isEmpty() || phone.size() < 4)
            return http_error(id, 462, QStringLiteral("not a phone number"));
        return classic_reply(id, 200, QStringLiteral("OK"), QJsonObject{{QStringLiteral("msisdn"), country + phone}});
    }
    if (script == QLatin1String("requestPhoneValidation")) {
        const QString phone = digits("msisdn");
        if (phone.isEmpty())
            return classic_reply(id, 400, QStringLiteral("\"msisdn\" is required"));
        const QString trans_id = store_.send_code(phone);
        return classic_reply(id, 200, QStringLiteral("OK"),
                             QJsonObject{{QStringLiteral("trans_id"), trans_id},
                                         {QStringLiteral("existing"), store_.account_by_phone(phone) != nullptr},
                                         {QStringLiteral("code_length"), 6}});
    }
    if (script == QLatin1String("loginWithPhoneNumber")) {
        const auto owner = store_.redeem_code(digits("msisdn"), request.param(QStringLiteral("trans_id")),
                                              request.param(QStringLiteral("sms_code")));
        const QString devid = request.param(QStringLiteral("k"));
        if (!owner || devid.isEmpty())
            return http_error(id, 463, QStringLiteral("wrong number or code"));
        const qint64 now = store_.now();
        const QString token = store_.issue_token(*owner, devid, now + settings_.token_lifetime_s);
        return classic_reply(id, 200, QStringLiteral("OK"),
                             QJsonObject{{QStringLiteral("phone_verified"), true},
                                         {QStringLiteral("hostTime"), now},
                                         {QStringLiteral("token"), QJsonObject{{QStringLiteral("a"), token},
                                                                               {QStringLiteral("expiresIn"), settings_.token_lifetime_s}}}});
    }
    http_error(id, 404, QStringLiteral("no such script: ") + script);
}

void service_core::send_message(quint64 id, const incoming_request& request)
{
    // {"aimsid", "reqId" (the sender's own id of the message), "params": {"target", "updateMsgId",
    // "schedule", "parts": {"mainPart", "forwardParts", "quoteParts"}}}
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QJsonObject root = doc.object();
    if (!doc.isObject() || !root.value(QLatin1String("params")).isObject() || root.value(QLatin1String("reqId")).toString().isEmpty())
        return api_reply(id, 40000, QStringLiteral("the body must be an object with \"params\" and \"reqId\""));
    session* s = store_.find_session(root.value(QLatin1String("aimsid")).toString());
    if (!s || s->ended)
        return api_reply(id, 40201, QStringLiteral("Session is not valid"));
    const QJsonObject params = root.value(QLatin1String("params")).toObject();
    outgoing_message m;
    m.target = params.value(QLatin1String("target")).toString();
    m.req_id = root.value(QLatin1String("reqId")).toString();
    if (m.target.isEmpty())
        return api_reply(id, 40000, QStringLiteral("\"target\" is required"));
    if (params.contains(QLatin1String("updateMsgId"))) {
        m.update_id = params.value(QLatin1String("updateMsgId")).toInteger();
        if (m.update_id <= 0)
            return api_reply(id, 40000, QStringLiteral("\"updateMsgId\" must be a message id"));
    }
    const QJsonObject parts = params.value(QLatin1String("parts")).toObject();
    m.text = parts.value(QLatin1String("mainPart")).toObject().value(QLatin1String("text")).toObject().value(QLatin1String("plain")).toString();
    // Quotes and forwards are kept in the shape the classic send gives them.
    for (const auto& [key, kind] : {std::pair{"forwardParts", "forward"}, std::pair{"quoteParts", "quote"}}) {
        for (const QJsonValue& value : parts.value(QLatin1String(key)).toArray()) {
            const QJsonObject q = value.toObject();
            m.parts.append(QJsonObject{{QStringLiteral("mediaType"), QLatin1String(kind)},
                                       {QStringLiteral("text"), q.value(QLatin1String("text")).toObject().value(QLatin1String("plain")).toString()},
                                       {QStringLiteral("sn"), q.value(QLatin1String("sn"))},
                                       {QStringLiteral("msgId"), q.value(QLatin1String("msgId"))},
                                       {QStringLiteral("time"), q.value(QLatin1String("time"))}});
        }
    }

    const send_result result = store_.send(*s, m);
    switch (result.result) {
    case send_result::outcome::unknown_target:
        return api_reply(id, 40400, QStringLiteral("Unknown target"));
    case send_result::outcome::unknown_message:
        return api_reply(id, 40400, QStringLiteral("No such message"));
    case send_result::outcome::not_author:
        return api_reply(id, 40300, QStringLiteral("Only the author can change a message"));
    default:
        break;
    }
    QJsonObject results{{QStringLiteral("msgId"), result.id}};
    if (result.previous_id > 0)
        results.insert(QStringLiteral("prevMsgId"), result.previous_id);
    if (!result.poll_id.isEmpty())
        results.insert(QStringLiteral("pollId"), result.poll_id);
    if (!result.task_id.isEmpty())
        results.insert(QStringLiteral("taskId"), result.task_id);
    if (result.result == send_result::outcome::repeated)
        results.insert(QStringLiteral("state"), QStringLiteral("duplicate"));
    // Scheduled sending is not offered: a scheduled message goes out at once (20021).
    api_reply(id, params.contains(QLatin1String("schedule")) ? 20021 : 20000, QStringLiteral("Ok"), results);
}

void service_core::end_session(quint64 id, const incoming_request& request)
{
    const QString aimsid = request.param(QStringLiteral("aimsid"));
    session* s = store_.find_session(aimsid);
    if (!s)
        return classic_reply(id, 401, QStringLiteral("Authentication required"));
    if (request.param(QStringLiteral("invalidateToken")) == QLatin1String("1"))
        store_.revoke_token(s->token);
    s->ended = true;
    s->events.clear();
    auto poll = polls_.find(aimsid);
    if (poll != polls_.end())
        answer_poll(aimsid);  // the waiting poll hears "sessionEnded"
    store_.end_session(aimsid);
    classic_reply(id, 200, QStringLiteral("OK"), QJsonObject{});
}

void service_core::fetch_events(quint64 id, const incoming_request& request, const QString& prefix)
{
    const QString aimsid = request.param(QStringLiteral("aimsid"));
    session* s = store_.find_session(aimsid);
    if (!s)
        return classic_reply(id, 401, QStringLiteral("Authentication required"));
    if (const auto seq = int_param(request, QStringLiteral("seqNum")); seq && *seq > 0)
        store::acknowledge(*s, static_cast<quint64>(*seq));

    waiting_poll poll;
    poll.id = id;
    poll.base = base_for(request, prefix);
    poll.hotstart = request.param(QStringLiteral("hotstart")) == QLatin1String("1");

    // A newer poll of the same session replaces the waiting one, which is answered empty.
    if (auto old = polls_.find(aimsid); old != polls_.end()) {
        waiting_poll replaced = old->second;
        delete replaced.timer;
        polls_.erase(old);
        poll_sessions_.remove(replaced.id);
        reply_poll(replaced, s, false);
    }

    const qint64 asked = int_param(request, QStringLiteral("timeout")).value_or(settings_.fetch_timeout_s * 1000LL);
    const qint64 hold = std::clamp<qint64>(asked, 0, settings_.poll_hold_limit_ms);
    if (s->ended || !s->events.empty() || hold == 0) {
        reply_poll(poll, s, true);
        if (s->ended)
            store_.end_session(aimsid);
        return;
    }
    poll.timer = new QTimer(this);
    poll.timer->setSingleShot(true);
    connect(poll.timer, &QTimer::timeout, this, [this, aimsid] { answer_poll(aimsid); });
    poll.timer->start(static_cast<int>(hold));
    polls_[aimsid] = poll;
    poll_sessions_.insert(id, aimsid);
}

void service_core::set_timezone(quint64 id, const incoming_request& request)
{
    session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (!s || s->ended)
        return classic_reply(id, 401, QStringLiteral("Authentication required"));
    const auto offset = int_param(request, QStringLiteral("TimeZoneOffset"));
    if (!offset)
        return classic_reply(id, 400, QStringLiteral("\"TimeZoneOffset\" is required"));
    account_values_[s->aimid].insert(QStringLiteral("TimeZoneOffset"), *offset);
    classic_reply(id, 200, QStringLiteral("OK"));
}

void service_core::set_presence(quint64 id, const incoming_request& request)
{
    session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (!s || s->ended)
        return classic_reply(id, 401, QStringLiteral("Authentication required"));
    const QString view = request.param(QStringLiteral("view"));
    if (view.isEmpty())
        return classic_reply(id, 400, QStringLiteral("\"view\" is required"));
    account_values_[s->aimid].insert(QStringLiteral("presence"), view);
    classic_reply(id, 200, QStringLiteral("OK"));
}

void service_core::chat_mark(quint64 id, const incoming_request& request, const QString& kind, const QString& contact_key,
                             const QString& value_key)
{
    session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (!s || s->ended)
        return classic_reply(id, 401, QStringLiteral("Authentication required"));
    const QString contact = request.param(contact_key);
    if (contact.isEmpty() || !request.has_param(value_key))
        return classic_reply(id, 400, QStringLiteral("\"%1\" and \"%2\" are required").arg(contact_key, value_key));
    QJsonObject& values = account_values_[s->aimid];
    QJsonObject marks = values.value(kind).toObject();
    marks.insert(contact, request.param(value_key));
    values.insert(kind, marks);
    classic_reply(id, 200, QStringLiteral("OK"));
}

void service_core::set_user_agreement(quint64 id, session& s, const QJsonObject& params)
{
    const QString name = params.value(QLatin1String("name")).toString();
    if (name.isEmpty() || !params.value(QLatin1String("enable")).isBool())
        return api_reply(id, 40000, QStringLiteral("\"name\" and \"enable\" are required"));
    account_values_[s.aimid].insert(name, params.value(QLatin1String("enable")).toBool());
    api_reply(id, 20000, QStringLiteral("Ok"));
}

void service_core::message_report(quint64 id, session& s, const QString& method, const QJsonObject& params)
{
    const QString chat = params.value(QLatin1String("chatSn")).toString();
    bool numeric = false;
    const qint64 mid = params.value(QLatin1String("mid")).toString().toLongLong(&numeric);
    if (chat.isEmpty() || !numeric)
        return api_reply(id, 40000, QStringLiteral("\"chatSn\" and \"mid\" are required"));
    const conversation* c = store_.find_conversation(s.aimid, chat);
    if (!c)
        return api_reply(id, 40300, QStringLiteral("not a member of the chat"));
    const auto message = std::find_if(c->messages.begin(), c->messages.end(), [mid](const stored_message& m) { return m.id == mid; });
    if (message == c->messages.end())
        return api_reply(id, 40400, QStringLiteral("no such message"));

    QJsonArray readers;
    QJsonArray persons;
    for (const QString& member : c->members) {
        if (member == message->sender || c->last_read.value(member, -1) < mid)
            continue;
        readers.append(QJsonObject{{QStringLiteral("sn"), member}, {QStringLiteral("readAt"), c->read_time.value(member)}});
        persons.append(QJsonObject{{QStringLiteral("sn"), member}, {QStringLiteral("friendly"), store_.account(member) ? store_.account(member)->friendly : member}});
    }
    if (method == QLatin1String("message/status"))
        return api_reply(id, 20000, QStringLiteral("Ok"), QJsonObject{{QStringLiteral("viewsCount"), readers.size()}});
    if (method == QLatin1String("message/readers"))
        return api_reply(id, 20000, QStringLiteral("Ok"),
                         QJsonObject{{QStringLiteral("items"), readers}, {QStringLiteral("persons"), persons}});
    // One report at a time per account and message: a second ask while the first is "in progress".
    const QString key = chat + u'/' + QString::number(mid);
    QJsonObject& values = account_values_[s.aimid];
    QJsonArray reports = values.value(QLatin1String("csvReadReport")).toArray();
    if (reports.contains(key))
        return api_reply(id, 20100, QStringLiteral("report in progress"));
    reports.append(key);
    values.insert(QStringLiteral("csvReadReport"), reports);
    api_reply(id, 20000, QStringLiteral("Ok"),
              QJsonObject{{QStringLiteral("bot"), QJsonObject{{QStringLiteral("sn"), QStringLiteral("reports.bot@tessary.test")},
                                                              {QStringLiteral("friendly"), QStringLiteral("Read reports")},
                                                              {QStringLiteral("nick"), QStringLiteral("reports_bot")}}}});
}

void service_core::set_dlg_state(quint64 id, session& s, const QJsonObject& params)
{
    const QString sn = params.value(QLatin1String("sn")).toString();
    if (sn.isEmpty())
        return api_reply(id, 40000, QStringLiteral("\"sn\" is required"));
    QJsonObject& values = account_values_[s.aimid];
    QJsonObject marks = values.value(QLatin1String("setDlgState")).toObject();
    marks.insert(sn, params);
    values.insert(QStringLiteral("setDlgState"), marks);
    // A read mark of the messages (not one that leaves the texts out) moves the reader's mark;
    // the reader's sessions and the other side hear the new dialog state.
    const bool texts_excluded = params.value(QLatin1String("exclude")).toArray().contains(QStringLiteral("text"));
    if (params.contains(QLatin1String("lastRead")) && !texts_excluded)
        store_.mark_read(s.aimid, sn, params.value(QLatin1String("lastRead")).toInteger());
    api_reply(id, 20000, QStringLiteral("Ok"));
}

void service_core::json_api(quint64 id, const incoming_request& request, const api_method& method)
{
    // Every JSON-API request is {"params": {...}, "aimsid": "...", "reqId": "<number>-<seconds>"}.
    static const QRegularExpression request_id(QStringLiteral("^[0-9]+-[0-9]+$"));
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QJsonObject root = doc.object();
    if (!doc.isObject() || !root.value(QLatin1String("params")).isObject())
        return api_reply(id, 40000, QStringLiteral("the body must be an object with \"params\""));
    if (!request_id.match(root.value(QLatin1String("reqId")).toString()).hasMatch())
        return api_reply(id, 40000, QStringLiteral("\"reqId\" must be \"<number>-<seconds>\""));
    session* s = store_.find_session(root.value(QLatin1String("aimsid")).toString());
    if (!s || s->ended)
        return api_reply(id, 40201, QStringLiteral("Session is not valid"));
    method(id, *s, root.value(QLatin1String("params")).toObject());
}

void service_core::get_history(quint64 id, session& s, const QJsonObject& params)
{
    history_request h;
    h.sn = params.value(QLatin1String("sn")).toString();
    const QJsonValue count = params.value(QLatin1String("count"));
    if (h.sn.isEmpty() || !count.isDouble())
        return api_reply(id, 40000, QStringLiteral("\"sn\" and \"count\" are required"));
    h.count = static_cast<int>(std::clamp<qint64>(count.toInteger(), -100000, 100000));
    h.from = params.value(QLatin1String("fromMsgId")).toInteger(-1);
    h.till = params.value(QLatin1String("tillMsgId")).toInteger(-1);
    h.patch_version = params.value(QLatin1String("patchVersion")).toString();
    const auto results = store_.history(s.aimid, h);
    if (!results)
        return api_reply(id, 40400, QStringLiteral("No such dialog"));
    api_reply(id, 20000, QStringLiteral("Ok"), *results);
}

void service_core::recent_writers(quint64 id, session& s, const QJsonObject& params)
{
    const QString sn = params.value(QLatin1String("sn")).toString();
    if (sn.isEmpty())
        return api_reply(id, 40000, QStringLiteral("\"sn\" is required"));
    const auto results = store_.recent_writers(s.aimid, sn, params.value(QLatin1String("keyword")).toString());
    if (!results)
        return api_reply(id, 40400, QStringLiteral("No such chat"));
    api_reply(id, 20000, QStringLiteral("Ok"), *results);
}

void service_core::classic_reply(quint64 id, int status, const QString& text, const std::optional<QJsonObject>& data,
                                 int detail)
{
    QJsonObject response{{QStringLiteral("statusCode"), status}, {QStringLiteral("statusText"), text}};
    if (detail >= 0)
        response.insert(QStringLiteral("statusDetailCode"), detail);
    if (data)
        response.insert(QStringLiteral("data"), *data);
    qCInfo(lc_service) << "  statusCode" << status;
    front_->answer(id, 200, compact(QJsonObject{{QStringLiteral("response"), response}}));
}

void service_core::api_reply(quint64 id, int code, const QString& reason, const std::optional<QJsonObject>& results)
{
    QJsonObject reply{{QStringLiteral("status"),
                       QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("reason"), reason}}}};
    if (results)
        reply.insert(QStringLiteral("results"), *results);
    qCInfo(lc_service) << "  status code" << code;
    front_->answer(id, 200, compact(reply));
}

void service_core::http_error(quint64 id, int http_status, const QString& text)
{
    qCInfo(lc_service) << "  HTTP" << http_status;
    front_->answer(id, http_status, compact(QJsonObject{{QStringLiteral("error"), text}}));
}

QUrl service_core::base_url() const
{
    QUrl url;
    url.setScheme(tls() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(settings_.address.toString());
    url.setPort(port_);
    return url;
}

QJsonObject service_core::host_config() const
{
    const QString root = base_url().toString();
    const auto at = [&](const char* path) { return root + QLatin1String(path); };
    // The client takes the host (and any path) of each address; it always speaks HTTPS.
    return QJsonObject{
        {QStringLiteral("api-urls"), QJsonObject{{QStringLiteral("main-api"), root},
                                                 {QStringLiteral("main-binary-api"), root}}},
        {QStringLiteral("templates-urls"), QJsonObject{{QStringLiteral("files-parsing"), at("/files")},
                                                       {QStringLiteral("stickerpack-sharing"), at("/stickers")},
                                                       {QStringLiteral("profile"), at("/profile")}}}};
}

QString service_core::base_for(const incoming_request& request, const QString& prefix) const
{
    QUrl url;
    url.setScheme(front_->tls() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setAuthority(request.host.isEmpty() ? QStringLiteral("%1:%2").arg(settings_.address.toString()).arg(port_)
                                            : request.host);
    url.setPath(prefix + QStringLiteral("fetchEvents"));
    return url.toString(QUrl::FullyEncoded);
}

QString service_core::fetch_url(const QString& base, const QString& aimsid, quint64 seq) const
{
    return base + QStringLiteral("?aimsid=") + QString::fromLatin1(QUrl::toPercentEncoding(aimsid))
           + QStringLiteral("&seqNum=") + QString::number(seq);
}

void service_core::on_event(const QString& aimsid)
{
    // Events queued in one go (a send to several sessions) leave in one reply.
    if (!polls_.count(aimsid) || poll_answers_due_.contains(aimsid))
        return;
    poll_answers_due_.insert(aimsid);
    QTimer::singleShot(0, this, [this, aimsid] {
        poll_answers_due_.remove(aimsid);
        answer_poll(aimsid);
    });
}

void service_core::answer_poll(const QString& aimsid)
{
    auto it = polls_.find(aimsid);
    if (it == polls_.end())
        return;
    waiting_poll poll = it->second;
    delete poll.timer;
    polls_.erase(it);
    poll_sessions_.remove(poll.id);
    session* s = store_.find_session(aimsid);
    reply_poll(poll, s, true);
    if (s && s->ended)
        store_.end_session(aimsid);
}

void service_core::alter_poll_answer(const session& s, const waiting_poll& poll, quint64 next, QJsonObject& data)
{
    auto it = poll_alterations_.find(s.aimid);
    if (it == poll_alterations_.end())
        return;
    const QJsonObject values = it->values;
    if (--it->count <= 0)
        poll_alterations_.erase(it);
    for (auto value = values.begin(); value != values.end(); ++value) {
        if (value.key() == QLatin1String("aimsid"))
            data.insert(QStringLiteral("fetchBaseURL"), fetch_url(poll.base, value->toString(), next));
        else if (value.key() == QLatin1String("tsShift"))
            data.insert(QStringLiteral("ts"), store_.now() + value->toInteger());
        else
            data.insert(value.key(), *value);
    }
}

void service_core::reply_poll(const waiting_poll& poll, session* s, bool with_events)
{
    QJsonArray events;
    quint64 next = s ? s->next_seq : 0;
    if (!s || s->ended) {
        events.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("sessionEnded")},
                                  {QStringLiteral("eventData"), QJsonObject{}}});
    } else if (with_events) {
        for (const queued_event& e : s->events)
            events.append(QJsonObject{{QStringLiteral("type"), e.type},
                                      {QStringLiteral("eventData"), e.data},
                                      {QStringLiteral("seqNum"), static_cast<qint64>(e.seq)}});
    } else if (!s->events.empty()) {
        next = s->events.front().seq;  // nothing was handed over, so nothing is acknowledged
    }
    QJsonObject data{{QStringLiteral("events"), events},
                     {QStringLiteral("fetchTimeout"), settings_.fetch_timeout_s},
                     {QStringLiteral("timeToNextFetch"), settings_.time_to_next_fetch_ms},
                     {QStringLiteral("ts"), store_.now()}};
    if (s)
        data.insert(QStringLiteral("fetchBaseURL"), fetch_url(poll.base, s->aimsid, next));
    if (poll.hotstart)
        data.insert(QStringLiteral("hotstartDataComplete"), true);
    if (s)
        alter_poll_answer(*s, poll, next, data);
    classic_reply(poll.id, 200, QStringLiteral("OK"), data);
}

}  // namespace messenger_service

namespace messenger_service {

// File sharing: the upload session ("files/init"), the ranges sent to the address it hands out,
// the file-info request and the direct download of a stored file, with byte ranges.
bool service_core::files_request(quint64 id, const incoming_request& request)
{
    static const QRegularExpression init(QStringLiteral("^/api/v[0-9]+/files/init$"));
    static const QRegularExpression info(QStringLiteral("^/api/v[0-9]+/files/info/([A-Za-z0-9]+)/?$"));
    static const QRegularExpression range(QStringLiteral("^/files/upload/([A-Za-z0-9]+)$"));
    static const QRegularExpression download(QStringLiteral("^/files/dl/([A-Za-z0-9]+)/[A-Za-z0-9]+$"));
    if (init.match(request.path).hasMatch()) {
        qCInfo(lc_service) << request.method.constData() << "files/init";
        upload_session(id, request);
    } else if (const auto m = info.match(request.path); m.hasMatch()) {
        qCInfo(lc_service) << request.method.constData() << "files/info";
        file_info(id, request, m.captured(1));
    } else if (const auto m = range.match(request.path); m.hasMatch() && request.method == "POST") {
        qCInfo(lc_service) << request.method.constData() << "upload range" << request.header("content-range").constData();
        upload_range(id, request, m.captured(1));
    } else if (const auto m = download.match(request.path); m.hasMatch() && request.method == "GET") {
        qCInfo(lc_service) << request.method.constData() << "file download" << request.header("range").constData();
        file_download(id, request, m.captured(1));
    } else {
        return false;
    }
    return true;
}

bool service_core::wallpaper_request(quint64 id, const incoming_request& request)
{
    static const QString prefix = QStringLiteral("/images/wallpapers/");
    if (!request.path.startsWith(prefix) || request.method != "GET")
        return false;
    const QString path = request.path.mid(prefix.size());
    qCInfo(lc_service) << request.method.constData() << "wallpaper" << path;
    wallpapers_.note_request(path);
    const wallpaper_picture* picture = wallpapers_.find(path);
    if (!picture) {
        http_error(id, 404, QStringLiteral("no such wallpaper"));
        return true;
    }
    // HTTP dates: "Wed, 18 Dec 2026 02:30:00 GMT".
    const QString since_text = QString::fromLatin1(request.header("if-modified-since"));
    QDateTime since = QLocale::c().toDateTime(since_text, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    since.setTimeSpec(Qt::UTC);
    if (since.isValid() && since >= picture->modified) {
        front_->answer_bytes(id, 304, {}, "image/jpeg");
        return true;
    }
    front_->answer_bytes(id, 200, picture->bytes, "image/jpeg");
    return true;
}

// The sticker store: the user's sets (answered 304 when the client's entity tag is current) and
// sticker pictures by size word and file id.
bool service_core::sticker_request(quint64 id, const incoming_request& request)
{
    static const QRegularExpression index(QStringLiteral("^/api/v[0-9]+/store/store/my$"));
    static const QRegularExpression picture(QStringLiteral("^/api/v[0-9]+/files/preview/max/sticker_([a-z]+)/([A-Za-z0-9]+)/?$"));
    if (request.method != "GET")
        return false;
    if (index.match(request.path).hasMatch()) {
        qCInfo(lc_service) << "GET stickers index";
        if (!store_.find_session(request.param(QStringLiteral("aimsid")))) {
            http_error(id, 401, QStringLiteral("unknown session"));
            return true;
        }
        if (stickers_.take_index_failure()) {
            http_error(id, 500, QStringLiteral("failure asked for by the test"));
            return true;
        }
        const QByteArray tag = '"' + stickers_.etag() + '"';
        if (request.header("if-none-match") == tag) {
            front_->answer_bytes(id, 304, {}, "application/json", {{"ETag", tag}});
            return true;
        }
        front_->answer_bytes(id, 200, stickers_.index_json(), "application/json", {{"ETag", tag}});
        return true;
    }
    if (const auto m = picture.match(request.path); m.hasMatch()) {
        stickers_.note_request(m.captured(1) + QLatin1Char('/') + m.captured(2));
        const QByteArray bytes = stickers_.picture(m.captured(2), m.captured(1));
        if (bytes.isEmpty())
            http_error(id, 404, QStringLiteral("no such sticker"));
        else
            front_->answer_bytes(id, 200, bytes, "image/png");
        return true;
    }
    return false;
}

QString service_core::authority_for(const incoming_request& request) const
{
    return request.host.isEmpty() ? QStringLiteral("%1:%2").arg(settings_.address.toString()).arg(port_) : request.host;
}

bool service_core::take_cut()
{
    if (cuts_pending_ <= 0)
        return false;
    if (cuts_skipped_ > 0) {
        --cuts_skipped_;
        return false;
    }
    --cuts_pending_;
    return true;
}

void service_core::upload_session(quint64 id, const incoming_request& request)
{
    const session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (!s || s->ended)
        return api_reply(id, 40100, QStringLiteral("Authentication required"));
    bool size_ok = false;
    upload_request upload;
    upload.owner = s->aimid;
    upload.file_name = request.param(QStringLiteral("filename"));
    upload.size = request.param(QStringLiteral("size")).toLongLong(&size_ok);
    upload.target = request.param(QStringLiteral("target"));
    upload.voice = request.param(QStringLiteral("type")) == QLatin1String("ptt");
    if (const auto duration = int_param(request, QStringLiteral("duration")))
        upload.duration = *duration;
    auto reply = [&](int code, const std::optional<QJsonObject>& result = {}) {
        QJsonObject body{{QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), code}}}};
        if (result)
            body.insert(QStringLiteral("result"), *result);
        front_->answer(id, 200, compact(body));
    };
    if (!size_ok || upload.size <= 0 || upload.file_name.isEmpty() || upload.file_name.contains(QLatin1Char('/')))
        return reply(400);
    if (files_.too_large(upload.size))
        return reply(413);
    const QString token = files_.open_upload(upload);
    reply(200, QJsonObject{{QStringLiteral("host"), authority_for(request)},
                           {QStringLiteral("url"), QStringLiteral("/files/upload/") + token}});
}

void service_core::upload_range(quint64 id, const incoming_request& request, const QString& token)
{
    const session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (!s || s->ended)
        return http_error(id, 401, QStringLiteral("Authentication required"));
    ++ranges_received_;
    if (take_cut()) {
        // The range is not kept and its answer breaks off halfway.
        const QByteArray answer = compact(QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), 206}}}});
        return front_->cut_off(id, 206, answer, answer.size() / 2);
    }
    static const QRegularExpression content_range(QStringLiteral("^bytes ([0-9]+)-([0-9]+)/([0-9]+)$"));
    const auto m = content_range.match(QString::fromLatin1(request.header("content-range")));
    if (!m.hasMatch())
        return http_error(id, 400, QStringLiteral("a Content-Range of bytes is required"));
    messenger_service::upload_range r;
    r.token = token;
    r.session_id = QString::fromLatin1(request.header("session-id"));
    r.first = m.captured(1).toLongLong();
    r.last = m.captured(2).toLongLong();
    r.total = m.captured(3).toLongLong();
    r.bytes = request.body;
    const range_outcome outcome = files_.put_range(r);
    switch (outcome.result) {
    case range_outcome::kind::accepted:
        return front_->answer(id, 206, compact(QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), 206}}}}));
    case range_outcome::kind::completed: {
        const QJsonObject result{{QStringLiteral("static_url"), settings_.files_link_base + QLatin1Char('/') + outcome.file->id},
                                 {QStringLiteral("fileid"), outcome.file->id}};
        return front_->answer(id, 200, compact(QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), 200}}},
                                                           {QStringLiteral("result"), result}}));
    }
    case range_outcome::kind::unknown_session:
        return http_error(id, 404, outcome.reason);
    case range_outcome::kind::bad_range:
        return http_error(id, 400, outcome.reason);
    }
}

void service_core::file_info(quint64 id, const incoming_request& request, const QString& file_id)
{
    const session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (!s || s->ended)
        return http_error(id, 401, QStringLiteral("Authentication required"));
    const stored_file* f = files_.find(file_id);
    if (!f)
        return front_->answer(id, 200, compact(QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), 40401}}}}));
    const QString link = QStringLiteral("%1://%2/files/dl/%3/%4")
                             .arg(tls() ? QStringLiteral("https") : QStringLiteral("http"), authority_for(request), f->download_token, f->id);
    const QJsonObject info{{QStringLiteral("file_size"), f->data.size()},
                           {QStringLiteral("file_name"), f->name},
                           {QStringLiteral("dlink"), link},
                           {QStringLiteral("mime"), f->mime},
                           {QStringLiteral("md5"), f->md5},
                           {QStringLiteral("has_previews"), false},
                           {QStringLiteral("antivirus"), QJsonObject{{QStringLiteral("check_mode"), QStringLiteral("async")},
                                                                     {QStringLiteral("check_result"), QStringLiteral("safe")}}}};
    QJsonObject extra{{QStringLiteral("file_type"), f->file_type}};
    if (f->voice)
        extra.insert(QStringLiteral("ptt"), QJsonObject{{QStringLiteral("duration"), f->duration.value_or(0)}});
    const QJsonObject result{{QStringLiteral("info"), info}, {QStringLiteral("extra"), extra}};
    front_->answer(id, 200, compact(QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), 200}}},
                                                {QStringLiteral("result"), result}}));
}

void service_core::file_download(quint64 id, const incoming_request& request, const QString& token)
{
    const stored_file* f = files_.find_by_token(token);
    if (!f)
        return http_error(id, 404, QStringLiteral("no such file"));
    const qint64 size = f->data.size();
    const QString range = QString::fromLatin1(request.header("range"));
    downloads_ << range;
    if (range.isEmpty()) {
        if (take_cut())
            return front_->cut_off(id, 200, f->data, f->data.size() / 2);
        return front_->answer_bytes(id, 200, f->data, "application/octet-stream");
    }
    static const QRegularExpression bytes(QStringLiteral("^bytes=([0-9]+)-([0-9]*)$"));
    const auto m = bytes.match(range);
    const qint64 first = m.captured(1).toLongLong();
    const qint64 last = m.captured(2).isEmpty() ? size - 1 : std::min(m.captured(2).toLongLong(), size - 1);
    if (!m.hasMatch() || first >= size || last < first)
        return front_->answer_bytes(id, 416, {}, "application/octet-stream", {{"Content-Range", "bytes */" + QByteArray::number(size)}});
    const QByteArray part = f->data.mid(first, last - first + 1);
    if (take_cut())
        return front_->cut_off(id, 206, part, part.size() / 2);
    front_->answer_bytes(id, 206, part, "application/octet-stream",
                         {{"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(size).toLatin1()}});
}

}  // namespace messenger_service
