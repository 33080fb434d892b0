#include "core/http/curl_multi_handler.h"

#include "core/async_task.h"
#include "core/core_dispatcher.h"
#include "core/tools/thread_name.h"

#include <QtCore/QDebug>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace core
{
    namespace
    {
        constexpr uint32_t max_socket_timeouts = 3;

        // Lines of the engine that are written only while the core exists.
        void core_log(const QString& line)
        {
            if (g_core)
                qInfo().noquote() << line;
        }

        int resolve_ipv4(const std::string& host, std::string& address)
        {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
            if (error != 0)
                return error;
            char text[INET_ADDRSTRLEN + 8] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
            address = text;
            ::freeaddrinfo(result);
            return 0;
        }
    }

    curl_multi_handler::curl_multi_handler() = default;

    curl_multi_handler::~curl_multi_handler()
    {
        if (thread_.joinable())
            cleanup();
    }

    std::future<curl_easy::completion_code> curl_multi_handler::perform(std::shared_ptr<curl_context> context)
    {
        std::promise<curl_easy::completion_code> promise;
        auto future = promise.get_future();
        if (is_stopping()) {
            promise.set_value(curl_easy::cancelled);
            return future;
        }
        push_task(std::make_shared<curl_task>(context, std::move(promise)));
        return future;
    }

    void curl_multi_handler::perform_async(std::shared_ptr<curl_context> context, curl_easy::completion_function completion)
    {
        if (is_stopping()) {
            if (completion)
                completion(curl_easy::cancelled);
            return;
        }
        push_task(std::make_shared<curl_task>(context, std::move(completion)));
    }

    void curl_multi_handler::insert_pending(int32_t priority, std::shared_ptr<curl_task> task)
    {
        // Most tasks share a priority with the last ones queued: search from the back.
        auto at = pending_tasks_.end();
        while (at != pending_tasks_.begin() && std::prev(at)->priority > priority)
            --at;
        pending_tasks_.insert(at, {priority, std::move(task)});
    }

    void curl_multi_handler::push_task(std::shared_ptr<curl_task> task)
    {
        const int32_t priority = task->get_priority();
        {
            std::lock_guard lock(mutex_);
            // A task that comes after a cleanup took the queue would wait for ever: it is
            // cancelled instead.
            if (!stop_) {
                insert_pending(priority, std::move(task));
                task = nullptr;
            }
        }
        if (task) {
            task->cancel();
            return;
        }
        wake();
    }

    void curl_multi_handler::raise_task(int64_t id)
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(pending_tasks_.begin(), pending_tasks_.end(), [id](const auto& t) { return t.task->get_id() == id; });
        if (it == pending_tasks_.end())
            return;
        auto entry = std::move(*it);
        pending_tasks_.erase(it);
        core_log(QStringLiteral("raising_task: ") + entry.task->get_log_name());
        insert_pending(entry.priority, std::move(entry.task));
    }

    std::vector<int32_t> curl_multi_handler::pending_priorities() const
    {
        std::lock_guard lock(mutex_);
        std::vector<int32_t> out;
        for (const auto& t : pending_tasks_)
            out.push_back(t.priority);
        return out;
    }

    void curl_multi_handler::init()
    {
        if (!thread_.joinable()) {
            stop_ = false;
            thread_ = std::thread([this] { run(); });
        }
        resolver_ = std::make_unique<async_executer>("resolve hosts", 1);
    }

    void curl_multi_handler::cleanup()
    {
        stop_ = true;
        cancel_all_ = true;
        wake();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
        resolver_.reset();
        // Tasks that arrived while no thread ran.
        std::deque<pending_task> left;
        {
            std::lock_guard lock(mutex_);
            left.swap(pending_tasks_);
        }
        for (auto& entry : left)
            entry.task->cancel();
    }

    void curl_multi_handler::reset_connections()
    {
        cancel_all_ = true;
        recreate_handle_ = true;
        wake();
    }

    void curl_multi_handler::cancel_stopped_tasks()
    {
        drop_stopped_ = true;
        wake();
    }

    void curl_multi_handler::on_network_changed(bool abort_as_failure)
    {
        reset_as_failure_ = abort_as_failure;
        reset_sockets_ = true;
        wake();
    }

    void curl_multi_handler::set_parallel_transfer_limit(int64_t limit)
    {
        parallel_transfer_limit_ = uint64_t(std::max<int64_t>(limit, 0));
        wake();
    }

    void curl_multi_handler::wake()
    {
        {
            std::lock_guard lock(multi_mutex_);
            if (multi_)
                curl_multi_wakeup(multi_);
        }
        std::lock_guard lock(mutex_);
        woken_ = true;
        condition_.notify_all();
    }

    bool curl_multi_handler::has_requests() const
    {
        return stop_ || drop_stopped_ || cancel_all_ || recreate_handle_ || reset_sockets_;
    }

    CURLM* curl_multi_handler::make_multi_handle()
    {
        CURLM* multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
        return multi;
    }

    void curl_multi_handler::run()
    {
        tools::set_current_thread_name("curl multi thread");
        {
            std::lock_guard lock(multi_mutex_);
            multi_ = make_multi_handle();
        }
        for (;;) {
            // Transfer phase.
            while (!active_tasks_.empty()) {
                int running = 0;
                curl_multi_perform(multi_, &running);
                process_done();
                housekeeping();
                if (stop_)
                    break;
                add_pending_tasks();
                if (active_tasks_.empty())
                    break;
                long timeout = -1;
                curl_multi_timeout(multi_, &timeout);
                if (timeout != 0)
                    curl_multi_poll(multi_, nullptr, 0, timeout < 0 ? 1000 : int(std::min<long>(timeout, 1000)), nullptr);
            }

            // Housekeeping step.
            housekeeping();
            if (!stop_)
                add_pending_tasks();
            if (stop_)
                break;
            if (!active_tasks_.empty())
                continue;

            // Idle wait.
            std::unique_lock lock(mutex_);
            if (pending_tasks_.empty() && !has_requests() && !woken_) {
                if (!condition_.wait_for(lock, std::chrono::seconds(10), [this] { return woken_ || !pending_tasks_.empty() || has_requests(); }))
                    qWarning() << "condition wait timeout!";
            }
            woken_ = false;
        }

        // Everything still pending or in flight ends as cancelled.
        cancel_all_tasks();
        std::lock_guard lock(multi_mutex_);
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }

    void curl_multi_handler::housekeeping()
    {
        if (drop_stopped_.exchange(false))
            drop_stopped_tasks();
        if (cancel_all_.exchange(false))
            cancel_all_tasks();
        if (recreate_handle_.exchange(false)) {
            CURLM* fresh = make_multi_handle();
            CURLM* old = nullptr;
            {
                std::lock_guard lock(multi_mutex_);
                old = multi_;
                multi_ = fresh;
            }
            curl_multi_cleanup(old); // its idle connections go with it
        }
        if (reset_sockets_.exchange(false))
            abort_all_transfers(reset_as_failure_);
    }

    void curl_multi_handler::add_pending_tasks()
    {
        for (;;) {
            std::shared_ptr<curl_task> task;
            {
                std::lock_guard lock(mutex_);
                if (pending_tasks_.empty())
                    break;
                if (active_tasks_.size() >= parallel_transfer_limit_ && pending_tasks_.front().priority > 2)
                    break;
                task = std::move(pending_tasks_.front().task);
                pending_tasks_.pop_front();
            }
            const auto [handle, code] = task->prepare_multi();
            if (!handle) {
                core_log(QStringLiteral("add_task: init_handler fail: ") + QString::fromUtf8(curl_easy_strerror(code)));
                continue;
            }
            curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &curl_multi_handler::open_socket);
            curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
            curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &curl_multi_handler::close_socket);
            curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
            curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &curl_multi_handler::set_socket_options);
            curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
            const int added = task->add_to_multi(multi_, handle);
            if (added != 0) {
                core_log(QStringLiteral("add_task: execute_multi fail: ") + QString::fromUtf8(curl_easy_strerror(CURLcode(added))));
                continue;
            }
            active_tasks_[handle] = std::move(task);
            active_count_ = active_tasks_.size();
        }
        process_done();
    }

    void curl_multi_handler::process_done()
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE || !message->easy_handle)
                continue;
            CURL* handle = message->easy_handle;
            const CURLcode result = message->data.result;
            const auto it = active_tasks_.find(handle);
            if (it == active_tasks_.end())
                continue;
            auto task = std::move(it->second);
            active_tasks_.erase(it);
            active_count_ = active_tasks_.size();
            if (!task)
                continue;
            curl_socket_t socket = CURL_SOCKET_BAD;
            curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket);
            task->finish_multi(multi_, handle, result);
            if (socket == CURL_SOCKET_BAD)
                continue;
            if (result == CURLE_OPERATION_TIMEDOUT) {
                kill_socket(socket);
            } else if (result == CURLE_OK) {
                const auto tracked = tracked_sockets_.find(socket);
                if (tracked != tracked_sockets_.end())
                    tracked->second = 0;
            }
        }
    }

    void curl_multi_handler::kill_socket(curl_socket_t socket)
    {
        const auto tracked = tracked_sockets_.find(socket);
        if (socket == CURL_SOCKET_BAD || tracked == tracked_sockets_.end())
            return;
        if (++tracked->second < max_socket_timeouts)
            return;
        core_log(QStringLiteral("socket %1 timed out >= %2 times, killing socket and tasks").arg(socket).arg(max_socket_timeouts));
        finish_active_if(
            [socket](CURL* handle, const curl_task&) {
                curl_socket_t active = CURL_SOCKET_BAD;
                curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &active);
                return active == socket;
            },
            CURLE_ABORTED_BY_CALLBACK);
        // The connection dies at once; libcurl closes the descriptor itself when it drops the
        // connection, so that no number it still holds can be reused under it.
        // Ending the transfers may have closed it already.
        const auto still = tracked_sockets_.find(socket);
        if (still != tracked_sockets_.end()) {
            ::shutdown(socket, SHUT_RDWR);
            still->second = 0;
        }
    }

    void curl_multi_handler::close_tracked_sockets()
    {
        for (auto& [socket, count] : tracked_sockets_) {
            ::shutdown(socket, SHUT_RDWR);
            count = 0;
        }
    }

    void curl_multi_handler::cancel_all_tasks()
    {
        std::deque<pending_task> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_tasks_);
        }
        for (auto& entry : pending)
            entry.task->cancel();
        finish_active_if([](CURL*, const curl_task&) { return true; }, CURLE_ABORTED_BY_CALLBACK);
        close_tracked_sockets();
        core_log(QStringLiteral("multi_handle: cancel_tasks"));
    }

    void curl_multi_handler::finish_active_if(const std::function<bool(CURL*, const curl_task&)>& predicate, CURLcode result)
    {
        for (auto it = active_tasks_.begin(); it != active_tasks_.end();) {
            if (!predicate(it->first, *it->second)) {
                ++it;
                continue;
            }
            auto task = std::move(it->second);
            CURL* handle = it->first;
            it = active_tasks_.erase(it);
            task->finish_multi(multi_, handle, result);
        }
        active_count_ = active_tasks_.size();
    }

    void curl_multi_handler::drop_stopped_tasks()
    {
        finish_active_if([](CURL*, const curl_task& task) { return task.is_stopped(); }, CURLE_ABORTED_BY_CALLBACK);
    }

    void curl_multi_handler::abort_all_transfers(bool as_failure)
    {
        qInfo() << "reset sockets";
        finish_active_if([](CURL*, const curl_task&) { return true; }, as_failure ? CURLE_COULDNT_CONNECT : CURLE_ABORTED_BY_CALLBACK);
        close_tracked_sockets();
    }

    curl_socket_t curl_multi_handler::open_socket(void* engine, curlsocktype purpose, curl_sockaddr* address)
    {
        auto* self = static_cast<curl_multi_handler*>(engine);
        if (purpose != CURLSOCKTYPE_IPCXN || (address->family != AF_INET && address->family != AF_INET6))
            return CURL_SOCKET_BAD;
        const int socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket < 0)
            return CURL_SOCKET_BAD;
        self->tracked_sockets_.emplace(socket, 0);
        return socket;
    }

    int curl_multi_handler::close_socket(void* engine, curl_socket_t socket)
    {
        auto* self = static_cast<curl_multi_handler*>(engine);
        const auto it = self->tracked_sockets_.find(socket);
        if (it != self->tracked_sockets_.end()) {
            ::close(socket);
            self->tracked_sockets_.erase(it);
        }
        return 0;
    }

    int curl_multi_handler::set_socket_options(void*, curl_socket_t socket, curlsocktype)
    {
        const int flags = ::fcntl(socket, F_GETFL, 0);
        if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
            core_log(QStringLiteral("failed to make socket non-blocking"));
            return CURL_SOCKOPT_ERROR;
        }
        return CURL_SOCKOPT_OK;
    }

    void curl_multi_handler::resolve_host(std::string_view host, std::function<void(std::string, int)> callback)
    {
        if (!resolver_) {
            callback(std::string(), 6);
            return;
        }
        auto result = std::make_shared<std::string>();
        auto error = std::make_shared<int>(0);
        // The callback goes in with the look-up: a caller on another thread than "core main" would
        // otherwise race the delivery there and could lose the answer.
        resolver_->run_async_function_with_handler(
            [host = std::string(host), result, error]() {
                *error = resolve_ipv4(host, *result);
                return 0;
            },
            [callback = std::move(callback), result, error](int32_t) { callback(std::move(*result), *error); });
    }
}
