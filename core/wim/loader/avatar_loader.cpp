#include "core/wim/loader/avatar_loader.h"

#include <algorithm>
#include <chrono>

#include <QDir>
#include <QFileInfo>

#include "core/archive/storage.h"
#include "core/async_task.h"
#include "core/utils.h"
#include "core/wim/packets/request_avatar.h"
#include "libkappel/src/kappel.h"

namespace core::wim
{
    namespace
    {
        // A request that met a network error waits this long before it is tried again.
        constexpr int64_t postpone_ms = 60000;
        // The window of the per-minute cap.
        constexpr int64_t cap_window_ms = 60001;
        constexpr int64_t default_requests_per_minute = 250;
        // The save step's code when the server sent no bytes.
        constexpr int32_t empty_reply = 4000;

        int64_t now_ms()
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        }

        QString folder_name(const std::string& contact)
        {
            return QString::fromStdString(contact).replace(QLatin1Char('|'), QLatin1Char('_'));
        }

        // Contact ids name a folder inside the avatar folder: an id that is empty, a dot name or
        // holds a path separator would name the avatar folder itself or a place outside it.
        bool is_plain_folder_name(const QString& name)
        {
            return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
                   !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
        }
    }

    QString avatar_size_name(int32_t size)
    {
        if (size > 256)
            return QStringLiteral("1024");
        if (size > 128)
            return QStringLiteral("256");
        if (size > 0)
            return QStringLiteral("128");
        return QStringLiteral("1024");
    }

    QString avatar_file_path(const QString& folder, const std::string& contact, const QString& size_name)
    {
        return QStringLiteral("%1%2/%3.jpg").arg(folder, folder_name(contact), size_name);
    }

    avatar_loader::avatar_loader()
        : local_executer_(std::make_shared<async_executer>("avl_local", 1))
        , server_executer_(std::make_shared<async_executer>("avl_server", 1))
    {
    }

    avatar_loader::~avatar_loader() = default;

    void avatar_loader::store_params(const wim_packet_params& params)
    {
        if (params_)
            *params_ = params;
        else
            params_ = std::make_shared<wim_packet_params>(params);
    }

    std::shared_ptr<avatar_load_handlers> avatar_loader::get_contact_avatar_async(int64_t seq, const wim_packet_params& params,
                                                                                  std::shared_ptr<avatar_context> context)
    {
        store_params(params);
        context->avatar_type = avatar_size_name(context->size);
        // Without a plain folder name the picture is neither read from nor written to disk.
        if (is_plain_folder_name(folder_name(context->contact)))
            context->avatar_file_path = avatar_file_path(context->im_data_path, context->contact, context->avatar_type);

        auto handlers = std::make_shared<avatar_load_handlers>();
        local_executer_->run_async_function([context]() -> int32_t {
            if (context->avatar_file_path.isEmpty())
                return -1;
            const QFileInfo file(context->avatar_file_path);
            if (!file.exists())
                return -1;
            if (!context->force)
                context->write_time = file.lastModified().toSecsSinceEpoch();
            tools::binary_stream data;
            if (!archive::storage::read_file(context->avatar_file_path.toStdWString(), data, archive::encryption::master_key_when_enabled))
                return -1;
            context->avatar_data.swap(data);
            context->avatar_exist = true;
            return 0;
        })->on_result_ = [weak = weak_from_this(), seq, context, handlers](int32_t result) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (result == 0 && handlers->completed)
                handlers->completed(context);
            self->avatars_folder_ = context->im_data_path;
            if (seq == -1)
                return;
            auto task = std::make_shared<avatar_task>();
            task->context = context;
            task->handlers = handlers;
            task->id = ++self->next_task_id_;
            self->add_task(std::move(task));
            if (!self->working_ && !self->suspended_)
                self->run_next_task();
        };
        return handlers;
    }

    void avatar_loader::add_task(std::shared_ptr<avatar_task> task)
    {
        const auto& contact = task->context->contact;
        if (queued_contacts_.insert(contact).second)
        {
            tasks_.push_front(std::move(task));
            return;
        }
        if (!task->context->force)
            return;
        tasks_.remove_if([&contact](const std::shared_ptr<avatar_task>& queued) { return queued->context->contact == contact; });
        tasks_.push_front(std::move(task));
    }

    void avatar_loader::remove_task(const std::shared_ptr<avatar_task>& task)
    {
        const int64_t id = task->id;
        tasks_.remove_if([id](const std::shared_ptr<avatar_task>& queued) { return queued->id == id; });
        queued_contacts_.erase(task->context->contact);
    }

    void avatar_loader::run_next_task()
    {
        working_ = true;
        const QDateTime now = QDateTime::currentDateTimeUtc();

        std::shared_ptr<avatar_task> next;
        for (const auto& task : tasks_)
        {
            const QDateTime& postponed = task->context->postponed_at;
            if (!postponed.isValid() || postponed.msecsTo(now) > postpone_ms)
            {
                next = task;
                break;
            }
        }
        if (!next)
        {
            if (tasks_.empty())
                cleanup_files_cache(avatars_folder_);
            working_ = false;
            return;
        }

        const int64_t now_time = now.toMSecsSinceEpoch();
        while (!request_times_.empty() && now_time - request_times_.front() >= cap_window_ms)
            request_times_.pop_front();

        const int64_t limit = kappellib::get_int64("max_avatar_requests_per_minute", default_requests_per_minute);
        if (limit >= 1 && static_cast<int64_t>(request_times_.size()) >= limit)
        {
            working_ = false;
            // The first letter is the Cyrillic small a, as the service's log readers expect.
            qInfo("%s", qUtf8Printable(QString::fromUtf8("\xD0\xB0vatar requests per minute exceeded the limit: %1").arg(limit)));
            return;
        }

        execute_task(next, [weak = weak_from_this(), next, limit](int32_t code) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (limit > 0)
                self->request_times_.push_back(now_ms());
            if (is_network_error(code))
            {
                qInfo("delay the avatar request for %s for a minute due to network error", next->context->contact.c_str());
                next->context->postponed_at = QDateTime::currentDateTimeUtc();
                self->working_ = false;
                self->suspended_ = true;
                return;
            }
            self->remove_task(next);
            self->run_next_task();
        });
    }

    void avatar_loader::execute_task(std::shared_ptr<avatar_task> task, std::function<void(int32_t)> on_result)
    {
        const auto& context = task->context;
        const int64_t time = context->avatar_exist ? context->write_time : 0;
        if (!params_)
        {
            on_result(wpie_network_error);
            return;
        }

        auto packet = std::make_shared<request_avatar>(*params_, QString::fromStdString(context->contact), context->avatar_type, time);
        server_executer_->run_async_task(packet)->on_result_ = [weak = weak_from_this(), task, packet, on_result](int32_t code) {
            const auto self = weak.lock();
            if (!self)
                return;
            const auto& context = task->context;
            const auto& handlers = task->handlers;
            if (code != 0)
            {
                if (!context->avatar_exist && handlers->failed)
                    handlers->failed(context, code);
                on_result(code);
                return;
            }

            const auto data = packet->get_data();
            self->local_executer_->run_async_function([context, data]() -> int32_t {
                if (!data || data->available() <= 0)
                    return empty_reply;
                context->avatar_data.write_bytes(data->read_available(), data->available());
                data->reset_out();
                if (!context->avatar_file_path.isEmpty())
                {
                    QDir().mkpath(QFileInfo(context->avatar_file_path).absolutePath());
                    archive::storage::write_file(context->avatar_file_path.toStdWString(), *data, archive::encryption::master_key_when_enabled);
                }
                return 0;
            })->on_result_ = [weak, task, on_result](int32_t saved) {
                const auto self = weak.lock();
                if (!self)
                    return;
                const auto& context = task->context;
                const auto& handlers = task->handlers;
                if (saved != 0)
                {
                    if (handlers->failed)
                        handlers->failed(context, saved);
                }
                else if (context->avatar_exist)
                {
                    if (handlers->updated)
                        handlers->updated(context);
                }
                else if (handlers->completed)
                {
                    handlers->completed(context);
                }
                on_result(saved);
            };
        };
    }

    void avatar_loader::resume(const wim_packet_params& params)
    {
        suspended_ = false;
        store_params(params);
        if (!working_)
            run_next_task();
    }

    void avatar_loader::show_contact_avatar(const std::string& contact, int32_t size)
    {
        // The queue is served from its front.
        const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&contact, size](const std::shared_ptr<avatar_task>& task) {
            return task->context->size == size && task->context->contact == contact;
        });
        if (it == tasks_.end())
            return;
        auto task = *it;
        tasks_.erase(it);
        tasks_.push_front(std::move(task));
    }

    std::shared_ptr<async_task_handlers> avatar_loader::remove_contact_avatars(const std::string& contact, const QString& folder)
    {
        return local_executer_->run_async_function([weak = weak_from_this(), contact, folder]() -> int32_t {
            // Only a test: a reference taken here could be the last one and end the loader on its
            // own worker.
            if (weak.expired())
                return 0;
            const QString name = folder_name(contact);
            if (!is_plain_folder_name(name))
                return 0;
            const QString path = folder + name;
            if (QFileInfo::exists(path))
                QDir(path).removeRecursively();
            return 0;
        });
    }
}
