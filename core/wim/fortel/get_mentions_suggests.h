#pragma once

// "getRecentWriters": the recent writers of a chat, optionally filtered by a keyword, to suggest
// whom to mention.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/persons_packet.h"

namespace core::wim
{
    struct mention_suggest
    {
        std::string aimid;
        QString friendly;
        QString nick;

        bool operator==(const mention_suggest& other) const = default;
    };

    class get_mentions_suggests : public fortel_packet, public persons_packet
    {
    public:
        get_mentions_suggests(wim_packet_params params, QString chat_id, QString keyword);

        const std::vector<mention_suggest>& get_suggestions() const { return suggests_; }
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

        std::string_view get_method() const override { return "getRecentWriters"; }
        int32_t get_min_api_version() const override { return 71; }

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

    private:
        QString chat_id_;
        QString keyword_;
        std::vector<mention_suggest> suggests_;
        std::shared_ptr<archive::persons_map> persons_;
    };
}
