#pragma once

#include <QString>

#include "core/archive/history_message.h"
#include "core/wim/events/fetch_event.h"
#include "core/wim/persons_packet.h"

namespace core::wim
{
    // "mentionMeMessage": a message in some chat mentions the user.
    class fetch_event_mention_me : public fetch_event, public persons_packet
    {
    public:
        fetch_event_mention_me();

        // 15 without "sn", without an object "message" or when the message cannot be read.
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

        const QString& get_contact() const { return contact_; }
        const archive::history_message_sptr& get_message() const { return message_; }
        bool has_parent_topic() const { return has_parent_topic_; }

    private:
        QString contact_;
        archive::history_message_sptr message_;
        std::shared_ptr<archive::persons_map> persons_;
        bool has_parent_topic_ = false;
    };
}
