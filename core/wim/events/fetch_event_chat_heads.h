#pragma once

#include "core/wim/chat_heads.h"
#include "core/wim/events/fetch_event.h"
#include "core/wim/persons_packet.h"

namespace core::wim
{
    // "chatHeadsUpdate": the members' heads of one chat; the record outlives the event in the
    // session engine.
    class fetch_event_chat_heads : public fetch_event, public persons_packet
    {
    public:
        fetch_event_chat_heads();

        // 15 without "sn"; malformed positions are skipped.
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return heads_->persons; }

        const std::shared_ptr<chat_heads>& get_heads() const { return heads_; }

    private:
        std::shared_ptr<chat_heads> heads_;
    };
}
