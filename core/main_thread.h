#pragma once

#include <functional>
#include <thread>

#include "core/tools/threadpool.h"

namespace core
{
    // The single "core main" worker: every GUI request, timer tick and executer result runs here.
    class main_thread : public tools::threadpool
    {
    public:
        main_thread();
        ~main_thread() override = default;

        void execute_core_context(std::function<void()> function);

        // The worker's id when the pool has exactly one worker, else a default id.
        std::thread::id get_core_thread_id() const;
    };
}
