#include "core/wim/loader/loader.h"

#include <algorithm>

#include "common/log/log_categories.h"
#include "core/async_task.h"
#include "core/wim/loader/loader_errors.h"

namespace core::wim
{
    namespace
    {
        bool same_id(const QString& id, std::string_view key)
        {
            const QByteArray utf8 = id.toUtf8();
            return std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())) == key;
        }
    }

    loader::loader()
        : executer_(std::make_unique<async_executer>("fs_loader", 1))
    {
    }

    loader::~loader() = default;

    template <typename Step, typename Then>
    void loader::run_step(const std::shared_ptr<upload_task>& task, Step step, Then then)
    {
        std::weak_ptr<upload_task> weak_task = task;
        auto handlers = executer_->run_async_function([weak_task, step]() -> int32_t {
            const auto t = weak_task.lock();
            return t ? (t.get()->*step)() : -1;
        });
        handlers->on_result_ = [weak_engine = weak_from_this(), weak_task, then](int32_t result) {
            const auto engine = weak_engine.lock();
            const auto t = weak_task.lock();
            if (engine && t)
                (engine.get()->*then)(t, result);
        };
    }

    std::shared_ptr<upload_progress_handler> loader::upload_file_sharing(std::string_view id, upload_file_params file_params,
                                                                         const wim_packet_params& params)
    {
        const QString task_id = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
        auto task = std::make_shared<upload_task>(task_id, params, std::move(file_params));
        auto handler = std::make_shared<upload_progress_handler>();
        task->set_handler(handler);
        add_task(task);
        run_step(task, &upload_task::open_file, &loader::on_file_opened);
        return handler;
    }

    void loader::on_file_opened(const std::shared_ptr<upload_task>& task, int32_t error)
    {
        if (error != 0)
            return finish_task(task, error);
        task->on_progress();
        run_step(task, &upload_task::request_gateway, &loader::on_gateway);
    }

    void loader::on_gateway(const std::shared_ptr<upload_task>& task, int32_t error)
    {
        if (error != 0)
            return finish_task(task, error);
        task->on_progress();
        send_task_ranges_async(task);
    }

    void loader::send_task_ranges_async(std::weak_ptr<upload_task> task)
    {
        if (const auto t = task.lock())
            run_step(t, &upload_task::send_next_range, &loader::on_range_sent);
    }

    void loader::on_range_sent(const std::shared_ptr<upload_task>& task, int32_t error)
    {
        if (error != 0)
        {
            task->set_last_error(error);
            // Without network the task waits, with its file and its count, for a resume.
            if (error != static_cast<int32_t>(loader_errors::network_error))
                finish_task(task, error);
            return;
        }
        task->on_progress();
        if (task->is_finished())
            finish_task(task, 0);
        else
            send_task_ranges_async(task);
    }

    void loader::add_task(std::shared_ptr<fs_loader_task> task)
    {
        const QByteArray id = task->get_id().toUtf8();
        if (find_task(std::string_view(id.constData(), static_cast<size_t>(id.size()))) != tasks_.end())
        {
            qCWarning(lcFileLoad) << "failed to add file sharing task, task with the same id already exist";
            return;
        }
        tasks_.push_back(std::move(task));
    }

    void loader::remove_task(std::string_view id)
    {
        if (const auto it = find_task(id); it != tasks_.end())
            tasks_.erase(it);
    }

    void loader::abort_task(std::string_view id)
    {
        const auto it = find_task(id);
        if (it == tasks_.end())
            return;
        const auto task = *it;
        task->on_result(static_cast<int32_t>(loader_errors::cancelled));
        remove_task(id);
    }

    bool loader::has_task(std::string_view id) const
    {
        return find_task(id) != tasks_.end();
    }

    void loader::resume_suspended_tasks(const wim_packet_params& params)
    {
        // A resumed task only queues a job, so the registry does not change during the walk.
        for (const auto& task : tasks_)
        {
            if (task->get_last_error() == 0)
                continue;
            task->set_last_error(0);
            task->set_params(params);
            task->resume(*this);
        }
    }

    void loader::finish_task(const std::shared_ptr<fs_loader_task>& task, int32_t error)
    {
        task->on_result(error);
        const QByteArray id = task->get_id().toUtf8();
        remove_task(std::string_view(id.constData(), static_cast<size_t>(id.size())));
    }

    std::list<std::shared_ptr<fs_loader_task>>::iterator loader::find_task(std::string_view id)
    {
        return std::find_if(tasks_.begin(), tasks_.end(), [id](const auto& t) { return same_id(t->get_id(), id); });
    }

    std::list<std::shared_ptr<fs_loader_task>>::const_iterator loader::find_task(std::string_view id) const
    {
        return std::find_if(tasks_.begin(), tasks_.end(), [id](const auto& t) { return same_id(t->get_id(), id); });
    }
}
