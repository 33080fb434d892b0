#pragma once

// The transfer front: the interface of the two engines and the process-wide facade that owns
// them and sends every context to the engine it asks for.

#include "core/http/curl_context.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace core
{
    class curl_easy_handler;
    class curl_multi_handler;

    class curl_base_handler
    {
    public:
        virtual ~curl_base_handler() = default;
        virtual std::future<curl_easy::completion_code> perform(std::shared_ptr<curl_context> context) = 0;
        virtual void perform_async(std::shared_ptr<curl_context> context, curl_easy::completion_function completion) = 0;
        virtual void raise_task(int64_t id) = 0;
        virtual void init() = 0;
        virtual void cleanup() = 0;
        virtual void reset_connections() {}
        virtual void cancel_stopped_tasks() {}
        virtual bool is_stopping() const = 0;
    };

    class curl_handler : public curl_base_handler
    {
    public:
        static curl_handler& instance();

        ~curl_handler() override;

        std::future<curl_easy::completion_code> perform(std::shared_ptr<curl_context> context) override;
        void perform_async(std::shared_ptr<curl_context> context, curl_easy::completion_function completion) override;
        void raise_task(int64_t id) override;
        void init() override;
        void cleanup() override;
        void reset_connections() override;
        void cancel_stopped_tasks() override;
        bool is_stopping() const override;

        void resolve_host(std::string_view host, std::function<void(std::string, int)> callback);
        void set_parallel_transfer_limit(int64_t limit);
        void on_network_changed(bool abort_as_failure);

        curl_easy_handler& easy_engine() { return *easy_; }
        curl_multi_handler& multi_engine() { return *multi_; }

    private:
        curl_handler();

        std::unique_ptr<curl_easy_handler> easy_;
        std::unique_ptr<curl_multi_handler> multi_;
    };
}
