#pragma once

// "avatarGet": one avatar picture of a contact or chat from the binary host's avatar service,
// conditional on the time of the picture the client already holds.

#include <memory>

#include <QString>

#include "core/wim/wim_packet.h"

namespace core::tools
{
    class binary_stream;
}

namespace core::wim
{
    class request_avatar : public wim_packet
    {
    public:
        // `size` is the loader's size name, sent unchanged; `modified_time` is the time (seconds
        // since 1970) of the picture held, 0 for none.
        request_avatar(wim_packet_params params, QString contact, QString size, int64_t modified_time);
        ~request_avatar() override;

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t execute_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_reply(tools::binary_stream& reply) override;
        std::string_view get_method() const override { return "avatarGet"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 35; }

        // The reply body after a run with result 0; empty otherwise.
        std::shared_ptr<tools::binary_stream> get_data() const { return data_; }

    private:
        QString size_;
        QString contact_;
        std::shared_ptr<tools::binary_stream> data_;
        int64_t modified_time_;
    };
}
