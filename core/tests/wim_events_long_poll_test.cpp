// Server events over the real long poll of the local messenger service: a new session's
// greeting and pushed events become event objects and reach the session engine in reply order.

#include <QJsonArray>
#include <QJsonObject>

#include "core/tests/wim_request_support.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/events/fetch_event_chat_heads.h"
#include "core/wim/events/fetch_event_contacts.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/events/fetch_event_small.h"
#include "core/wim/im.h"
#include "core/wim/packets/fetch.h"

using namespace core::wim;

namespace
{
    class wim_events_long_poll_test : public wim_testing::service_fixture
    {
    };

    // Notes which handler each event reached, in order, and lets the next one go.
    class recording_engine : public im
    {
    public:
        recording_engine()
            : im(core::im_login_id{ 1, QStringLiteral("bob@tessary.test") })
        {
        }

        void on_event_dlg_state(fetch_event_dlg_state* event, std::shared_ptr<core::auto_callback> on_complete) override
        {
            reached.push_back("histDlgState " + event->get_aimid());
            on_complete->callback(0);
        }
        void on_event_chat_heads(fetch_event_chat_heads* event, std::shared_ptr<core::auto_callback> on_complete) override
        {
            reached.push_back("chatHeadsUpdate " + event->get_heads()->chat.toStdString());
            on_complete->callback(0);
        }
        void on_event_my_info(fetch_event_my_info* event, std::shared_ptr<core::auto_callback> on_complete) override
        {
            reached.push_back("myInfo " + event->get_info()->get_aimid().toStdString());
            on_complete->callback(0);
        }
        void on_event_buddies_list(fetch_event_buddy_list*, std::shared_ptr<core::auto_callback> on_complete) override
        {
            reached.push_back("buddylist");
            on_complete->callback(0);
        }
        void on_event_poll_update(fetch_event_poll_update* event, std::shared_ptr<core::auto_callback> on_complete) override
        {
            reached.push_back("pollUpdate " + event->get_poll().id);
            on_complete->callback(0);
        }

        std::vector<std::string> reached;
    };

    std::vector<std::string> dispatch(const std::shared_ptr<fetch>& request)
    {
        auto engine = std::make_shared<recording_engine>();
        int32_t completed = -100;
        wim_testing::run_on_core([&] { engine->dispatch_events(request->get_events(), [&](int32_t code) { completed = code; }); });
        EXPECT_EQ(completed, 0);
        return engine->reached;
    }
}

TEST_F(wim_events_long_poll_test, greeting_and_pushed_events_reach_the_engine_in_order)
{
    const auto account = wim_testing::sign_in(QStringLiteral("bob"), QStringLiteral("bob-demo"));
    fetch_parameters where;
    where.fetch_url = account.fetch_url;

    auto greeting = std::make_shared<fetch>(account.params, where, 1, false, fetch::wait_function{});
    ASSERT_EQ(greeting->execute(), 0);
    ASSERT_GT(greeting->get_events_count(), 0);
    // The greeting: the own profile, the contact list, then one dialog state per dialog.
    const auto greeted = dispatch(greeting);
    ASSERT_GE(greeted.size(), 2u);
    EXPECT_EQ(greeted[0], "myInfo bob@tessary.test");
    EXPECT_EQ(greeted[1], "buddylist");
    std::vector<std::string> dialogs;
    for (size_t i = 2; i < greeted.size(); ++i)
    {
        EXPECT_EQ(greeted[i].rfind("histDlgState ", 0), 0u) << greeted[i];
        dialogs.push_back(greeted[i]);
    }
    EXPECT_FALSE(dialogs.empty()) << "the demo account has dialogs with messages";

    service_->push_event(account.params.aimid, QStringLiteral("pollUpdate"), QJsonObject{ { "id", "P7" }, { "answers", QJsonArray{} } });
    service_->push_event(account.params.aimid, QStringLiteral("typing"), QJsonObject{ { "aimId", "alice@tessary.test" } });
    service_->push_event(account.params.aimid, QStringLiteral("chatHeadsUpdate"),
                         QJsonObject{ { "sn", "crew@chat.sendrik" },
                                      { "positions", QJsonArray{ QJsonObject{ { "msgId", 5 }, { "heads", QJsonArray{ QJsonObject{ { "sn", "alice@tessary.test" } } } } } } } });
    where.fetch_url = greeting->get_next_fetch_url();
    auto pushed = std::make_shared<fetch>(account.params, where, 5000, false, fetch::wait_function{});
    ASSERT_EQ(pushed->execute(), 0);
    EXPECT_EQ(pushed->get_events_count(), 3);
    EXPECT_EQ(dispatch(pushed), (std::vector<std::string>{ "pollUpdate P7", "chatHeadsUpdate crew@chat.sendrik" }));
}
