// The session engine's sign-in and session against the local messenger service: the road from
// "login_by_password" to the first poll, the sign-in results the GUI gets, the stored
// authorisation record and resuming from it, and what a refused session start does.

#include <QFile>

#include "core/core_settings.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"
#include "core/wim/im_secrets.h"

using namespace core::wim;
using core::coll_helper;
using core::phone_info;
using core::testing::wait_until;
using im_testing::make_engine;
using im_testing::on_core;
using im_testing::password_login;
using im_testing::open_engine;

namespace
{
    class im_session_test : public im_testing::engines_fixture<open_engine>
    {
    protected:
        std::shared_ptr<open_engine> engine(int32_t id = -1)
        {
            engines_.push_back(make_engine(id));
            return engines_.back();
        }

        coll_helper message(std::string_view name)
        {
            EXPECT_TRUE(gui_.wait_for(name)) << name;
            return coll_helper(gui_.find(name).collection, false);
        }

        // Signs in and waits for the first poll of the session.
        std::shared_ptr<open_engine> signed_in(const QString& login, const QString& password)
        {
            auto e = engine();
            on_core([&] { e->login(7, password_login(login, password)); });
            EXPECT_TRUE(gui_.wait_for("im/created"));
            return e;
        }
    };
}

TEST_F(im_session_test, password_sign_in_opens_a_session_and_polls)
{
    const auto alice = signed_in(QStringLiteral("alice"), QStringLiteral("alice-demo"));

    const auto result = gui_.find("login_result");
    EXPECT_EQ(result.seq, 7);
    EXPECT_TRUE(coll_helper(result.collection, false).get_value_as_bool("result"));
    EXPECT_EQ(message("session_started").get_value_as_qstring("aimId"), QStringLiteral("alice@tessary.test"));

    const auto [aimsid, token, folder] = on_core([&] {
        return std::tuple(alice->get_aimsid(), alice->get_auth_parameters().a_token, alice->get_account_folder());
    });
    EXPECT_TRUE(service_->sessions(QStringLiteral("alice@tessary.test")).contains(aimsid));
    EXPECT_EQ(message("auth_data").get_value_as_qstring("aimsid"), aimsid);
    // The account got its number; its record lies in its folder.
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/0001"))) << folder.toStdString();
    ASSERT_TRUE(wait_until([&] { return QFile::exists(folder + QStringLiteral("/key/value.au")); }));
    ASSERT_TRUE(wait_until([&] { return QFile::exists(folder + QStringLiteral("/key/fetch")); }));

    // The loop keeps polling: the service holds the next poll.
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    EXPECT_TRUE(logs_.contains(QStringLiteral("session started with aimsid \"%1\"").arg(QString::fromStdString(masked_value(aimsid)))));

    // The file holds neither the token nor the session id in the clear.
    QFile record(folder + QStringLiteral("/key/value.au"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray stored = record.readAll();
    EXPECT_FALSE(stored.contains(token.toUtf8()));
    EXPECT_FALSE(stored.contains(aimsid.toUtf8()));

    for (const auto& line : logs_.lines())
    {
        EXPECT_FALSE(line.contains(QStringLiteral("alice-demo"))) << line.toStdString();
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(aimsid)) << line.toStdString();
    }
}

TEST_F(im_session_test, sign_in_results_the_gui_gets)
{
    // A wrong password from the login page.
    auto e = engine();
    on_core([&] { e->login(3, password_login(QStringLiteral("alice"), QStringLiteral("wrong"))); });
    const auto result = message("login_result");
    EXPECT_EQ(gui_.find("login_result").seq, 3);
    EXPECT_FALSE(result.get_value_as_bool("result"));
    EXPECT_EQ(result.get_value_as_int("error"), 1);
    EXPECT_TRUE(gui_.find("session_started").name.empty());

    // The mapping of the other codes, and the sign-ins made without the login page.
    struct
    {
        int32_t code;
        bool without_login_page;
        const char* message;
        int32_t gui_error;
    } cases[] = {
        { wpie_wrong_login_second_factor, false, "login_result", 9 },
        { wpie_network_error, false, "login_result", 2 },
        { wpie_wrong_login, true, "need_login", 0 },
        { wpie_wrong_login_second_factor, true, "need_login", 0 },
        { wpie_network_error, true, "login_result", 2 },
    };
    for (const auto& c : cases)
    {
        gui_.clear();
        on_core([&] { e->post_login_result(5, c.code, c.without_login_page); });
        const auto posted = gui_.names();
        ASSERT_EQ(posted.size(), 1u) << c.code;
        EXPECT_EQ(posted.front(), c.message) << c.code;
        const auto coll = coll_helper(gui_.find(c.message).collection, false);
        if (std::string_view(c.message) == "need_login")
            EXPECT_TRUE(coll.get_value_as_bool("is_auth_error"));
        else
            EXPECT_EQ(coll.get_value_as_int("error"), c.gui_error) << c.code;
    }
}

TEST_F(im_session_test, a_sign_in_not_to_keep_is_never_written)
{
    auto e = engine();
    on_core([&] { e->login(1, password_login(QStringLiteral("bob"), QStringLiteral("bob-demo"), false)); });
    ASSERT_TRUE(gui_.wait_for("im/created"));
    const QString folder = on_core([&] { return e->get_account_folder(); });
    ASSERT_TRUE(wait_until([&] { return QFile::exists(folder + QStringLiteral("/key/fetch")); }));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/key/value.au")));
}

TEST_F(im_session_test, a_stored_account_resumes_its_session)
{
    auto first = signed_in(QStringLiteral("bob"), QStringLiteral("bob-demo"));
    const auto [id, aimsid, folder] = on_core([&] {
        return std::tuple(first->get_login_id().id, first->get_aimsid(), first->get_account_folder());
    });
    ASSERT_TRUE(wait_until([&] { return QFile::exists(folder + QStringLiteral("/key/value.au")); }));
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    // The first engine ends before the second starts, as at a program's exit: its stores are
    // drained, and it no longer writes the account folder that the second one reads.
    first.reset();
    im_testing::release_engine(engines_.back());
    engines_.clear();
    gui_.clear();

    // The program starts again: the stored record carries the session on.
    auto resumed = engine(id);
    on_core([&] { resumed->connect(); });
    EXPECT_EQ(message("auth_data").get_value_as_qstring("aimsid"), aimsid);
    ASSERT_TRUE(gui_.wait_for("im/created"));
    EXPECT_EQ(on_core([&] { return resumed->get_aimsid(); }), aimsid);
    EXPECT_EQ(on_core([&] { return resumed->get_auth_parameters().aimid; }), QStringLiteral("bob@tessary.test"));
    ASSERT_TRUE(wait_until([&] { return service_->waiting_polls() == 1; }));
    EXPECT_TRUE(gui_.find("session_started").name.empty());
}

TEST_F(im_session_test, an_account_without_its_record_is_logged_out)
{
    auto e = engine(42);
    gui_.clear();
    on_core([&] { e->connect(); });
    EXPECT_TRUE(message("force_logout").get_value_as_bool("clear_data"));
    EXPECT_TRUE(logs_.wait_for(QStringLiteral("force logout: auth file not found")));
}

TEST_F(im_session_test, a_refused_token_ends_the_account)
{
    auto e = engine();
    gui_.clear();
    on_core([&] { e->login_by_token(0, QStringLiteral("forged-token")); });
    EXPECT_TRUE(message("login_result").get_value_as_bool("result"));
    ASSERT_TRUE(logs_.wait_for(QStringLiteral("force logout: wim protocol internal error 9")));
    ASSERT_TRUE(gui_.wait_for("force_logout"));
    EXPECT_FALSE(message("force_logout").get_value_as_bool("clear_data"));
    EXPECT_TRUE(gui_.find("session_started").name.empty());
}

TEST_F(im_session_test, browser_and_provider_sign_ins_hand_over_to_the_gui)
{
    auto e = engine();
    const QString auth_url = QStringLiteral("https://%1/auth/oidc/authorize").arg(host());
    struct
    {
        core::login_info::login_kind kind;
        const char* message;
        QString url;
        QString login;
    } cases[] = {
        { core::login_info::login_kind::oauth2_with_login, "login/require_oauth", auth_url, QStringLiteral("alice") },
        { core::login_info::login_kind::oauth2, "login/require_oauth_no_login", auth_url, QString() },
        { core::login_info::login_kind::identity_provider, "login/require_provider_login", QString(), QStringLiteral("alice") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        gui_.clear();
        auto info = password_login(QStringLiteral("alice"), QStringLiteral("alice-demo"));
        info.kind_ = c.kind;
        on_core([&] { e->login(4, info); });
        const auto posted = message(c.message);
        EXPECT_EQ(gui_.find(c.message).seq, 0);
        EXPECT_EQ(posted.is_value_exist("auth_url") ? posted.get_value_as_qstring("auth_url") : QString(), c.url);
        EXPECT_EQ(posted.is_value_exist("login") ? posted.get_value_as_qstring("login") : QString(), c.login);
        // Nothing is sent: the browser or the provider signs in.
        EXPECT_TRUE(gui_.find("login_result").name.empty());
    }
    EXPECT_TRUE(service_->sessions(QStringLiteral("alice@tessary.test")).isEmpty());

    // A phone code needs a country and a number before anything is asked of the server.
    gui_.clear();
    on_core([&] { e->login_normalize_phone(8, QString(), QStringLiteral("5550100"), QStringLiteral("en"), true); });
    EXPECT_EQ(message("login_get_sms_code_result").get_value_as_int("error"), 7);
    EXPECT_EQ(gui_.find("login_get_sms_code_result").seq, 8);
}

TEST_F(im_session_test, a_phone_code_signs_in_and_a_wrong_one_is_refused)
{
    auto e = engine();
    // A number too short for the service: refused after asking it.
    on_core([&] { e->login_normalize_phone(4, QStringLiteral("+1"), QStringLiteral("12"), QStringLiteral("en"), true); });
    EXPECT_EQ(message("login_get_sms_code_result").get_value_as_int("error"), 7);
    gui_.clear();

    on_core([&] { e->login_normalize_phone(5, QStringLiteral("+1"), QStringLiteral("555 0100-001"), QStringLiteral("en"), true); });
    const auto sent = message("login_get_sms_code_result");
    EXPECT_EQ(gui_.find("login_get_sms_code_result").seq, 5);
    EXPECT_TRUE(sent.get_value_as_bool("result"));
    EXPECT_EQ(sent.get_value_as_int("code_length"), 6);
    const QString code = service_->sms_code(QStringLiteral("15550100001"));
    ASSERT_EQ(code.size(), 6);

    // A wrong code is told to the login page; no session starts.
    gui_.clear();
    phone_info typed;
    typed.phone_ = QStringLiteral("15550100001");
    typed.sms_code_ = code == QStringLiteral("000000") ? QStringLiteral("999999") : QStringLiteral("000000");
    on_core([&] { e->login_by_phone(6, typed); });
    const auto refused = message("login_result");
    EXPECT_EQ(gui_.find("login_result").seq, 6);
    EXPECT_FALSE(refused.get_value_as_bool("result"));
    EXPECT_EQ(refused.get_value_as_int("error"), 1);
    EXPECT_TRUE(service_->sessions(QStringLiteral("alice@tessary.test")).isEmpty());

    // The right one signs Alice in and her session polls.
    gui_.clear();
    typed.sms_code_ = code;
    on_core([&] { e->login_by_phone(7, typed); });
    EXPECT_TRUE(message("login_result").get_value_as_bool("result"));
    EXPECT_EQ(gui_.find("login_result").seq, 7);
    ASSERT_TRUE(gui_.wait_for("im/created"));
    EXPECT_EQ(message("session_started").get_value_as_qstring("aimId"), QStringLiteral("alice@tessary.test"));
    EXPECT_TRUE(service_->sessions(QStringLiteral("alice@tessary.test")).contains(on_core([&] { return e->get_aimsid(); })));
    // The code never shows in the log.
    EXPECT_FALSE(logs_.contains(QStringLiteral("sms_code=") + code));
}
