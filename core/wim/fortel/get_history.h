#pragma once

// "getHistory": one page of a dialog's history together with the dialog's state, its patches
// and the persons the page names.

#include <cstdint>
#include <memory>
#include <string>

#include "core/archive/dlg_state.h"
#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/history_reply.h"
#include "core/wim/persons_packet.h"

namespace core::wim
{
    struct get_history_params
    {
        std::string aimid;
        // Lower bound of the page; sent only when above 0.
        int64_t till_msg_id = -1;
        // Where the page starts; -1 from the newest end.
        int64_t from_msg_id = -1;
        // Handed back to the completion.
        int64_t seq = 0;
        // Page size and direction: negative towards older messages.
        int32_t count = 0;
        std::string patch_version;
        bool init = false;
        bool updated = false;
        bool search = false;
        bool patched = false;
    };

    class get_history : public fortel_packet, public persons_packet
    {
    public:
        get_history(wim_packet_params params, get_history_params history_params, QString language);

        const get_history_params& get_hist_params() const { return hist_params_; }
        int64_t get_older_msgid() const { return older_msgid_; }
        // The page in reading order, followed by the records made from patches.
        const std::shared_ptr<history_messages>& get_messages() const { return messages_; }
        const std::shared_ptr<archive::dlg_state>& get_dlg_state() const { return dlg_state_; }
        const modification_list& get_patches() const { return patches_; }
        const std::shared_ptr<archive::persons_map>& get_persons() const override { return persons_; }

        std::string_view get_method() const override { return "getHistory"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 2; }

        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t read_results(const rapidjson::Value& results) override;

    private:
        get_history_params hist_params_;
        QString language_;
        int64_t older_msgid_ = -1;
        std::shared_ptr<history_messages> messages_;
        std::shared_ptr<archive::dlg_state> dlg_state_;
        modification_list patches_;
        std::shared_ptr<archive::persons_map> persons_;
    };
}
