// Last-seen states, privacy groups, nickname checks and common chats, asked for by the GUI's
// messages through the container and answered by the local messenger service; the own status
// kept before the service hears of it.

#include "core/im_container.h"
#include "core/tests/im_service_fixture.h"
#include "core/configuration/features.h"
#include "core/tools/time_seconds.h"
#include "core/wim/my_info.h"

using namespace core::wim;
using core::coll_helper;
using core::testing::wait_until;
using im_testing::alice_id;
using im_testing::bob_id;
using im_testing::on_core;
using im_testing::messaging_engine;

namespace
{
    const QString team_chat = QStringLiteral("tessary-team@chat.sendrik");

    class im_profile_test : public im_testing::service_engines
    {
    protected:
        // The GUI's side: a container whose current engine is `engine`.
        void attach(const std::shared_ptr<im_testing::messaging_engine>& engine)
        {
            on_core([&] {
                container_ = std::make_shared<core::im_container>(Utils::getProductDataPath(),
                                                                  [engine](const core::im_login_id&) { return engine; });
                container_->create_ims();
            });
        }

        coll_helper ask(std::string_view message, int64_t seq, const std::function<void(coll_helper&)>& fill, std::string_view answer)
        {
            on_core([&] {
                coll_helper params(core::g_core->create_collection(), true);
                if (fill)
                    fill(params);
                container_->dispatch(message, seq, params);
            });
            EXPECT_TRUE(wait_until([&] { return result(answer, seq).has_value(); })) << answer << " " << seq;
            return result(answer, seq).value_or(coll_helper(nullptr, false));
        }

        std::optional<coll_helper> result(std::string_view name, int64_t seq)
        {
            for (const auto& posted : gui_.find_all(name))
                if (posted.seq == seq)
                    return coll_helper(posted.collection, false);
            return std::nullopt;
        }

        static void set_list(coll_helper& params, std::string_view name, const QStringList& values)
        {
            core::ibase_ptr<core::iarray> array(params->create_array());
            for (const auto& v : values)
            {
                core::ibase_ptr<core::ivalue> value(params->create_value());
                const auto utf8 = v.toUtf8();
                value->set_as_string(utf8.constData(), static_cast<int32_t>(utf8.size()));
                array->push_back(value.get());
            }
            params.set_value_as_array(name, array.get());
        }

        template <typename F>
        static void for_each(const coll_helper& coll, std::string_view name, F&& f)
        {
            const auto* array = coll.get_value_as_array(name);
            for (int32_t i = 0; array && i < array->size(); ++i)
                f(coll_helper(array->get_at(i)->get_as_collection(), false));
        }

        // "id=online", "id=absent", "id=seen" per entry of "get_user_last_seen/result".
        static QStringList last_seen_of(const coll_helper& coll)
        {
            QStringList out;
            for_each(coll, "ids", [&](const coll_helper& entry) {
                coll_helper seen(entry.get_value_as_collection("lastseen"), false);
                QString text = seen.get_value_as_qstring("state");
                if (text.isEmpty() && seen.is_value_exist("time"))
                    text = seen.get_value_as_int64("time") == 0 ? QStringLiteral("online") : QStringLiteral("seen");
                out << entry.get_value_as_qstring("aimid") + QLatin1Char('=') + text;
            });
            return out;
        }

        // "group=allowTo" per listed privacy group.
        static QStringList privacy_of(const coll_helper& coll)
        {
            QStringList out;
            for_each(coll, "privacy_groups", [&](const coll_helper& group) {
                out << group.get_value_as_qstring("name") + QLatin1Char('=') + QString::number(group.get_value_as_int("allowTo"));
            });
            return out;
        }

        std::shared_ptr<core::im_container> container_;
    };
}

TEST_F(im_profile_test, last_seen_of_a_batch_follows_who_is_signed_in)
{
    auto alice = signed_in(61, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    attach(alice);
    const auto batch = [&](coll_helper& p) { set_list(p, "contacts", { bob_id, QStringLiteral("nobody@tessary.test"), alice_id, bob_id }); };

    // Ordered by id, one entry per known id; Bob never signed in.
    auto first = ask("get_user_last_seen", 1, batch, "get_user_last_seen/result");
    EXPECT_EQ(first.get_value_as_int("error"), 0);
    EXPECT_EQ(last_seen_of(first), (QStringList{ alice_id + QStringLiteral("=online"), bob_id + QStringLiteral("=absent") }));

    auto bob = signed_in(62, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    EXPECT_EQ(last_seen_of(ask("get_user_last_seen", 2, batch, "get_user_last_seen/result")),
              (QStringList{ alice_id + QStringLiteral("=online"), bob_id + QStringLiteral("=online") }));
}

TEST_F(im_profile_test, privacy_groups_round_trip)
{
    auto alice = signed_in(63, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    attach(alice);
    const bool sms = on_core([] { return core::is_sms_notify_setting_shown(); });
    const auto expected = [sms](const QString& calls) {
        QStringList groups{ QStringLiteral("lastseen=1"), QStringLiteral("calls=") + calls, QStringLiteral("groups=1") };
        if (sms)
            groups << QStringLiteral("smsNotify=1");
        return groups;
    };

    auto before = ask("privacy_settings/get", 1, {}, "privacy_settings/get/result");
    EXPECT_FALSE(before.is_value_exist("error")) << "a successful read carries no error";
    EXPECT_EQ(privacy_of(before), expected(QStringLiteral("1")));

    auto set = ask("privacy_settings/set", 2, [](coll_helper& p) {
        p.set_value_as_string("group", "calls");
        p.set_value_as_int("value", 3);
    }, "privacy_settings/set/result");
    EXPECT_EQ(set.get_value_as_int("error"), 0);
    EXPECT_EQ(privacy_of(ask("privacy_settings/get", 3, {}, "privacy_settings/get/result")), expected(QStringLiteral("3")));

    // A group the client does not know sends an empty change: accepted, nothing moves.
    auto unknown = ask("privacy_settings/set", 4, [](coll_helper& p) {
        p.set_value_as_string("group", "photos");
        p.set_value_as_int("value", 2);
    }, "privacy_settings/set/result");
    EXPECT_EQ(unknown.get_value_as_int("error"), 0);
    EXPECT_EQ(privacy_of(ask("privacy_settings/get", 5, {}, "privacy_settings/get/result")), expected(QStringLiteral("3")));
}

TEST_F(im_profile_test, nickname_checks_map_the_service_refusals)
{
    auto alice = signed_in(64, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    attach(alice);
    struct
    {
        const char* message;
        const char* nick;
        bool set;
        int32_t error;  // as the GUI reads it
    } cases[] = {
        { "nickname/check", "bob", false, 3 },                // taken by another account
        { "nickname/check", "x!", false, 2 },                 // malformed
        { "nickname/check", "alice", false, 0 },              // the own nick
        { "nickname/check", "alice.archer", true, 0 },        // set
        { "group_nickname/check", "tessary-team", false, 3 },  // a chat has it
        { "group_nickname/check", "fresh-group", false, 0 },
        { "group_nickname/check", "?", false, 2 },
    };
    int64_t seq = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nick);
        const bool group = std::string_view(c.message) == "group_nickname/check";
        auto answer = ask(c.message, seq++, [&](coll_helper& p) {
            p.set_value_as_string("nick", c.nick);
            p.set_value_as_bool("set_nick", c.set);
        }, group ? "group_nickname/check/set/result" : "nickname/check/set/result");
        EXPECT_EQ(answer.get_value_as_int("error"), c.error);
    }

    // The nick Alice set is now taken for Bob.
    auto bob = signed_in(65, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    attach(bob);
    EXPECT_EQ(ask("nickname/check", 30, [](coll_helper& p) { p.set_value_as_string("nick", "alice.archer"); },
                  "nickname/check/set/result").get_value_as_int("error"), 3);
}

TEST_F(im_profile_test, common_chats_with_a_contact)
{
    auto alice = signed_in(66, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    attach(alice);
    auto with_bob = ask("common_chats/get", 1, [](coll_helper& p) { p.set_value_as_qstring("contact", bob_id); }, "common_chats/get/result");
    EXPECT_EQ(with_bob.get_value_as_int("error"), 0);
    QStringList chats;
    for_each(with_bob, "chats", [&](const coll_helper& chat) {
        chats << QStringLiteral("%1|%2|%3").arg(chat.get_value_as_qstring("aimid"), chat.get_value_as_qstring("friendly"))
                     .arg(chat.get_value_as_int("membersCount"));
    });
    EXPECT_EQ(chats, QStringList{ team_chat + QStringLiteral("|Tessary team|2") });

    auto with_stranger = ask("common_chats/get", 2, [](coll_helper& p) { p.set_value_as_string("contact", "nobody@tessary.test"); },
                             "common_chats/get/result");
    EXPECT_EQ(with_stranger.get_value_as_int("error"), 0);
    ASSERT_NE(with_stranger.get_value_as_array("chats"), nullptr);
    EXPECT_EQ(with_stranger.get_value_as_array("chats")->size(), 0);
}

TEST_F(im_profile_test, own_status_is_kept_at_once_and_marked_as_sending)
{
    auto alice = signed_in(67, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    attach(alice);
    struct
    {
        int64_t duration;
        std::optional<int64_t> length;  // end minus start, seconds
    } cases[] = { { 3600, 3600 }, { 0, std::nullopt } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.duration);
        const auto status = on_core([&] {
            coll_helper params(core::g_core->create_collection(), true);
            params.set_value_as_string("status", "busy");
            params.set_value_as_string("description", "in a meeting");
            params.set_value_as_int64("duration", c.duration);
            container_->dispatch("status/set", 1, params);
            return alice->get_my_info_cache().get_status();
        });
        EXPECT_EQ(status.get_status(), QStringLiteral("busy"));
        EXPECT_EQ(status.get_description(), QStringLiteral("in a meeting"));
        EXPECT_TRUE(status.is_sending()) << "the service has not taken it";
        EXPECT_LE(std::abs(core::tools::seconds_of(status.get_start_time()) - QDateTime::currentSecsSinceEpoch()), 5);
        if (c.length)
            EXPECT_EQ(core::tools::seconds_of(*status.get_end_time()) - core::tools::seconds_of(status.get_start_time()), *c.length);
        else
            EXPECT_FALSE(status.get_end_time().has_value());
    }
    EXPECT_TRUE(logs_.contains(QStringLiteral("set_status: not available in this build")));
}

TEST_F(im_profile_test, a_local_passcode_holds_the_session_until_it_is_entered)
{
    auto first = signed_in(68, QStringLiteral("bob"), QStringLiteral("bob-demo"), bob_id);
    const auto [id, folder] = on_core([&] { return std::pair(first->get_login_id().id, first->get_account_folder()); });
    ASSERT_TRUE(wait_until([&] { return QFile::exists(folder + QStringLiteral("/key/value.au")); }));
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    // The engine ends as at a program's exit: its caches are written, the own profile among them.
    first.reset();
    im_testing::release_engine(engines_.back());
    engines_.clear();
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/info/cache")));
    const int sessions_before = static_cast<int>(service_->sessions(bob_id).size());

    // The program starts again with a passcode set: only the own profile is read.
    on_core([] { core::g_core->set_local_pin("2468"); core::g_core->set_local_pin_enabled(true); });
    gui_.clear();
    auto locked = engine(id);
    ASSERT_TRUE(service_->waiting_polls() == 0);
    on_core([&] { locked->connect(); });
    ASSERT_TRUE(gui_.wait_for("my_info")) << "the lock screen can show the user";
    EXPECT_TRUE(on_core([&] { return locked->is_locked_by_local_pin(); }));

    struct
    {
        const char* passcode;
        bool right;
    } entries[] = { { "1111", false }, { "2468", true }, { "2468", true } };
    attach(locked);
    int64_t seq = 40;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE(entry.passcode);
        on_core([&] {
            coll_helper params(core::g_core->create_collection(), true);
            params.set_value_as_string("password", entry.passcode);
            container_->dispatch("localpin/entered", seq, params);
        });
        ASSERT_TRUE(wait_until([&] { return result("localpin/checked", seq).has_value(); }));
        EXPECT_EQ(result("localpin/checked", seq)->get_value_as_bool("result"), entry.right);
        EXPECT_EQ(on_core([&] { return locked->is_locked_by_local_pin(); }), !entry.right && seq == 40);
        ++seq;
    }
    // The right passcode resumed the stored session once; the wrong one started nothing.
    ASSERT_TRUE(gui_.wait_for("im/created"));
    EXPECT_EQ(gui_.find_all("im/created").size(), 1u);
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    EXPECT_EQ(static_cast<int>(service_->sessions(bob_id).size()), sessions_before);
    on_core([] { core::g_core->set_local_pin_enabled(false); });
}

TEST_F(im_profile_test, the_memory_report_names_the_process_and_the_archive)
{
    auto alice = signed_in(69, QStringLiteral("alice"), QStringLiteral("alice-demo"), alice_id);
    attach(alice);
    const auto report = ask("get_ram_usage", 7, {}, "ram_usage_response");
    EXPECT_GT(report.get_value_as_int64("ram_used"), 0);
    EXPECT_GE(report.get_value_as_int64("real_mem"), report.get_value_as_int64("ram_used"));
    EXPECT_GE(report.get_value_as_int64("archive_index"), 0);
    EXPECT_GE(report.get_value_as_int64("archive_gallery"), 0);
    EXPECT_TRUE(report.is_value_exist("voip_initialization"));
    EXPECT_EQ(report.get_value_as_int64("voip_initialization"), 0);
}
