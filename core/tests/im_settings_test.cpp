// The GUI's local settings as the core dispatcher keeps them after the container's messages,
// with and without a session engine, the statistics messages' malformed requests, and the
// account's content cache folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/im_container.h"
#include "core/tests/im_service_fixture.h"
#include "core/core_dispatcher.h"
#include "core/core_settings.h"
#include "core/proxy/proxy_settings.h"
#include "core/wim/im.h"

using core::coll_helper;
using im_testing::alice_id;
using im_testing::on_core;

namespace
{
    class im_settings_test : public im_testing::service_engines
    {
    protected:
        // The GUI's side: a container whose current engine is `engine` (none when null).
        void attach(const std::shared_ptr<im_testing::messaging_engine>& engine)
        {
            on_core([&] {
                container_ = std::make_shared<core::im_container>(Utils::getProductDataPath(),
                                                                  [engine](const core::im_login_id&) { return engine; });
                container_->create_ims();
            });
        }

        // Handlers run on "core main"; what they change is there once this returns.
        void send(std::string_view message, int64_t seq, const std::function<void(coll_helper&)>& fill)
        {
            on_core([&] {
                coll_helper params(core::g_core->create_collection(), true);
                if (fill)
                    fill(params);
                container_->dispatch(message, seq, params);
            });
        }

        static QString locale() { return on_core([] { return core::g_core->get_core_settings()->get_locale(); }); }

        std::shared_ptr<core::im_container> container_;
    };
}

TEST_F(im_settings_test, locale_is_stored_only_while_an_engine_exists)
{
    attach(nullptr);
    const auto before = locale();
    send("set_locale", 1, [](coll_helper& p) { p.set_value_as_string("locale", "pt-BR"); });
    EXPECT_EQ(locale(), before) << "without an engine the locale is dropped";

    attach(signed_in(71, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id));
    send("set_locale", 2, [](coll_helper& p) { p.set_value_as_string("locale", "pt-BR"); });
    EXPECT_EQ(locale(), QStringLiteral("pt-BR"));
}

TEST_F(im_settings_test, messenger_state_and_avatar_size_need_no_engine)
{
    attach(nullptr);
    send("messenger_state", 1, [](coll_helper& p) { p.set_value_as_bool("enabled", true); });
    EXPECT_TRUE(on_core([] { return core::g_core->is_messenger_enabled(); }));
    send("messenger_state", 2, [](coll_helper& p) { p.set_value_as_bool("enabled", false); });
    EXPECT_FALSE(on_core([] { return core::g_core->is_messenger_enabled(); }));

    const auto size = [] { return on_core([] { return core::g_core->get_core_gui_settings().recents_avatars_size; }); };
    send("recent_avatars_size/update", 3, [](coll_helper& p) { p.set_value_as_int("size", 52); });
    EXPECT_EQ(size(), 52u);
    send("recent_avatars_size/update", 4, {});
    EXPECT_EQ(size(), 52u) << "a request without a size keeps the size";
}

TEST_F(im_settings_test, user_proxy_record_is_filled_from_the_keys)
{
    attach(nullptr);
    send("set_user_proxy_settings", 1, [](coll_helper& p) {
        p.set_value_as_int("settings_proxy_type", 5);
        p.set_value_as_string("settings_proxy_server", "127.0.0.1");
        p.set_value_as_int("settings_proxy_port", 1080);
        p.set_value_as_string("settings_proxy_username", "carol");
        p.set_value_as_string("settings_proxy_password", "secret");
        p.set_value_as_bool("settings_proxy_need_auth", true);
        p.set_value_as_int("settings_proxy_auth_type", 1);
        p.set_value_as_bool("settings_proxy_use_sys_proxy", false);
    });
    const auto current = on_core([] { return core::g_core->get_proxy_settings(); });
    EXPECT_TRUE(current.use_proxy);
    EXPECT_EQ(current.proxy_type, 5);
    EXPECT_EQ(current.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(current.port, 1080);
    EXPECT_EQ(current.username, QStringLiteral("carol"));
    EXPECT_EQ(current.password, QStringLiteral("secret"));
    EXPECT_TRUE(current.need_auth);
    EXPECT_EQ(current.auth_type, 1);
    EXPECT_FALSE(current.use_sys_proxy);

    // Type -1 switches the user's proxy off.
    send("set_user_proxy_settings", 2, [](coll_helper& p) { p.set_value_as_int("settings_proxy_type", -1); });
    EXPECT_FALSE(on_core([] { return core::g_core->get_proxy_settings(); }).use_proxy);
}

TEST_F(im_settings_test, statistics_requests_without_an_event_are_logged_with_their_sequence)
{
    attach(nullptr);
    ASSERT_TRUE(on_core([] { return core::g_core->get_statistics() != nullptr; })) << "statistics are on while signed out";
    for (const auto* message : { "stats_event", "stats_alert" })
        send(message, 4242, [](coll_helper& p) { p.set_value_as_string("params", "{\"a\":1}"); });
    EXPECT_EQ(logs_.count(QStringLiteral("incorrect event parameters for sequence [4242]")), 2);
}

TEST_F(im_settings_test, content_cache_path_is_told_and_the_folder_removed)
{
    attach(nullptr);
    send("get_content_cache_path", 1, {});
    send("remove_content_cache", 2, {});

    auto alice = signed_in(72, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    attach(alice);
    send("get_content_cache_path", 3, {});
    ASSERT_TRUE(gui_.wait_for("get_content_cache_path/result"));
    const auto answers = gui_.find_all("get_content_cache_path/result");
    ASSERT_EQ(answers.size(), 1u) << "without an engine nothing is answered";
    EXPECT_EQ(answers.front().seq, 3);
    const auto folder = coll_helper(answers.front().collection, false).get_value_as_qstring("contentCachePath");
    EXPECT_EQ(folder, on_core([&] { return alice->get_account_folder(); }) + QStringLiteral("/content.cache"));

    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/previews")));
    QFile file(folder + QStringLiteral("/previews/picture"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pixels");
    file.close();
    send("remove_content_cache", 4, {});
    ASSERT_TRUE(gui_.wait_for("content_cache_removed"));
    const auto removed = gui_.find_all("content_cache_removed");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed.front().seq, 4);
    EXPECT_EQ(coll_helper(removed.front().collection, false).get_value_as_int("last_error"), 1);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(im_settings_test, avatar_goes_to_the_engine_only_with_a_stream)
{
    attach(signed_in(73, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id));
    send("set_avatar", 1, [](coll_helper& p) { p.set_value_as_string("aimid", "alice@tessary.test"); });
    send("set_avatar", 2, [](coll_helper& p) {
        core::ibase_ptr<core::istream> stream(p->create_stream());
        const uint8_t bytes[] = { 0x89, 'P', 'N', 'G' };
        stream->write(bytes, sizeof(bytes));
        p.set_value_as_stream("avatar", stream.get());
        p.set_value_as_string("aimid", "alice@tessary.test");
    });
    // Setting an avatar is not part of this build: the engine answers the failure.
    ASSERT_TRUE(gui_.wait_for("set_avatar/result"));
    const auto answers = gui_.find_all("set_avatar/result");
    ASSERT_EQ(answers.size(), 1u) << "a request without a stream is dropped";
    EXPECT_EQ(answers.front().seq, 2);
    EXPECT_NE(coll_helper(answers.front().collection, false).get_value_as_int("error"), 0);
}
