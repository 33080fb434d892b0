#pragma once

// The account's upload engine for file sharing: a registry of upload tasks whose steps (open
// the file, ask for an upload session, send the next range) run one at a time on the engine's
// own thread "fs_loader", and whose progress and results are handled on "core main". A task
// whose range fails for lack of network waits, silent, until it is resumed.

#include <cstdint>
#include <list>
#include <memory>
#include <string_view>

#include "core/wim/loader/fs_loader_task.h"
#include "core/wim/loader/upload_task.h"

namespace core
{
    class async_executer;
}

namespace core::wim
{
    class loader : public std::enable_shared_from_this<loader>
    {
    public:
        loader();
        virtual ~loader();

        loader(const loader&) = delete;
        loader& operator=(const loader&) = delete;

        // Creates, registers and starts an upload; returns at once. The caller fills the
        // handler's functions right after the call.
        std::shared_ptr<upload_progress_handler> upload_file_sharing(std::string_view id, upload_file_params file_params,
                                                                     const wim_packet_params& params);

        // Queues the sending of the task's next range.
        void send_task_ranges_async(std::weak_ptr<upload_task> task);

        void add_task(std::shared_ptr<fs_loader_task> task);
        // Removes without telling anyone.
        void remove_task(std::string_view id);
        // Reports 190 to the task and removes it.
        void abort_task(std::string_view id);
        bool has_task(std::string_view id) const;
        // Every task whose last range failed goes on with the given parameters.
        void resume_suspended_tasks(const wim_packet_params& params);
        // Reports the code to the task and removes it.
        void finish_task(const std::shared_ptr<fs_loader_task>& task, int32_t error);

    private:
        std::list<std::shared_ptr<fs_loader_task>>::iterator find_task(std::string_view id);
        std::list<std::shared_ptr<fs_loader_task>>::const_iterator find_task(std::string_view id) const;

        // The steps after the file was opened and after the session was granted.
        void on_file_opened(const std::shared_ptr<upload_task>& task, int32_t error);
        void on_gateway(const std::shared_ptr<upload_task>& task, int32_t error);
        void on_range_sent(const std::shared_ptr<upload_task>& task, int32_t error);

        // Queues one step of a task; its result comes back to `then` on "core main" while the
        // engine and the task still exist.
        template <typename Step, typename Then>
        void run_step(const std::shared_ptr<upload_task>& task, Step step, Then then);

        std::list<std::shared_ptr<fs_loader_task>> tasks_;
        std::unique_ptr<async_executer> executer_;
    };
}
