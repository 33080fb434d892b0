#include "core/http/curl_easy_handler.h"

#include "core/tools/thread_name.h"
#include "core/tools/threadpool.h"

#include <QtCore/QDebug>

#include <unordered_map>

namespace core
{
    namespace
    {
        // The easy handle of each worker thread, kept across its transfers for their connection,
        // DNS and TLS session caches.
        std::mutex handles_mutex;
        std::unordered_map<std::thread::id, CURL*> handles;
    }

    curl_easy_handler::destination curl_easy_handler::route(int32_t priority)
    {
        if (priority == 0)
            return destination::fetch;
        if (priority <= 2)
            return destination::proto;
        if (priority <= 50)
            return destination::top;
        if (priority <= 150)
            return destination::medium;
        return destination::low;
    }

    curl_easy_handler::curl_easy_handler()
    {
        start();
    }

    void curl_easy_handler::start()
    {
        {
            std::lock_guard lock(top_mutex_);
            top_ = std::make_unique<tools::threadpool>("curl top prio", 3);
        }
        {
            std::lock_guard lock(medium_mutex_);
            medium_ = std::make_unique<tools::threadpool>("curl med prio", 2);
        }
        {
            std::lock_guard lock(low_mutex_);
            low_ = std::make_unique<tools::threadpool>("curl low prio", 1);
        }
        fetch_.thread = std::thread([this] { run_dedicated(fetch_, "curl easy fetch"); });
        proto_.thread = std::thread([this] { run_dedicated(proto_, "curl easy proto"); });
    }

    curl_easy_handler::~curl_easy_handler()
    {
        if (!stop_)
            cleanup();
    }

    CURL* curl_easy_handler::get_thread_handle()
    {
        std::lock_guard lock(handles_mutex);
        auto& handle = handles[std::this_thread::get_id()];
        if (!handle)
            handle = curl_easy_init(); // none: the task fails, and the next task tries again
        return handle;
    }

    void curl_easy_handler::run_dedicated(dedicated& d, const char* name)
    {
        tools::set_current_thread_name(name);
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(d.mutex);
                d.condition.wait(lock, [&] { return stop_ || !d.queue.empty(); });
                if (d.queue.empty())
                    return; // stopping, and everything queued has run
                item = std::move(d.queue.front());
                d.queue.pop_front();
            }
            item();
        }
    }

    std::future<curl_easy::completion_code> curl_easy_handler::perform(std::shared_ptr<curl_context> context)
    {
        std::promise<curl_easy::completion_code> promise;
        auto future = promise.get_future();
        const int64_t id = context->get_id();
        const int32_t priority = context->get_priority();
        add_task(std::make_shared<curl_task>(context, std::move(promise)), priority, id);
        return future;
    }

    void curl_easy_handler::perform_async(std::shared_ptr<curl_context> context, curl_easy::completion_function completion)
    {
        const int64_t id = context->get_id();
        const int32_t priority = context->get_priority();
        add_task(std::make_shared<curl_task>(context, std::move(completion)), priority, id);
    }

    void curl_easy_handler::add_task(std::shared_ptr<curl_task> task, int32_t priority, int64_t id)
    {
        if (is_stopping()) {
            task->cancel();
            qInfo() << "curl_easy_handler: cancel task in add_task";
            return;
        }
        auto item = [task]() { task->execute(get_thread_handle()); };
        const auto target = route(priority);
        if (target == destination::fetch || target == destination::proto) {
            auto& d = target == destination::fetch ? fetch_ : proto_;
            std::lock_guard lock(d.mutex);
            d.queue.push_back(std::move(item));
            d.condition.notify_one();
            return;
        }
        auto& pool = target == destination::top ? top_ : (target == destination::medium ? medium_ : low_);
        auto& mutex = target == destination::top ? top_mutex_ : (target == destination::medium ? medium_mutex_ : low_mutex_);
        bool pushed = false;
        {
            std::lock_guard lock(mutex);
            if (pool)
                pushed = pool->push_back(std::move(item), id, QString(), [] { return false; });
        }
        if (!pushed)
            task->cancel(); // the pool is shutting down: no future stays unsatisfied
    }

    void curl_easy_handler::raise_task(int64_t id)
    {
        if (id == -1)
            return;
        for (auto [pool, mutex] : {std::pair{&top_, &top_mutex_}, std::pair{&medium_, &medium_mutex_}, std::pair{&low_, &low_mutex_}}) {
            std::lock_guard lock(*mutex);
            if (*pool)
                (*pool)->raise_task(id);
        }
    }

    void curl_easy_handler::init()
    {
        curl_global_init(CURL_GLOBAL_ALL);
        // A core started again in the same process (tests do) gets its workers back.
        if (stop_) {
            stop_ = false;
            start();
        }
    }

    void curl_easy_handler::cleanup()
    {
        if (stop_.exchange(true))
            return;
        for (auto [pool, mutex] : {std::pair{&top_, &top_mutex_}, std::pair{&medium_, &medium_mutex_}, std::pair{&low_, &low_mutex_}}) {
            std::unique_ptr<tools::threadpool> taken;
            {
                std::lock_guard lock(*mutex);
                taken = std::move(*pool);
            }
            taken.reset(); // runs what is queued, then joins
        }
        for (dedicated* d : {&fetch_, &proto_}) {
            {
                std::lock_guard lock(d->mutex);
                d->condition.notify_all();
            }
        }
        if (fetch_.thread.joinable())
            fetch_.thread.join();
        if (proto_.thread.joinable())
            proto_.thread.join();
        {
            std::lock_guard lock(handles_mutex);
            for (auto& [thread, handle] : handles)
                if (handle)
                    curl_easy_cleanup(handle);
            handles.clear();
        }
        curl_global_cleanup();
    }
}
