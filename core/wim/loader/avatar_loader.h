#pragma once

// The avatar pictures of contacts and chats for one account: answered from the account's avatar
// folder first, then, when the request may go to the server, fetched one at a time (newest
// request first, under a cap of requests per minute) and written to the folder before they are
// handed on.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_set>

#include <QDateTime>
#include <QString>

#include "core/tools/binary_stream.h"
#include "core/wim/wim_packet.h"

namespace core
{
    class async_executer;
    struct async_task_handlers;
}

namespace core::wim
{
    // One avatar request, shared by the caller, the queued task and the disk and server steps.
    struct avatar_context
    {
        avatar_context(int32_t size, std::string contact, QString im_data_path, bool force = false)
            : size(size)
            , contact(std::move(contact))
            , im_data_path(std::move(im_data_path))
            , force(force)
        {
        }

        int32_t size = 0;
        QString avatar_type;
        std::string contact;
        int64_t write_time = 0;
        QString im_data_path;
        QString avatar_file_path;
        tools::binary_stream avatar_data;
        bool avatar_exist = false;
        bool force = false;
        QDateTime postponed_at;
    };

    struct avatar_load_handlers
    {
        // The picture was read from disk, or arrived from the server when none was on disk.
        std::function<void(std::shared_ptr<avatar_context>)> completed;
        // A new picture arrived from the server after one had been read from disk.
        std::function<void(std::shared_ptr<avatar_context>)> updated;
        std::function<void(std::shared_ptr<avatar_context>, int32_t)> failed;
    };

    struct avatar_task
    {
        std::shared_ptr<avatar_context> context;
        std::shared_ptr<avatar_load_handlers> handlers;
        int64_t id = 0;
    };

    // The size name sent to the server and used as the file name.
    QString avatar_size_name(int32_t size);
    // "<folder><contact>/<size name>.jpg", with every "|" of the contact id replaced by "_".
    QString avatar_file_path(const QString& folder, const std::string& contact, const QString& size_name);

    class avatar_loader : public std::enable_shared_from_this<avatar_loader>
    {
    public:
        avatar_loader();
        ~avatar_loader();

        // `seq` -1 asks the disk only. The caller sets the callbacks right after the call.
        std::shared_ptr<avatar_load_handlers> get_contact_avatar_async(int64_t seq, const wim_packet_params& params,
                                                                       std::shared_ptr<avatar_context> context);
        // Deletes the contact's avatar folder inside `folder`.
        std::shared_ptr<async_task_handlers> remove_contact_avatars(const std::string& contact, const QString& folder);
        // New session values; a paused queue starts again.
        void resume(const wim_packet_params& params);
        // The queued request of this contact and size is served next.
        void show_contact_avatar(const std::string& contact, int32_t size);

    private:
        void store_params(const wim_packet_params& params);
        void add_task(std::shared_ptr<avatar_task> task);
        void remove_task(const std::shared_ptr<avatar_task>& task);
        void run_next_task();
        void execute_task(std::shared_ptr<avatar_task> task, std::function<void(int32_t)> on_result);

        int64_t next_task_id_ = 0;
        bool working_ = false;
        bool suspended_ = false;
        std::list<int64_t> request_times_;
        QString avatars_folder_;
        std::shared_ptr<wim_packet_params> params_;
        std::shared_ptr<async_executer> local_executer_;
        std::shared_ptr<async_executer> server_executer_;
        std::list<std::shared_ptr<avatar_task>> tasks_;
        std::unordered_set<std::string> queued_contacts_;
    };
}
