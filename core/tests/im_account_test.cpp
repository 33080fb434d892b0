// The session engine's small account operations against the local messenger service: the
// user agreement reported once a session exists (and again by the next engine after a failed
// report), the time zone, the own info for the GUI and the local passcode switch.

#include <QDateTime>
#include <QFile>

#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"
#include "core/wim/my_info.h"
#include "core/wim/packets/end_session.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::make_engine;
using im_testing::on_core;
using im_testing::password_login;

namespace
{
    class account_engine : public im_testing::open_engine
    {
    public:
        using open_engine::open_engine;
        using im::is_agreement_pending;
        using im::is_agreement_reported;
        using im::post_my_info;
        using im::send_timezone;
        using im::get_async_tasks;
    };

    class im_account_test : public im_testing::engines_fixture<account_engine>
    {
    protected:
        std::shared_ptr<account_engine> engine()
        {
            engines_.push_back(make_engine<account_engine>());
            return engines_.back();
        }

        void sign_in(const std::shared_ptr<account_engine>& e, const QString& login, const QString& password, bool save = true)
        {
            gui_.clear();
            on_core([&] { e->login(1, password_login(login, password, save)); });
            ASSERT_TRUE(gui_.wait_for("im/created"));
        }
    };
}

TEST_F(im_account_test, an_agreement_accepted_before_the_session_is_reported_once_it_exists)
{
    auto e = engine();
    on_core([&] { e->accept_gdpr_agreement(41); });
    EXPECT_EQ(on_core([] { return core::g_core->get_user_agreement_state(); }), 1u);
    // Nothing can be reported without a session: the engine waits for one.
    EXPECT_TRUE(gui_.find("user_accept_gdpr_result").name.empty());

    sign_in(e, QStringLiteral("alice"), QStringLiteral("alice-demo"));
    ASSERT_TRUE(gui_.wait_for("user_accept_gdpr_result"));
    EXPECT_EQ(gui_.find("user_accept_gdpr_result").seq, 41);
    EXPECT_TRUE(service_->account_values(QStringLiteral("alice@tessary.test")).value(QStringLiteral("gdpr_pp")).toBool());
    EXPECT_EQ(on_core([] { return core::g_core->get_user_agreement_state(); }), 0u);
    EXPECT_TRUE(on_core([&] { return e->is_agreement_reported(); }));
    EXPECT_FALSE(on_core([&] { return e->is_agreement_pending(); }));
}

TEST_F(im_account_test, a_report_that_failed_before_is_made_by_the_next_engine)
{
    on_core([] {
        core::g_core->set_user_has_agreed(true);
        core::g_core->set_user_agreement_state(2);
    });
    auto e = engine();
    EXPECT_TRUE(on_core([&] { return e->is_agreement_pending(); }));

    // The first successful poll resumes what is pending, the agreement among it.
    sign_in(e, QStringLiteral("bob"), QStringLiteral("bob-demo"));
    ASSERT_TRUE(wait_until([&] { return service_->account_values(QStringLiteral("bob@tessary.test")).contains(QStringLiteral("gdpr_pp")); }));
    ASSERT_TRUE(wait_until([] { return on_core([] { return core::g_core->get_user_agreement_state(); }) == 0u; }));
    EXPECT_FALSE(on_core([&] { return e->is_agreement_pending(); }));
    // Nobody asked with a sequence number: nothing to answer.
    EXPECT_TRUE(gui_.find("user_accept_gdpr_result").name.empty());
}

TEST_F(im_account_test, the_time_zone_goes_to_the_service_less_the_session_offset)
{
    auto e = engine();
    sign_in(e, QStringLiteral("alice"), QStringLiteral("alice-demo"));
    std::promise<int32_t> result;
    const int64_t time_offset = on_core([&] {
        e->send_timezone()->on_result_ = [&result](int32_t error) { result.set_value(error); };
        return e->get_auth_parameters().time_offset;
    });
    auto done = result.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);
    const int64_t expected = QDateTime::currentDateTime().offsetFromUtc() - time_offset;
    EXPECT_EQ(service_->account_values(QStringLiteral("alice@tessary.test")).value(QStringLiteral("TimeZoneOffset")).toInteger(), expected);
}

TEST_F(im_account_test, own_info_tells_whether_the_agreement_is_still_being_reported)
{
    auto e = engine();
    for (const auto& [agreed, state, still_sending] : { std::tuple(true, 1, true), std::tuple(true, 0, false), std::tuple(false, 2, false) })
    {
        gui_.clear();
        on_core([&, agreed = agreed, state = state] {
            core::g_core->set_user_has_agreed(agreed);
            core::g_core->set_user_agreement_state(state);
            e->post_my_info();
        });
        ASSERT_TRUE(gui_.wait_for("my_info"));
        EXPECT_EQ(coll_helper(gui_.find("my_info").collection, false).get_value_as_bool("gdpr_agreed_but_still_sending"), still_sending)
            << agreed << " " << state;
    }
}

TEST_F(im_account_test, switching_the_passcode_off_writes_only_a_record_to_keep)
{
    auto e = engine();
    sign_in(e, QStringLiteral("bob"), QStringLiteral("bob-demo"), false);
    const QString record = on_core([&] { return e->get_account_folder() + QStringLiteral("/key/value.au"); });
    on_core([&] {
        core::g_core->set_local_pin_enabled(true);
        e->disable_local_pin();
    });
    EXPECT_FALSE(on_core([] { return core::g_core->is_local_pin_enabled(); }));
    // A write would go through the engine's task executer; an empty task after it shows that
    // everything queued before has run.
    std::promise<void> flushed;
    on_core([&] { e->get_async_tasks().run_async_function([] { return 0; })->on_result_ = [&flushed](int32_t) { flushed.set_value(); }; });
    ASSERT_EQ(flushed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(im_account_test, the_service_hears_when_the_user_becomes_active_and_idle)
{
    auto e = engine();
    sign_in(e, QStringLiteral("alice"), QStringLiteral("alice-demo"));
    const auto presence = [&] { return service_->account_values(QStringLiteral("alice@tessary.test")).value(QStringLiteral("presence")).toString(); };
    on_core([&] {
        e->on_ui_activity(QDateTime::currentSecsSinceEpoch());
        e->check_user_activity();
    });
    ASSERT_TRUE(wait_until([&] { return presence() == QStringLiteral("online"); }));

    // Activity older than five seconds: idle, as the engine's own activity timer finds while
    // the poll is held.
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    on_core([&] { e->on_ui_activity(QDateTime::currentSecsSinceEpoch() - 6); });
    ASSERT_TRUE(wait_until([&] { return presence() == QStringLiteral("offline"); }, std::chrono::seconds(15)));
}

TEST(im_end_session_status, only_a_server_error_is_worth_repeating)
{
    // 500 is retried by the engine; everything else lets the sign-out go on.
    const std::pair<int32_t, int32_t> cases[] = { { 200, 0 }, { 500, wpie_server_error }, { 503, wpie_http_error }, { 404, wpie_client_http_error },
                                                  { 401, wpie_client_http_error }, { 302, wpie_http_error } };
    for (const auto& [http, code] : cases)
        EXPECT_EQ(end_session::map_status(http), code) << http;
}
