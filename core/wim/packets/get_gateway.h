#pragma once

// The upload-session request "filesCreateUploadSession": asks the files service for the host
// and path to which one file's bytes are to be sent.

#include <cstdint>
#include <optional>

#include <QString>

#include "core/wim/wim_packet.h"

namespace core::wim
{
    class get_gateway : public wim_packet
    {
    public:
        get_gateway(wim_packet_params params, QString file_name, int64_t file_size, QString target,
                    std::optional<int64_t> duration = std::nullopt, std::optional<int32_t> content_kind = std::nullopt,
                    std::optional<QString> language = std::nullopt);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_reply(tools::binary_stream& reply) override;
        int32_t on_http_client_error() override;
        std::string_view get_method() const override { return "filesCreateUploadSession"; }
        int32_t get_min_api_version() const override { return 71; }

        // Filled by a reply with status code 200.
        const QString& get_host() const { return host_; }
        const QString& get_url() const { return url_; }

    private:
        QString file_name_;
        int64_t file_size_ = 0;
        QString target_;
        QString host_;
        QString url_;
        std::optional<int64_t> duration_;
        std::optional<int32_t> content_kind_;
        std::optional<QString> language_;
    };

    // The reply of both upload requests: {"status":{"code"},"result":{...}}. Gives the status
    // code; with code 200 both result keys must be strings. 0, or 4 (empty), 15 (not JSON),
    // 5 (fields missing or of the wrong type). The reply's bytes go to the packet's raw body.
    int32_t parse_upload_reply(wim_packet& packet, tools::binary_stream& reply, int32_t& status_code, const char* first_key,
                               QString& first, const char* second_key, QString& second);
}
