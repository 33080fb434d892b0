#pragma once

// The range request "filesUploadRange": sends one byte range of a file to the address of its
// upload session; the reply to the range that completes the file carries its id and link.

#include <cstdint>

#include <QString>

#include "core/wim/wim_packet.h"

namespace core::wim
{
    // One range of an upload, borrowed by the request for the length of its run.
    struct upload_range_params
    {
        int64_t offset = 0;
        int64_t size = 0;
        int64_t full_size = 0;
        int64_t upload_session_id = 0;
        QString file_name;
        const char* data = nullptr;
    };

    class send_file : public wim_packet
    {
    public:
        // The range and its bytes must stay alive and unchanged until the run ends.
        send_file(wim_packet_params params, const upload_range_params& range, QString host, QString url);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_reply(tools::binary_stream& reply) override;
        std::string_view get_method() const override { return "filesUploadRange"; }
        int32_t get_min_api_version() const override { return 71; }
        bool is_post() const override { return true; }

        // Filled by a reply with status code 200.
        const QString& get_static_url() const { return static_url_; }
        const QString& get_file_id() const { return file_id_; }

    private:
        QString host_;
        QString url_;
        const upload_range_params* range_;
        QString static_url_;
        QString file_id_;
    };
}
