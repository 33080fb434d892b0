#include "core/wim/subscriptions/subscription.h"

#include <algorithm>
#include <typeinfo>

namespace core::wim::subscriptions
{
    using namespace std::chrono_literals;

    subscription_base::subscription_base(subscription_type type, std::chrono::seconds renew_interval, std::vector<QString> ids)
        : type_(type)
        , renew_interval_(renew_interval)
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
        : subscription_base(subscription_type::status, 3600s, std::move(contacts))
    {
    }

    user_state_subscription::user_state_subscription(std::vector<QString> contacts)
        : subscription_base(subscription_type::user_state, 300s, std::move(contacts))
    {
    }

    call_room_info_subscription::call_room_info_subscription(std::vector<QString> room_ids)
        : subscription_base(subscription_type::call_room_info, 270s, std::move(room_ids))
    {
    }

    mails_counter_subscription::mails_counter_subscription()
        : subscription_base(subscription_type::unread_emails_count, 900s)
    {
    }

    mini_apps_settings_subscription::mini_apps_settings_subscription()
        : subscription_base(subscription_type::mini_apps_settings, 300s)
    {
    }

    gp_chat_creation_subscription::gp_chat_creation_subscription()
        : subscription_base(subscription_type::gp_chat_creation, 3600s)
    {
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
