#include "core/tools/threadpool.h"

#include <sstream>

#include <QDebug>

#include "core/tools/thread_name.h"

namespace core::tools
{
    namespace
    {
        // The pool that was destroyed on this worker thread by one of its own tasks: the worker
        // must not touch it again.
        thread_local const threadpool* destroyed_here = nullptr;
    }

    threadpool::threadpool(std::string_view name, size_t count, thread_exit_function on_thread_exit, bool log_timing)
        : duration_callback_([](std::chrono::milliseconds, const QString&) {})
        , log_timing_(log_timing)
    {
        threads_.reserve(count);
        thread_ids_.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            threads_.emplace_back(&threadpool::worker, this, std::string(name), on_thread_exit);
            thread_ids_.push_back(threads_.back().get_id());
        }
    }

    threadpool::~threadpool()
    {
        {
            std::lock_guard lock(queue_mutex_);
            stop_ = true;
        }
        condition_.notify_all();

        const auto self = std::this_thread::get_id();
        bool on_own_worker = false;
        for (auto& t : threads_)
        {
            // A pool cannot join the worker it is destroyed on (its last owner let go inside one
            // of its tasks): that worker is detached and told to leave the pool alone.
            if (t.get_id() == self)
            {
                on_own_worker = true;
                t.detach();
                destroyed_here = this;
            }
            else if (t.joinable())
            {
                t.join();
            }
        }
        // What is still queued runs here, on the pool's own thread, as it would have.
        if (on_own_worker)
        {
            for (;;)
            {
                task next;
                {
                    std::lock_guard lock(queue_mutex_);
                    if (tasks_.empty())
                        break;
                    next = std::move(tasks_.front());
                    tasks_.pop_front();
                }
                if (next.function && (!next.cancel || !next.cancel()))
                    next.function();
            }
        }
    }

    void threadpool::worker(std::string name, thread_exit_function on_exit)
    {
        set_current_thread_name(name);
        while (run_task())
        {
        }
        destroyed_here = nullptr;
        if (on_exit)
            on_exit();
    }

    bool threadpool::run_task()
    {
        task current;
        {
            std::unique_lock lock(queue_mutex_);
            condition_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            if (stop_ && tasks_.empty())
                return false;
            current = std::move(tasks_.front());
            tasks_.pop_front();
        }

        if (!current.function)
            return true;

        auto thread_id_text = [] {
            std::ostringstream os;
            os << std::this_thread::get_id();
            return os.str();
        };

        const bool log_timing = log_timing_;
        const auto start = std::chrono::steady_clock::now();
        if (log_timing)
        {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(start - current.queued_at).count();
            qInfo("async_task<%s>: waited %lld ms, thread id %s", current.name.toLocal8Bit().constData(),
                  static_cast<long long>(waited), thread_id_text().c_str());
        }

        if (!current.cancel || !current.cancel())
            current.function();

        const auto end = std::chrono::steady_clock::now();
        const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
        const QString name = std::move(current.name);
        // The task's captures go now: the last owner of this pool may be among them.
        current = task{};
        if (destroyed_here == this)
            return false;
        duration_callback_(ran, name);

        if (log_timing)
        {
            qInfo("async_task<%s>: executed %lld ms, thread id %s", name.toLocal8Bit().constData(),
                  static_cast<long long>(ran.count()), thread_id_text().c_str());
        }
        return true;
    }

    bool threadpool::push_back(task_function function, int64_t id, QString name, cancel_function cancel)
    {
        {
            std::lock_guard lock(queue_mutex_);
            if (stop_)
                return false;
            tasks_.push_back(task{ std::move(function), std::move(cancel), id, std::move(name), std::chrono::steady_clock::now() });
        }
        condition_.notify_one();
        return true;
    }

    void threadpool::raise_task(int64_t id)
    {
        if (id == -1)
            return;
        std::lock_guard lock(queue_mutex_);
        if (tasks_.size() <= 1)
            return;
        auto it = std::find_if(tasks_.begin(), tasks_.end(), [id](const task& t) { return t.id == id; });
        if (it == tasks_.end() || it == tasks_.begin())
            return;
        task raised = std::move(*it);
        tasks_.erase(it);
        tasks_.push_front(std::move(raised));
    }

    void threadpool::clear()
    {
        std::deque<task> dropped;
        {
            std::lock_guard lock(queue_mutex_);
            dropped.swap(tasks_);
        }
    }

    void threadpool::set_duration_callback(duration_callback callback)
    {
        duration_callback_ = std::move(callback);
    }
}
