#include "testing/messenger_service/service.h"

#include "testing/messenger_service/service_core.h"

#include <QThread>

#include <type_traits>

namespace messenger_service {

template <class F>
auto service::call(F f) const
{
    using result = decltype(f());
    if (QThread::currentThread() == thread_.get())
        return f();
    if constexpr (std::is_void_v<result>) {
        QMetaObject::invokeMethod(core_, f, Qt::BlockingQueuedConnection);
    } else {
        result value{};
        QMetaObject::invokeMethod(core_, [&] { value = f(); }, Qt::BlockingQueuedConnection);
        return value;
    }
}

service::service(fixture data, service_settings settings) : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("messenger svc"));
    core_ = new service_core(data, settings);
    core_->moveToThread(thread_.get());
    thread_->start();
}

service::~service()
{
    call([this] { delete core_; });
    thread_->quit();
    thread_->wait();
}

quint16 service::start(quint16 port)
{
    return call([this, port] { return core_->start(port); });
}

void service::stop()
{
    call([this] { core_->stop(); });
}

quint16 service::port() const
{
    return call([this] { return core_->port(); });
}

QString service::error() const
{
    return call([this] { return core_->error(); });
}

QUrl service::base_url() const
{
    return call([this] { return core_->base_url(); });
}

QJsonObject service::host_config() const
{
    return call([this] { return core_->host_config(); });
}

void service::pause()
{
    call([this] { core_->set_paused(true); });
}

void service::resume()
{
    call([this] { core_->set_paused(false); });
}

std::vector<stored_message> service::messages(const QString& viewer, const QString& sn) const
{
    return call([&] { return core_->data().messages(viewer, sn); });
}

QStringList service::sessions(const QString& aimid) const
{
    return call([&] { return core_->data().sessions_of(aimid); });
}

QJsonObject service::account_values(const QString& aimid) const
{
    return call([&] { return core_->account_values(aimid); });
}

void service::alter_polls(const QString& aimid, const QJsonObject& values, int count)
{
    call([&] { core_->alter_polls(aimid, values, count); });
}

void service::fail_requests(int count, int http_status)
{
    call([&] { core_->fail_requests(count, http_status); });
}

void service::drop_polls()
{
    call([this] { core_->drop_polls(); });
}

void service::expire_sessions(const QString& aimid)
{
    call([&] { core_->expire_sessions(aimid); });
}

void service::expire_tokens(const QString& aimid)
{
    call([&] { core_->data().expire_tokens(aimid); });
}

QString service::sms_code(const QString& phone) const
{
    return call([&] { return core_->data().last_code(phone); });
}

void service::lose_answers(const QString& method, int count)
{
    call([&] { core_->lose_answers(method, count); });
}

int service::waiting_polls() const
{
    return call([this] { return core_->waiting_polls(); });
}

void service::push_event(const QString& aimid, const QString& type, const QJsonObject& data)
{
    push_event_value(aimid, type, data);
}

void service::push_event(const QString& aimid, const QString& type, const QJsonArray& data)
{
    push_event_value(aimid, type, data);
}

void service::push_event_value(const QString& aimid, const QString& type, const QJsonValue& data)
{
    call([&] {
        for (const QString& aimsid : core_->data().sessions_of(aimid))
            if (session* s = core_->data().find_session(aimsid))
                core_->data().push_event(*s, type, data);
    });
}

QString service::open_session(const QString& aimid)
{
    return call([&] {
        store& data = core_->data();
        if (!data.account(aimid))
            return QString();
        const QString token = data.issue_token(aimid, QStringLiteral("test"), data.now() + 3600);
        return data.start_session(aimid, token).aimsid;
    });
}

std::optional<stored_file> service::file(const QString& file_id) const
{
    return call([&] {
        const stored_file* f = core_->files().find(file_id);
        return f ? std::optional<stored_file>(*f) : std::nullopt;
    });
}

QString service::add_file(const QString& owner, const QString& name, const QByteArray& data)
{
    return call([&] { return core_->files().add(owner, name, data).id; });
}

void service::cut_file_transfers(int count, int after)
{
    call([this, count, after] { core_->cut_file_transfers(count, after); });
}

void service::add_wallpaper(const QString& path, const QByteArray& bytes)
{
    call([&] { core_->wallpapers().add(path, bytes); });
}

QStringList service::wallpaper_requests() const
{
    return call([this] { return core_->wallpapers().requests(); });
}

void service::replace_avatar(const QString& aimid, const QByteArray& bytes)
{
    call([&] { core_->avatars().replace(aimid, bytes); });
}

QList<avatar_request> service::avatar_requests() const
{
    return call([this] { return core_->avatars().requests(); });
}

QStringList service::sticker_requests() const
{
    return call([this] { return core_->stickers().requests(); });
}

void service::fail_sticker_index(int count)
{
    call([&] { core_->stickers().fail_index(count); });
}

QStringList service::downloads() const
{
    return call([this] { return core_->downloads(); });
}

int service::ranges_received() const
{
    return call([this] { return core_->ranges_received(); });
}

}  // namespace messenger_service
