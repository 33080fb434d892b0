#include "core/async_task.h"

#include <QDebug>

namespace core
{
    async_executer::async_executer(std::string_view name, size_t count, bool log_timing)
        : threadpool(std::string("ae_").append(name), count,
                     [] {
                         if (g_core)
                             g_core->on_thread_exit();
                     },
                     log_timing)
    {
        qInfo("async_executer[%s] pool size = %d", std::string(name).c_str(), static_cast<int>(count));
    }

    std::shared_ptr<async_task_handlers> async_executer::run_async_task(std::shared_ptr<async_task> task, QString name, cancel_predicate cancel)
    {
        return run_async_function([task = std::move(task)]() { return task->execute(); }, std::move(name), std::move(cancel));
    }

    std::shared_ptr<async_task_handlers> async_executer::run_async_function(std::function<int32_t()> function, QString name, cancel_predicate cancel)
    {
        return run_with_result<async_task_handlers>(std::move(function), std::move(name), std::move(cancel));
    }

    std::shared_ptr<async_task_handlers> async_executer::run_async_function_with_handler(std::function<int32_t()> function,
                                                                                         std::function<void(int32_t)> on_result, QString name,
                                                                                         cancel_predicate cancel)
    {
        return run_with_result<async_task_handlers>(std::move(function), std::move(name), std::move(cancel), std::move(on_result));
    }

    void async_executer::post_result_to_core_main(std::function<void()> deliver)
    {
        if (g_core)
            g_core->execute_core_context(std::move(deliver));
    }
}
