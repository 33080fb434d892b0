#pragma once

// One file on its way to the server: it opens the file, asks for an upload session and sends
// the file range by range; between these steps the upload engine reports its progress and
// finally its result to the caller's handler.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "core/tools/binary_stream.h"
#include "core/wim/loader/fs_loader_task.h"
#include "core/wim/loader/web_file_info.h"

namespace core::wim
{
    // What a caller asks to upload.
    struct upload_file_params
    {
        std::wstring local_path;
        // the contact or chat the file is for; empty for the log archive
        QString target;
        std::optional<QString> language;
        std::optional<int64_t> duration;
        // kind 5 marks a voice message
        std::optional<int32_t> content_kind;
    };

    // Filled by the caller right after the upload started; called on "core main" only.
    struct upload_progress_handler
    {
        std::function<void(int32_t, const web_file_info&)> on_result;
        std::function<void(const web_file_info&)> on_progress;
    };

    class upload_task : public fs_loader_task, public std::enable_shared_from_this<upload_task>
    {
    public:
        // The largest range sent in one request.
        static constexpr int64_t range_size = 1048576;

        upload_task(QString id, const wim_packet_params& params, upload_file_params file_params);
        ~upload_task() override;

        void set_handler(std::shared_ptr<upload_progress_handler> handler) { handler_ = std::move(handler); }

        // The three steps, each run on the engine's worker thread; each returns a loader code.
        int32_t open_file();
        int32_t request_gateway();
        int32_t send_next_range();

        bool is_finished() const { return transferred_ == size_; }

        void on_result(int32_t error) override;
        void on_progress() override;
        void resume(loader& engine) override;

    private:
        web_file_info make_info() const;

        upload_file_params file_params_;
        QString file_name_;
        std::ifstream file_;
        int64_t size_ = 0;
        int64_t transferred_ = 0;
        QString host_;
        QString url_;
        tools::binary_stream buffer_;
        QString file_url_;
        QString file_id_;
        std::shared_ptr<upload_progress_handler> handler_;
        std::chrono::system_clock::time_point created_;
        int64_t upload_session_id_ = 0;
    };
}
