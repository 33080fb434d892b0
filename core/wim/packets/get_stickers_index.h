#pragma once

// "stikersStoreContentlist": the index of the user's sticker sets from the sticker store, asked
// with the entity tag of the index the client already holds.

#include <memory>
#include <string>

#include "core/tools/binary_stream.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    class get_stickers_index : public wim_packet
    {
    public:
        get_stickers_index(wim_packet_params params, std::string etag);

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t parse_reply(tools::binary_stream& reply) override;
        std::string_view get_method() const override { return "stikersStoreContentlist"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 40; }

        const std::string& get_sent_etag() const { return etag_; }
        const std::string& get_reply_etag() const { return reply_etag_; }
        std::shared_ptr<tools::binary_stream> get_data() const { return data_; }

    private:
        std::string etag_;
        std::string reply_etag_;
        std::shared_ptr<tools::binary_stream> data_;
    };
}
