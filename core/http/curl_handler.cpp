#include "core/http/curl_handler.h"

#include "core/http/curl_easy_handler.h"
#include "core/http/curl_multi_handler.h"
#include "core/http/ssl_verification.h"

namespace core
{
    curl_handler& curl_handler::instance()
    {
        static curl_handler handler;
        return handler;
    }

    curl_handler::curl_handler()
        : easy_(std::make_unique<curl_easy_handler>())
        , multi_(std::make_unique<curl_multi_handler>())
    {
    }

    curl_handler::~curl_handler()
    {
        multi_.reset();
        easy_.reset();
    }

    std::future<curl_easy::completion_code> curl_handler::perform(std::shared_ptr<curl_context> context)
    {
        if (context->use_multi())
            return multi_->perform(std::move(context));
        return easy_->perform(std::move(context));
    }

    void curl_handler::perform_async(std::shared_ptr<curl_context> context, curl_easy::completion_function completion)
    {
        if (context->use_multi())
            multi_->perform_async(std::move(context), std::move(completion));
        else
            easy_->perform_async(std::move(context), std::move(completion));
    }

    void curl_handler::raise_task(int64_t id)
    {
        easy_->raise_task(id);
        multi_->raise_task(id);
    }

    void curl_handler::init()
    {
        curl_global_init(CURL_GLOBAL_ALL);
        easy_->init();
        multi_->init();
        static std::once_flag logged;
        std::call_once(logged, [] { log_system_root_certificates(); });
    }

    void curl_handler::cleanup()
    {
        easy_->cleanup();
        multi_->cleanup();
        curl_global_cleanup();
    }

    void curl_handler::reset_connections()
    {
        multi_->reset_connections();
    }

    void curl_handler::cancel_stopped_tasks()
    {
        multi_->cancel_stopped_tasks();
    }

    bool curl_handler::is_stopping() const
    {
        return easy_->is_stopping() || multi_->is_stopping();
    }

    void curl_handler::resolve_host(std::string_view host, std::function<void(std::string, int)> callback)
    {
        multi_->resolve_host(host, std::move(callback));
    }

    void curl_handler::set_parallel_transfer_limit(int64_t limit)
    {
        multi_->set_parallel_transfer_limit(limit);
    }

    void curl_handler::on_network_changed(bool abort_as_failure)
    {
        multi_->on_network_changed(abort_as_failure);
    }
}
