#pragma once

// The server-side subscriptions a session wants, and the account's list of them. A subscription
// is wanted (0), carried by a request in flight (1) or active on the server (2); an active one is
// requested again once its renewal interval has passed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <QString>

#include "core/wim/subscriptions/subscription_type.h"

namespace core::wim::subscriptions
{
    class subscription_base
    {
    public:
        enum class state : int32_t
        {
            wanted = 0,
            requested = 1,
            active = 2,
        };
        using clock = std::chrono::steady_clock;

        explicit subscription_base(subscription_type type, std::vector<QString> ids = {});
        virtual ~subscription_base() = default;

        subscription_type get_type() const { return type_; }
        const std::vector<QString>& get_ids() const { return ids_; }
        state get_state() const { return state_; }
        clock::time_point get_active_since() const { return active_since_; }
        // How long the server keeps it; read again on every call, so a changed remote setting
        // takes effect at the next pass.
        virtual std::chrono::nanoseconds renew_interval() const = 0;

        void mark_active();
        void mark_requested() { state_ = state::requested; }
        void reset();

        // Same kind, same class and the same ids in the same order.
        bool equals(const subscription_base& other) const;

        // The key of the request's "data" object under which the kind's ids go; empty for a
        // kind without ids.
        virtual std::string_view data_key() const { return {}; }

    private:
        subscription_type type_;
        std::vector<QString> ids_;
        state state_ = state::wanted;
        clock::time_point active_since_ = clock::time_point::min();
    };

    // The kinds the GUI subscribes to and unsubscribes from by name; each renews on the interval
    // of its remote setting.
    class status_subscription : public subscription_base
    {
    public:
        explicit status_subscription(std::vector<QString> contacts);
        std::string_view data_key() const override { return "contacts"; }
        std::chrono::nanoseconds renew_interval() const override;
    };

    class user_state_subscription : public subscription_base
    {
    public:
        explicit user_state_subscription(std::vector<QString> contacts);
        std::string_view data_key() const override { return "contacts"; }
        std::chrono::nanoseconds renew_interval() const override;
    };

    class call_room_info_subscription : public subscription_base
    {
    public:
        explicit call_room_info_subscription(std::vector<QString> room_ids);
        std::string_view data_key() const override { return "roomIds"; }
        std::chrono::nanoseconds renew_interval() const override;
    };

    class mails_counter_subscription : public subscription_base
    {
    public:
        mails_counter_subscription();
        std::chrono::nanoseconds renew_interval() const override;
    };

    class mini_apps_settings_subscription : public subscription_base
    {
    public:
        mini_apps_settings_subscription();
        std::chrono::nanoseconds renew_interval() const override;
    };

    class gp_chat_creation_subscription : public subscription_base
    {
    public:
        gp_chat_creation_subscription();
        std::chrono::nanoseconds renew_interval() const override;
    };

    // The account's subscriptions in the order they were added. Used on "core main" only.
    class manager
    {
    public:
        using subscription_ptr = std::shared_ptr<subscription_base>;

        // An equal listed subscription is asked for again instead of listing a second one.
        void add(const subscription_ptr& subscription);
        // The wanted ones and the active ones whose interval has passed, now marked requested.
        std::vector<subscription_ptr> take_due();
        bool has_any() const { return !subscriptions_.empty(); }
        // Takes out the first equal subscription.
        void remove(const subscription_ptr& subscription);
        const std::vector<subscription_ptr>& get_subscriptions() const { return subscriptions_; }

    private:
        std::vector<subscription_ptr> subscriptions_;
    };
}
