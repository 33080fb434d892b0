// The account's subscription list: one entry per equal subscription, the due ones handed out
// once, renewal after the interval, and removal of an equal one.

#include <gtest/gtest.h>

#include "core/tests/configuration_support.h"
#include "core/wim/subscriptions/subscription.h"

using namespace core::wim::subscriptions;

namespace
{
    std::shared_ptr<subscription_base> status(const char* contact)
    {
        return std::make_shared<status_subscription>(std::vector<QString>{ QString::fromUtf8(contact) });
    }

    // A kind whose renewal is due at once, for the renewal path.
    class instant_subscription : public subscription_base
    {
    public:
        instant_subscription()
            : subscription_base(subscription_type::unread_tasks_count)
        {
        }

        std::chrono::nanoseconds renew_interval() const override { return std::chrono::nanoseconds(0); }
    };
}

TEST(wim_subscriptions, equal_subscriptions_are_listed_once_and_asked_for_again)
{
    manager list;
    list.add(nullptr);
    EXPECT_FALSE(list.has_any());
    list.add(status("a"));
    list.add(status("b"));
    list.add(std::make_shared<user_state_subscription>(std::vector<QString>{ QStringLiteral("a") }));
    ASSERT_EQ(list.get_subscriptions().size(), 3u);

    // Handed out once; a second call finds nothing due.
    EXPECT_EQ(list.take_due().size(), 3u);
    EXPECT_TRUE(list.take_due().empty());

    // An active one added again is reset and due again; the list keeps its one entry.
    list.get_subscriptions()[0]->mark_active();
    list.add(status("a"));
    EXPECT_EQ(list.get_subscriptions().size(), 3u);
    const auto due = list.take_due();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0]->get_ids(), std::vector<QString>{ QStringLiteral("a") });
    EXPECT_EQ(due[0]->get_type(), subscription_type::status);
}

TEST(wim_subscriptions, removal_takes_the_equal_one_and_renewal_follows_the_interval)
{
    manager list;
    list.add(status("a"));
    list.add(status("b"));
    list.remove(status("c"));
    list.remove(std::make_shared<user_state_subscription>(std::vector<QString>{ QStringLiteral("a") }));
    EXPECT_EQ(list.get_subscriptions().size(), 2u);
    list.remove(status("a"));
    ASSERT_EQ(list.get_subscriptions().size(), 1u);
    EXPECT_EQ(list.get_subscriptions()[0]->get_ids(), std::vector<QString>{ QStringLiteral("b") });

    // An active subscription is due only once its interval has passed.
    list.take_due();
    list.get_subscriptions()[0]->mark_active();
    EXPECT_TRUE(list.take_due().empty());
    auto instant = std::make_shared<instant_subscription>();
    list.add(instant);
    list.take_due();
    instant->mark_active();
    const auto due = list.take_due();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0], instant);
    EXPECT_EQ(instant->get_state(), subscription_base::state::requested);
}

TEST(wim_subscriptions, a_changed_remote_interval_counts_at_the_next_pass)
{
    transport_testing::configuration_scope scope;
    manager list;
    auto subscription = status("a");
    list.add(subscription);
    list.take_due();
    subscription->mark_active();
    EXPECT_EQ(subscription->renew_interval(), std::chrono::hours(1));
    EXPECT_TRUE(list.take_due().empty());

    transport_testing::set_remote_config(R"({"subscr_renew_interval_status":0})");
    EXPECT_EQ(list.take_due().size(), 1u);
}
