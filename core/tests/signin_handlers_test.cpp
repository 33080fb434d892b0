// The sign-in and session messages through the real core channel with engines that write down
// their calls: what each message hands to the session engine, which messages replace the engine,
// what the GUI is told directly, logout, and the host configuration lookup's early failures.

#include <gtest/gtest.h>

#include <QFile>

#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tests/configuration_support.h"
#include "core/wim/im.h"
#include "services_test_support.h"

using core::coll_helper;
using namespace core::testing;

namespace
{
    std::string text(const QString& s) { return s.toStdString(); }

    class signin_engine : public recording_engine
    {
    public:
        signin_engine(const core::im_login_id& login, calls log)
            : recording_engine(login, std::move(log))
            , id_(login.id)
        {
        }

        void login(int64_t seq, const core::login_info& info) override
        {
            note("login", seq, text(info.login_) + ' ' + text(info.password_) + ' ' + std::to_string(int(info.kind_)) + ' '
                                   + std::to_string(info.token_type_) + ' ' + std::to_string(info.save_auth_data_));
        }
        void login_by_token(int64_t seq, const QString& token) override { note("login_by_token", seq, text(token)); }
        void login_normalize_phone(int64_t seq, const QString& country, const QString& phone, const QString& locale, bool is_login) override
        {
            note("login_normalize_phone", seq, text(country + ' ' + phone + ' ' + locale) + ' ' + std::to_string(is_login));
        }
        void login_by_phone(int64_t seq, const core::phone_info& info) override
        {
            note("login_by_phone", seq, text(info.phone_ + ' ' + info.sms_code_));
        }
        void confirm_attach_phone(int64_t seq, const core::phone_info& info) override
        {
            note("confirm_attach_phone", seq, text(info.phone_ + ' ' + info.sms_code_));
        }
        void phoneinfo(int64_t seq, const QString& phone, const QString& locale) override { note("phoneinfo", seq, text(phone + ' ' + locale)); }
        void get_code_by_phone_call(const QString& url) override { note("get_code_by_phone_call", 0, text(url)); }
        void auth_qr_master_init(int64_t seq) override { note("auth_qr_master_init", seq, ""); }
        void auth_qr_master_poll(int64_t seq, const QString& token) override { note("auth_qr_master_poll", seq, text(token)); }
        void auth_qr_master_allow(int64_t seq, const QString& token, const QString& code) override
        {
            note("auth_qr_master_allow", seq, text(token + ' ' + code));
        }
        void auth_qr_master_deny(int64_t seq, const QString& token, const QString& code) override
        {
            note("auth_qr_master_deny", seq, text(token + ' ' + code));
        }
        void get_providers_list(int64_t seq) override { note("get_providers_list", seq, ""); }
        void provider_auth_callback(int64_t seq, const QString& code, const QString& state, const QString& login) override
        {
            note("provider_auth_callback", seq, text(code + ' ' + state + ' ' + login));
        }
        void provider_edit_auth_callback(int64_t seq, const QString& code, const QString& state, const QString& action,
                                         const QString& type) override
        {
            note("provider_edit_auth_callback", seq, text(code + ' ' + state + ' ' + action + ' ' + type));
        }
        void get_silent_token(int64_t seq, const QString& id) override { note("get_silent_token", seq, text(id)); }
        void get_sessions() override { note("get_sessions", 0, ""); }
        void reset_session(const QString& id) override { note("reset_session", 0, text(id)); }
        void start_session_internal(const QString& reason, bool is_login) override
        {
            note("start_session_internal", 0, text(reason) + ' ' + std::to_string(is_login));
        }
        void store_local_pin(const QString& passcode) override { note("store_local_pin", 0, text(passcode)); }
        void verify_local_pin(int64_t seq, const QString& passcode) override { note("verify_local_pin", seq, text(passcode)); }
        void load_external_config() override { note("load_external_config", 0, ""); }
        void remove_kappel_storage() override { note("remove_kappel_storage", 0, ""); }
        void get_tovu_key(int64_t seq, const QString& email) override { note("get_tovu_key", seq, text(email)); }
        void send_notify_sms(const QString& context) override { note("send_notify_sms", 0, text(context)); }
        bool has_superapp_access_token() const override { return true; }
        QString get_login() const override { return QStringLiteral("user@example.org"); }
        void end_session(end_session_completion completion) override
        {
            note("end_session", 0, "");
            completion();
        }
        void erase_auth_data() override { note("erase_auth_data", 0, ""); }

    private:
        // "<engine account id> <operation> <seq> <arguments>"
        void note(const char* name, int64_t seq, const std::string& args)
        {
            record(std::to_string(id_) + ' ' + name + ' ' + std::to_string(seq) + ' ' + args);
        }

        int32_t id_;
    };

    class signin_handlers : public product_folders_test
    {
    protected:
        void SetUp() override
        {
            product_folders_test::SetUp();
            core_ = std::make_unique<service_core>(engine_factory<signin_engine>(calls_));
            // Start-up made the engine of the stored account {1, empty login}.
            on_core([this] { calls_->clear(); });
        }

        void TearDown() override { core_.reset(); }

        // Posts a GUI message and waits until "core main" has handled it; returns the engine calls.
        std::vector<std::string> send(std::string_view name, int64_t seq, const std::function<void(coll_helper&)>& fill = {})
        {
            on_core([this] { calls_->clear(); });
            auto coll = new_collection();
            if (fill)
                fill(coll);
            core_->connector->receive_message(name, seq, coll.get());
            return on_core([this] { return *calls_; });
        }

        std::shared_ptr<core::wim::im> current() { return on_core([] { return core::g_core->get_im_container()->get_im(); }); }

        recording_engine::calls calls_ = std::make_shared<std::vector<std::string>>();
        std::unique_ptr<service_core> core_;
        transport_testing::configuration_scope configuration_;
    };

    void set(coll_helper& c, std::string_view name, std::string_view value) { c.set_value_as_string(name, value); }
}

TEST_F(signin_handlers, messages_reach_the_current_engine_with_their_keys)
{
    struct handler_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        std::string expected;
    };
    const handler_case cases[] = {
        { "login_get_sms_code",
          [](coll_helper& c) {
              set(c, "country", "de");
              set(c, "phone", "123");
              set(c, "locale", "en");
          },
          "1 login_normalize_phone 4 de 123 en 0" },
        { "login_by_phone",
          [](coll_helper& c) {
              set(c, "phone", "123");
              set(c, "sms_code", "99");
              c.set_value_as_bool("is_login", true);
          },
          "1 login_by_phone 4 123 99" },
        { "login_by_phone", [](coll_helper& c) { set(c, "sms_code", "99"); }, "1 confirm_attach_phone 4  99" },
        { "phoneinfo",
          [](coll_helper& c) {
              set(c, "phone", "123");
              set(c, "gui_locale", "ru");
          },
          "1 phoneinfo 4 123 ru" },
        { "get_code_by_phone_call", [](coll_helper& c) { set(c, "ivr_url", "u"); }, "1 get_code_by_phone_call 0 u" },
        { "auth/qr/master/init", {}, "1 auth_qr_master_init 4 " },
        { "auth/qr/master/poll", [](coll_helper& c) { set(c, "token", "t"); }, "1 auth_qr_master_poll 4 t" },
        { "auth/qr/master/allow",
          [](coll_helper& c) {
              set(c, "token", "t");
              set(c, "device_code", "d");
          },
          "1 auth_qr_master_allow 4 t d" },
        { "auth/qr/master/deny", [](coll_helper& c) { set(c, "device_code", "d"); }, "1 auth_qr_master_deny 4  d" },
        { "plexa/providers", {}, "1 get_providers_list 4 " },
        { "plexa/auth/provider_edit/callback",
          [](coll_helper& c) {
              set(c, "type", "ty");
              set(c, "action", "link");
              set(c, "code", "co");
              set(c, "state", "st");
          },
          "1 provider_edit_auth_callback 4 co st link ty" },
        { "silent_token/get", [](coll_helper& c) { set(c, "miniapp_id", "m"); }, "1 get_silent_token 4 m" },
        { "sessions/get", {}, "1 get_sessions 0 " },
        { "sessions/reset", [](coll_helper& c) { set(c, "session_id", "s1"); }, "1 reset_session 0 s1" },
        { "sessions/resetall", {}, "1 reset_session 0 " },
        { "restart_session", [](coll_helper& c) { set(c, "trigger", "why"); }, "1 start_session_internal 0 why 0" },
        { "localpin/set", [](coll_helper& c) { set(c, "password", "1234"); }, "1 store_local_pin 0 1234" },
        { "localpin/entered", [](coll_helper& c) { set(c, "password", "1234"); }, "1 verify_local_pin 4 1234" },
        { "external_config/update", {}, "1 load_external_config 0 " },
        { "remove_kapnel_stg", {}, "1 remove_kappel_storage 0 " },
        { "tovu/get_key", [](coll_helper& c) { set(c, "email", "e@x"); }, "1 get_tovu_key 4 e@x" },
        { "send_notify_sms", [](coll_helper& c) { set(c, "smsNotifyContext", "ctx"); }, "1 send_notify_sms 0 ctx" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.name, 4, c.fill), std::vector<std::string>{ c.expected }) << c.name;

    // The directly answered question.
    send("auth/has_superapp_access_token", 9);
    const auto reply = core_->gui.find("auth/has_superapp_access_token/result");
    EXPECT_EQ(reply.seq, 9);
    EXPECT_TRUE(coll_helper(reply.collection, false).get_value_as_bool("exists"));
}

TEST_F(signin_handlers, new_sign_ins_replace_the_engine_list)
{
    struct replace_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        std::string expected;
    };
    const replace_case cases[] = {
        { "login_by_token", [](coll_helper& c) { set(c, "token", "tk"); }, "-1 login_by_token 5 tk" },
        { "login_get_sms_code",
          [](coll_helper& c) {
              set(c, "phone", "1");
              set(c, "country", "de");
              c.set_value_as_bool("is_login", true);
          },
          "-1 login_normalize_phone 5 de 1  1" },
        { "plexa/auth/callback",
          [](coll_helper& c) {
              set(c, "code", "c");
              set(c, "state", "s");
              set(c, "login", "l");
          },
          "-1 provider_auth_callback 5 c s l" },
        // No lookup for token type 0: the login is cut before the "#" that follows its "@".
        { "login_by_password",
          [](coll_helper& c) {
              set(c, "login", "ann@corp.example#cfg.corp.example");
              set(c, "password", "pw");
              c.set_value_as_bool("save_auth_data", true);
          },
          "-1 login 5 ann@corp.example pw 0 0 1" },
        { "login_via_browser", {}, "-1 login 5   3 0 0" },
    };
    for (const auto& c : cases)
    {
        const auto before = current();
        EXPECT_EQ(send(c.name, 5, c.fill), std::vector<std::string>{ c.expected }) << c.name;
        const auto after = current();
        EXPECT_NE(after, before) << c.name;
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->get_login_id().id, -1);
    }
}

TEST_F(signin_handlers, requests_without_an_engine_are_dropped_but_phoneinfo_makes_one)
{
    core_->gui.clear();
    send("logout", 1, [](coll_helper& c) { c.set_value_as_bool("clear", false); });
    ASSERT_EQ(current(), nullptr);

    // Logout without an engine posts nothing, not even "need_login".
    send("logout", 2);
    EXPECT_TRUE(send("sessions/get", 3).empty());
    EXPECT_TRUE(send("login_get_sms_code", 4, [](coll_helper& c) { set(c, "phone", "1"); }).empty());
    EXPECT_TRUE(send("auth/has_superapp_access_token", 5).empty());
    EXPECT_EQ(core_->gui.find_all("need_login").size(), 1u);
    EXPECT_TRUE(core_->gui.find("auth/has_superapp_access_token/result").name.empty());

    EXPECT_EQ(send("phoneinfo", 6, [](coll_helper& c) { set(c, "phone", "7"); }), std::vector<std::string>{ "-1 phoneinfo 6 7 " });
    EXPECT_NE(current(), nullptr);
}

TEST_F(signin_handlers, logout_ends_the_session_and_keeps_or_clears_the_accounts)
{
    const QString store = settings_path() + QStringLiteral("/ims.stg");
    on_core([] {
        core::im_login_id account{ 0, QStringLiteral("user@example.org") };
        core::g_core->get_im_container()->update_login(account);
    });
    ASSERT_TRUE(QFile::exists(store));

    core_->gui.clear();
    EXPECT_EQ(send("logout", 1, [](coll_helper& c) { c.set_value_as_bool("clear", false); }),
              (std::vector<std::string>{ "1 end_session 0 ", "1 erase_auth_data 0 " }));
    ASSERT_TRUE(core_->gui.wait_for("session_finished"));
    auto names = core_->gui.names();
    const auto need_login = std::find(names.begin(), names.end(), "need_login");
    ASSERT_NE(need_login, names.end());
    EXPECT_LT(need_login, std::find(names.begin(), names.end(), "session_finished"));
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(on_core([] { return core::g_core->get_im_container()->get_first_login(); }), QStringLiteral("user@example.org"));

    // A logout without a collection clears: the account store is emptied.
    on_core([] { core::g_core->get_im_container()->connect_ims(); });
    core_->gui.clear();
    core_->connector->receive_message("logout", 2, nullptr);
    ASSERT_TRUE(core_->gui.wait_for("session_finished"));
    EXPECT_TRUE(on_core([] { return core::g_core->get_im_container()->get_first_login(); }).isEmpty());
}

TEST_F(signin_handlers, lookup_failures_are_reported_and_make_no_engine)
{
    // A password login without "@" cannot name its organisation.
    const auto before = current();
    core_->gui.clear();
    send("login_by_password", 1, [](coll_helper& c) {
        set(c, "login", "ann");
        c.set_value_as_int("token_type", 1);
    });
    ASSERT_TRUE(core_->gui.wait_for("external_url_config/error"));
    EXPECT_EQ(coll_helper(core_->gui.find("external_url_config/error").collection, false).get_value_as_int("error"), 1);
    EXPECT_EQ(current(), before);

    // A browser sign-in whose one candidate cannot be loaded reports 8, whatever the cause.
    transport_testing::set_product_overrides({ {}, { { config::values::external_config_preset_url, QStringLiteral("127.0.0.1:1") } } });
    core_->gui.clear();
    log_capture logs;
    send("login_via_browser", 2, [](coll_helper& c) { c.set_value_as_int("token_type", 1); });
    ASSERT_TRUE(core_->gui.wait_for("external_url_config/error"));
    EXPECT_EQ(coll_helper(core_->gui.find("external_url_config/error").collection, false).get_value_as_int("error"), 8);
    EXPECT_EQ(current(), before);
    EXPECT_TRUE(logs.contains(QStringLiteral("host config: downloading from https://127.0.0.1:1/pellum-config.json?domain=")));
}

TEST_F(signin_handlers, lookup_candidates_follow_the_login_and_the_preset)
{
    struct candidate_case
    {
        QString preset;
        bool force;
        const char* login;
        QString hosts;
    };
    const candidate_case cases[] = {
        { {}, false, "ann@d.invalid#h.invalid", QStringLiteral("h.invalid, u.h.invalid") },
        { {}, false, "ann@d.invalid", QStringLiteral(", d.invalid, u.d.invalid") },
        { QStringLiteral("u.p.invalid"), false, "ann@d.invalid", QStringLiteral("p.invalid, u.p.invalid, d.invalid, u.d.invalid") },
        { QStringLiteral("alt-u.p.invalid"), false, "ann@d.invalid", QStringLiteral("p.invalid, alt-u.p.invalid, d.invalid, u.d.invalid") },
        { QStringLiteral("p.invalid"), true, "ann@d.invalid#h.invalid", QStringLiteral("p.invalid") },
    };
    for (const auto& c : cases)
    {
        transport_testing::set_product_overrides(
            { { { config::features::force_use_external_config_preset_url, c.force } }, { { config::values::external_config_preset_url, c.preset } } });
        log_capture logs;
        core_->gui.clear();
        send("login_by_password", 1, [&c](coll_helper& coll) {
            set(coll, "login", c.login);
            coll.set_value_as_int("token_type", 1);
        });
        EXPECT_TRUE(logs.contains(QStringLiteral("pellum-config candidate hosts: ") + c.hosts)) << c.login;
        ASSERT_TRUE(core_->gui.wait_for("external_url_config/error")) << c.login;
    }
}
