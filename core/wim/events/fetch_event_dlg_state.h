#pragma once

#include <memory>
#include <string>

#include "core/archive/dlg_state.h"
#include "core/wim/events/fetch_event.h"
#include "core/wim/history_reply.h"
#include "core/wim/persons_packet.h"

namespace core::wim
{
    // "histDlgState": the server's view of one dialog, with its newest messages ("tail"), the
    // first messages of a new dialog ("intro") and the people who appear in them.
    class fetch_event_dlg_state : public fetch_event, public persons_packet
    {
    public:
        fetch_event_dlg_state();

        // 0, or 15 without "sn" or "lastMsgId" or with a message list that is not an array.
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

        const std::string& get_aimid() const { return aimid_; }
        const archive::dlg_state& get_dlg_state() const { return state_; }
        const std::shared_ptr<history_messages>& get_tail_messages() const { return tail_messages_; }
        const std::shared_ptr<history_messages>& get_intro_messages() const { return intro_messages_; }

    private:
        std::string aimid_;
        archive::dlg_state state_;
        std::shared_ptr<history_messages> tail_messages_;
        std::shared_ptr<history_messages> intro_messages_;
        std::shared_ptr<archive::persons_map> persons_;
    };
}
