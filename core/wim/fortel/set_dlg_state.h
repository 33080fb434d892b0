#pragma once

// "setDlgState": how far the user has read or received a dialog, which kinds of messages a read
// mark leaves out, and whether the dialog's peer is a stranger.

#include <cstdint>
#include <optional>

#include <QString>

#include "core/wim/fortel/fortel_packet.h"

namespace core::wim
{
    struct set_dlg_state_params
    {
        // Kinds a read mark leaves out.
        enum exclude_kind : int64_t
        {
            exclude_call = 1,
            exclude_text = 2,
            exclude_mention = 4,
            exclude_ptt_listen = 8,
        };

        QString aimid;
        int64_t last_delivered = -1;
        int64_t last_read = -1;
        int64_t exclude = 0;
        std::optional<bool> stranger;
    };

    class set_dlg_state : public fortel_packet
    {
    public:
        set_dlg_state(wim_packet_params params, set_dlg_state_params state);

        const set_dlg_state_params& get_state_params() const { return state_; }

        std::string_view get_method() const override { return "setDlgState"; }
        int32_t get_min_api_version() const override { return 71; }
        int32_t get_priority() const override { return 2; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t on_empty_results() override { return 0; }

    private:
        set_dlg_state_params state_;
    };
}
