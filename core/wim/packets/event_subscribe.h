#pragma once

// "eventSubscribe": asks the server to push the updates of the given subscriptions through the
// account's event stream for a while. Subscriptions of one kind travel as one entry whose id list
// is theirs one after another.

#include <map>
#include <memory>
#include <vector>

#include <QString>

#include "core/wim/fortel/fortel_packet.h"
#include "core/wim/subscriptions/subscription.h"

namespace core::wim
{
    class event_subscribe : public fortel_packet
    {
    public:
        using subscription_ptr = std::shared_ptr<subscriptions::subscription_base>;

        event_subscribe(wim_packet_params params, const std::vector<subscription_ptr>& subscriptions);

        std::string_view get_method() const override { return "eventSubscribe"; }
        int32_t get_min_api_version() const override { return 71; }
        bool is_resendable() const override { return true; }
        int32_t build_request(const std::shared_ptr<http_request_simple>& request) override;
        int32_t on_empty_results() override { return 0; }

        // Every subscription carried becomes active; after a failure those still requested are
        // wanted again.
        void mark_all_active();
        void reset_requested();
        // The wire names of the kinds carried, joined by ", ".
        QString types_text() const;

    private:
        std::map<subscriptions::subscription_type, std::vector<subscription_ptr>> groups_;
    };
}
