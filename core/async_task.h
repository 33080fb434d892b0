#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include <QString>

#include "core/core_dispatcher.h"
#include "core/tools/threadpool.h"

namespace core
{
    // Background work whose result comes back to "core main".
    class async_task
    {
    public:
        virtual ~async_task() = default;
        virtual int32_t execute() = 0;
    };

    struct async_task_handlers
    {
        std::function<void(int32_t)> on_result_;
    };

    template <typename T>
    struct t_async_task_handlers
    {
        std::function<void(T)> on_result_;
    };

    using cancel_predicate = std::function<bool()>;

    inline cancel_predicate default_cancel_predicate()
    {
        return [] { return false; };
    }

    // A pool whose workers are named "ae_" and the executer's name; results are delivered to
    // the caller's on_result_ on "core main".
    class async_executer : public tools::threadpool
    {
    public:
        async_executer(std::string_view name, size_t count = 1, bool log_timing = false);
        ~async_executer() override = default;

        virtual std::shared_ptr<async_task_handlers> run_async_task(std::shared_ptr<async_task> task, QString name = {},
                                                                    cancel_predicate cancel = default_cancel_predicate());
        virtual std::shared_ptr<async_task_handlers> run_async_function(std::function<int32_t()> function, QString name = {},
                                                                        cancel_predicate cancel = default_cancel_predicate());
        // The same with the result handler in place before the function is queued, for callers on
        // another thread than "core main": there the delivery could otherwise come before the
        // caller has set on_result_.
        std::shared_ptr<async_task_handlers> run_async_function_with_handler(std::function<int32_t()> function,
                                                                             std::function<void(int32_t)> on_result, QString name = {},
                                                                             cancel_predicate cancel = default_cancel_predicate());

        template <typename T>
        std::shared_ptr<t_async_task_handlers<T>> run_t_async_function(std::function<T()> function, QString name = {},
                                                                       cancel_predicate cancel = default_cancel_predicate())
        {
            return run_with_result<t_async_task_handlers<T>>(std::move(function), std::move(name), std::move(cancel));
        }

    private:
        template <typename Handlers, typename Function>
        std::shared_ptr<Handlers> run_with_result(Function function, QString name, cancel_predicate cancel,
                                                  decltype(Handlers::on_result_) on_result = {})
        {
            auto handlers = std::make_shared<Handlers>();
            handlers->on_result_ = std::move(on_result);
            push_back(
                [function = std::move(function), handlers]() mutable {
                    auto result = function();
                    // The worker lets go of the handlers here: they (and what the caller's
                    // on_result_ holds) go on "core main" after the delivery, never on the worker
                    // when it happens to drop its task last.
                    post_result_to_core_main([handlers = std::move(handlers), result = std::move(result)]() {
                        if (handlers->on_result_)
                            handlers->on_result_(result);
                    });
                },
                -1, std::move(name), std::move(cancel));
            return handlers;
        }

        static void post_result_to_core_main(std::function<void()> deliver);
    };
}
