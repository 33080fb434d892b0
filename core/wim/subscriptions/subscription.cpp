#include "core/wim/subscriptions/subscription.h"

#include <algorithm>
#include <typeinfo>

#include "libkappel/src/kappel.h"

namespace core::wim::subscriptions
{
    subscription_base::subscription_base(subscription_type type, std::vector<QString> ids)
        : type_(type)
        , ids_(std::move(ids))
    {
    }

    void subscription_base::mark_active()
    {
        state_ = state::active;
        active_since_ = clock::now();
    }

    void subscription_base::reset()
    {
        state_ = state::wanted;
        active_since_ = clock::time_point::min();
    }

    bool subscription_base::equals(const subscription_base& other) const
    {
        return type_ == other.type_ && typeid(*this) == typeid(other) && ids_ == other.ids_;
    }

    status_subscription::status_subscription(std::vector<QString> contacts)
        : subscription_base(subscription_type::status, std::move(contacts))
    {
    }

    user_state_subscription::user_state_subscription(std::vector<QString> contacts)
        : subscription_base(subscription_type::user_state, std::move(contacts))
    {
    }

    call_room_info_subscription::call_room_info_subscription(std::vector<QString> room_ids)
        : subscription_base(subscription_type::call_room_info, std::move(room_ids))
    {
    }

    mails_counter_subscription::mails_counter_subscription()
        : subscription_base(subscription_type::unread_emails_count)
    {
    }

    mini_apps_settings_subscription::mini_apps_settings_subscription()
        : subscription_base(subscription_type::mini_apps_settings)
    {
    }

    gp_chat_creation_subscription::gp_chat_creation_subscription()
        : subscription_base(subscription_type::gp_chat_creation)
    {
    }

    namespace
    {
        std::chrono::nanoseconds seconds_int(const char* key, int fallback) { return std::chrono::seconds(kappellib::get_int(key, fallback)); }
        std::chrono::nanoseconds seconds_int64(const char* key, int64_t fallback)
        {
            return std::chrono::seconds(kappellib::get_int64(key, fallback));
        }
    }

    std::chrono::nanoseconds status_subscription::renew_interval() const { return seconds_int("subscr_renew_interval_status", 3600); }
    std::chrono::nanoseconds user_state_subscription::renew_interval() const { return seconds_int("subscr_renew_interval_user_state", 300); }
    std::chrono::nanoseconds call_room_info_subscription::renew_interval() const
    {
        return seconds_int64("subscr_renew_interval_call_room_info", 270);
    }
    std::chrono::nanoseconds mails_counter_subscription::renew_interval() const
    {
        return seconds_int64("subscr_renew_interval_mails_counter", 900);
    }
    std::chrono::nanoseconds mini_apps_settings_subscription::renew_interval() const
    {
        return seconds_int64("subscr_renew_interval_mini_apps_settings", 300);
    }
    std::chrono::nanoseconds gp_chat_creation_subscription::renew_interval() const
    {
        return seconds_int64("subscr_renew_interval_gp_chat_creation", 3600);
    }

    void manager::add(const subscription_ptr& subscription)
    {
        if (!subscription)
            return;
        const auto listed = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                         [&](const subscription_ptr& s) { return s->equals(*subscription); });
        if (listed != subscriptions_.end())
            (*listed)->reset();
        else
            subscriptions_.push_back(subscription);
    }

    std::vector<manager::subscription_ptr> manager::take_due()
    {
        const auto now = subscription_base::clock::now();
        std::vector<subscription_ptr> due;
        for (const auto& s : subscriptions_)
        {
            const bool wanted = s->get_state() == subscription_base::state::wanted;
            const bool expired = s->get_state() == subscription_base::state::active && now - s->get_active_since() >= s->renew_interval();
            if (wanted || expired)
            {
                s->mark_requested();
                due.push_back(s);
            }
        }
        return due;
    }

    void manager::remove(const subscription_ptr& subscription)
    {
        if (!subscription)
            return;
        const auto listed = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                         [&](const subscription_ptr& s) { return s->equals(*subscription); });
        if (listed != subscriptions_.end())
            subscriptions_.erase(listed);
    }
}
