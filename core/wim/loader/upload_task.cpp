#include "core/wim/loader/upload_task.h"

#include <algorithm>
#include <filesystem>

#include "core/wim/loader/loader.h"
#include "core/wim/loader/loader_errors.h"
#include "core/wim/packets/get_gateway.h"
#include "core/wim/packets/send_file.h"

namespace core::wim
{
    namespace
    {
        int32_t code(loader_errors e)
        {
            return static_cast<int32_t>(e);
        }
    }

    upload_task::upload_task(QString id, const wim_packet_params& params, upload_file_params file_params)
        : fs_loader_task(std::move(id), params)
        , file_params_(std::move(file_params))
        , created_(std::chrono::system_clock::now())
        , upload_session_id_(std::chrono::duration_cast<std::chrono::seconds>(created_.time_since_epoch()).count())
    {
    }

    upload_task::~upload_task() = default;

    int32_t upload_task::open_file()
    {
        const std::filesystem::path path(file_params_.local_path);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return code(loader_errors::file_not_found);
        file_name_ = QString::fromStdWString(path.filename().wstring());
        file_.open(path, std::ios::in | std::ios::binary | std::ios::ate);
        if (!file_.is_open())
            return code(loader_errors::file_not_found);
        size_ = static_cast<int64_t>(file_.tellg());
        if (size_ <= 0)
            return code(loader_errors::empty_file);
        file_.seekg(0, std::ios::beg);
        buffer_.reserve(range_size);
        return code(loader_errors::success);
    }

    int32_t upload_task::request_gateway()
    {
        get_gateway packet(get_params(), file_name_, size_, file_params_.target, file_params_.duration, file_params_.content_kind,
                           file_params_.language);
        const int32_t result = packet.execute();
        if (result == wpie_network_error || result == wpie_network_timeout)
            return code(loader_errors::network_error);
        if (result == 35)
            return code(loader_errors::payload_too_large);
        if (result == wpie_invalid_access_token)
            return code(loader_errors::token_refresh_needed);
        if (result != 0)
            return code(loader_errors::upload_session_error);
        if (packet.get_status_code() == 413)
            return code(loader_errors::file_too_big);
        if (packet.get_status_code() != 200)
            return code(loader_errors::upload_session_error);
        host_ = packet.get_host();
        url_ = packet.get_url();
        return code(loader_errors::success);
    }

    int32_t upload_task::send_next_range()
    {
        buffer_.reset();
        const int64_t length = std::min(size_ - transferred_, range_size);
        if (length <= 0)
            return code(loader_errors::size_mismatch);

        file_.seekg(transferred_, std::ios::beg);
        file_.read(buffer_.alloc_buffer(length), length);
        if (!file_.good())
            return code(loader_errors::file_read_error);

        upload_range_params range;
        range.offset = transferred_;
        range.size = length;
        range.full_size = size_;
        range.upload_session_id = upload_session_id_;
        range.file_name = file_name_;
        range.data = buffer_.read(length);

        send_file packet(get_params(), range, host_, url_);
        const int32_t result = packet.execute();
        if (result == wpie_network_error || result == wpie_network_timeout)
            return code(loader_errors::network_error);
        if (result != 0)
            return code(loader_errors::range_upload_error);

        transferred_ += length;
        if (packet.get_status_code() == 200)
        {
            file_url_ = packet.get_static_url();
            file_id_ = packet.get_file_id();
        }
        // The range that completes the file must bring its id: without one the file is not
        // usable, and reporting success would lose it.
        if (is_finished() && file_id_.isEmpty())
            return code(loader_errors::range_upload_error);
        return code(loader_errors::success);
    }

    web_file_info upload_task::make_info() const
    {
        web_file_info info;
        info.file_name = file_params_.local_path;
        info.file_name_short = file_name_;
        info.bytes_transfer = transferred_;
        info.file_size = size_;
        info.file_url = file_url_;
        info.file_id = file_id_;
        return info;
    }

    void upload_task::on_result(int32_t error)
    {
        if (handler_ && handler_->on_result)
            handler_->on_result(error, make_info());
    }

    void upload_task::on_progress()
    {
        if (handler_ && handler_->on_progress)
            handler_->on_progress(make_info());
    }

    void upload_task::resume(loader& engine)
    {
        engine.send_task_ranges_async(weak_from_this());
    }
}
