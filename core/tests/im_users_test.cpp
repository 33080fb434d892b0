// User and id information, telephony numbers, the local contact search and the presence
// subscriptions, from the GUI's messages through the real core to the local messenger service.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "core/collection.h"
#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tests/im_test_support.h"
#include "core/tests/wim_request_support.h"
#include "core/tools/storage_key.h"
#include "core/wim/im.h"
#include "core/wim/contactlist.h"
#include "core/wim/subscriptions/subscription.h"

using core::coll_helper;
using core::ibase_ptr;
using core::testing::wait_until;
using im_testing::on_core;

namespace
{
    const QString alice_id = QStringLiteral("alice@tessary.test");
    const QString bob_id = QStringLiteral("bob@tessary.test");
    const QString team_id = QStringLiteral("tessary-team@chat.sendrik");

    void set_texts(coll_helper& c, std::string_view name, const QStringList& values)
    {
        ibase_ptr<core::iarray> array(c->create_array());
        for (const auto& v : values)
        {
            ibase_ptr<core::ivalue> value(c->create_value());
            value->set_as_string(v);
            array->push_back(value.get());
        }
        c.set_value_as_array(name, array.get());
    }

    QStringList texts_of(const coll_helper& c, std::string_view name)
    {
        QStringList out;
        const auto* array = c.get_value_as_array(name);
        for (int32_t i = 0; array && i < array->size(); ++i)
            out << QString::fromUtf8(array->get_at(i)->get_as_string());
        return out;
    }

    // The GUI's side of a signed-in account: it sends messages and reads the answers.
    class im_users_test : public wim_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            core::tools::set_master_key("users test key");
            send("login_by_password", 1, [](coll_helper& c) {
                c.set_value_as_string("login", std::string_view("alice"));
                c.set_value_as_string("password", std::string_view("alice-demo"));
                c.set_value_as_bool("save_auth_data", true);
            });
            ASSERT_TRUE(gui_.wait_for("login/complete"));
            ASSERT_TRUE(wait_until([&] { return !service_->sessions(alice_id).isEmpty(); }));
        }

        void send(std::string_view name, int64_t seq, const std::function<void(coll_helper&)>& fill)
        {
            coll_helper coll(new core::collection(), true);
            fill(coll);
            connector_->receive_message(name, seq, coll.get());
        }

        std::optional<coll_helper> result(std::string_view name, int64_t seq)
        {
            for (const auto& posted : gui_.find_all(name))
                if (posted.seq == seq)
                    return coll_helper(posted.collection, false);
            return std::nullopt;
        }

        coll_helper wait_result(std::string_view name, int64_t seq)
        {
            EXPECT_TRUE(wait_until([&] { return result(name, seq).has_value(); })) << name << " " << seq;
            return result(name, seq).value_or(coll_helper(nullptr, false));
        }

        coll_helper ask(std::string_view name, int64_t seq, const char* key, const QString& value)
        {
            send(name, seq, [&](coll_helper& c) { c.set_value_as_qstring(key, value); });
            return wait_result(std::string(name) + "/result", seq);
        }

        // The subscriptions of the current engine as "<type>:<ids>".
        QStringList listed_subscriptions()
        {
            return on_core([] {
                QStringList out;
                const auto engine = core::g_core->get_im_container()->get_im();
                const auto manager = engine ? engine->get_subscriptions_manager() : nullptr;
                for (const auto& s : manager ? manager->get_subscriptions() : std::vector<std::shared_ptr<core::wim::subscriptions::subscription_base>>{})
                    out << QString::number(int(s->get_type())) + u':' + QStringList(s->get_ids().begin(), s->get_ids().end()).join(u',');
                return out;
            });
        }
    };
}

TEST_F(im_users_test, user_info_and_telephony_numbers_come_from_the_service)
{
    const auto info = ask("get_user_info", 10, "contact", bob_id);
    EXPECT_EQ(info.get_value_as_int("error"), 0);
    EXPECT_EQ(info.get_value_as_qstring("aimid"), bob_id);
    EXPECT_EQ(info.get_value_as_qstring("friendly"), QStringLiteral("Bob Brenner"));
    EXPECT_EQ(info.get_value_as_qstring("firstName"), QStringLiteral("Bob"));
    EXPECT_EQ(info.get_value_as_qstring("lastName"), QStringLiteral("Brenner"));
    EXPECT_EQ(info.get_value_as_qstring("nick"), QStringLiteral("bob"));
    EXPECT_EQ(info.get_value_as_qstring("phone"), QStringLiteral("15550100002"));
    EXPECT_TRUE(info.get_value_as_bool("counterEnabled"));
    EXPECT_FALSE(info.is_value_exist("middleName"));

    const auto numbers = ask("get_user_pbx_info", 11, "contact", alice_id);
    EXPECT_EQ(numbers.get_value_as_int("error"), 0);
    EXPECT_EQ(numbers.get_value_as_qstring("aimid"), alice_id);
    EXPECT_EQ(texts_of(numbers, "pbx_numbers"), (QStringList{ QStringLiteral("2101"), QStringLiteral("+15550102101") }));

    // Bob has no telephone-exchange number: the list is there, empty.
    const auto none = ask("get_user_pbx_info", 12, "contact", bob_id);
    EXPECT_EQ(none.get_value_as_int("error"), 0);
    ASSERT_TRUE(none.is_value_exist("pbx_numbers"));
    EXPECT_TRUE(texts_of(none, "pbx_numbers").isEmpty());
}

TEST_F(im_users_test, id_information_names_users_and_chats)
{
    const auto user = ask("idinfo/get", 20, "id", bob_id);
    EXPECT_FALSE(user.is_value_exist("error"));
    ASSERT_TRUE(user.is_value_exist("user"));
    coll_helper u(user.get_value_as_collection("user"), false);
    EXPECT_EQ(u.get_value_as_qstring("sn"), bob_id);
    EXPECT_EQ(u.get_value_as_qstring("name"), QStringLiteral("Bob Brenner"));
    EXPECT_EQ(u.get_value_as_qstring("first_name"), QStringLiteral("Bob"));
    EXPECT_EQ(u.get_value_as_qstring("nick"), QStringLiteral("bob"));

    const auto chat = ask("idinfo/get", 21, "id", team_id);
    EXPECT_FALSE(chat.is_value_exist("error"));
    EXPECT_FALSE(chat.is_value_exist("user"));
    ASSERT_TRUE(chat.is_value_exist("chat"));
    coll_helper c(chat.get_value_as_collection("chat"), false);
    EXPECT_EQ(c.get_value_as_qstring("sn"), team_id);
    EXPECT_EQ(c.get_value_as_qstring("name"), QStringLiteral("Tessary team"));
    EXPECT_EQ(c.get_value_as_int64("member_count"), 2);
    EXPECT_EQ(c.get_value_as_qstring("stamp"), QStringLiteral("tessary-team"));

    // A batch answers the ids that name something, each under its id.
    send("idinfo/getbatch", 22, [](coll_helper& b) { set_texts(b, "ids", { bob_id, QStringLiteral("nobody@tessary.test"), team_id }); });
    const auto batch = wait_result("idinfo/getbatch/result", 22);
    EXPECT_EQ(batch.get_value_as_int("error"), 0);
    QStringList answered;
    const auto* responses = batch.get_value_as_array("responses");
    for (int32_t i = 0; responses && i < responses->size(); ++i)
    {
        coll_helper r(responses->get_at(i)->get_as_collection(), false);
        answered << r.get_value_as_qstring("id") + (r.is_value_exist("user") ? QStringLiteral(":user") : QStringLiteral(":chat"));
    }
    answered.sort();
    EXPECT_EQ(answered, (QStringList{ bob_id + QStringLiteral(":user"), team_id + QStringLiteral(":chat") }));
}

TEST_F(im_users_test, unknown_ids_answer_not_found)
{
    const QString nobody = QStringLiteral("nobody@tessary.test");
    constexpr int32_t not_found = 18;

    const auto info = ask("get_user_info", 30, "contact", nobody);
    EXPECT_EQ(info.get_value_as_int("error"), not_found);
    EXPECT_EQ(info.get_value_as_qstring("aimid"), nobody);
    EXPECT_FALSE(info.is_value_exist("friendly"));
    EXPECT_FALSE(info.is_value_exist("counterEnabled"));

    const auto numbers = ask("get_user_pbx_info", 31, "contact", nobody);
    EXPECT_EQ(numbers.get_value_as_int("error"), not_found);
    ASSERT_TRUE(numbers.is_value_exist("pbx_numbers"));
    EXPECT_TRUE(texts_of(numbers, "pbx_numbers").isEmpty());

    // A failed id lookup carries the error alone.
    const auto id = ask("idinfo/get", 32, "id", nobody);
    EXPECT_EQ(id.get_value_as_int("error"), not_found);
    EXPECT_FALSE(id.is_value_exist("user"));
    EXPECT_FALSE(id.is_value_exist("chat"));

    send("idinfo/getbatch", 33, [&](coll_helper& b) { set_texts(b, "ids", { nobody }); });
    const auto batch = wait_result("idinfo/getbatch/result", 33);
    EXPECT_EQ(batch.get_value_as_int("error"), 0);
    ASSERT_TRUE(batch.is_value_exist("responses"));
    EXPECT_EQ(batch.get_value_as_array("responses")->size(), 0);
}

TEST_F(im_users_test, local_contact_search_lists_the_matching_contacts)
{
    ASSERT_TRUE(gui_.wait_for("contactlist"));
    ASSERT_TRUE(wait_until([&] {
        return on_core([] { return core::g_core->get_im_container()->get_im()->get_contact_list().exist(bob_id); });
    }));

    struct search_case
    {
        const char* name;
        std::function<void(coll_helper&)> fill;
        QStringList expected;  // "<contact>:<is_chat>"
    };
    const search_case cases[] = {
        { "by name", [](coll_helper& c) { c.set_value_as_string("init_pattern", std::string_view("BREN")); }, { bob_id + QStringLiteral(":0") } },
        { "a chat by its name", [](coll_helper& c) { c.set_value_as_string("init_pattern", std::string_view("TEAM")); }, { team_id + QStringLiteral(":1") } },
        { "typed symbols, upper-cased", [](coll_helper& c) {
             ibase_ptr<core::iarray> symbols(c->create_array());
             for (const QStringList& alternatives : { QStringList{ QStringLiteral("x"), QStringLiteral("b") }, QStringList{ QStringLiteral("q"), QStringLiteral("o") } })
             {
                 coll_helper item(c->create_collection(), true);
                 set_texts(item, "symbols_patterns", alternatives);
                 ibase_ptr<core::ivalue> value(c->create_value());
                 value->set_as_collection(item.get());
                 symbols->push_back(value.get());
             }
             c.set_value_as_array("symbols_array", symbols.get());
             c.set_value_as_uint("fixed_patterns_count", 2);
         }, { bob_id + QStringLiteral(":0") } },
        { "nothing matches", [](coll_helper& c) { c.set_value_as_string("init_pattern", std::string_view("ZZZ")); }, {} },
    };
    int64_t seq = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        send("contacts/search/local", seq, c.fill);
        const auto found = wait_result("contacts/search/local/result", seq);
        QStringList contacts;
        const auto* results = found.get_value_as_array("results");
        ASSERT_NE(results, nullptr);
        for (int32_t i = 0; i < results->size(); ++i)
        {
            coll_helper r(results->get_at(i)->get_as_collection(), false);
            contacts << r.get_value_as_qstring("contact") + u':' + QString::number(r.get_value_as_bool("is_chat"));
        }
        EXPECT_EQ(contacts, c.expected);
        ++seq;
    }
    // Every search counted in was counted out.
    EXPECT_TRUE(on_core([] { return core::g_core->end_local_search() == 255; }));
    on_core([] { core::g_core->begin_local_search(); });
}

TEST_F(im_users_test, presence_subscriptions_are_made_one_per_contact)
{
    const QString carol = QStringLiteral("carol@tessary.test");
    send("subscribe/status", 50, [&](coll_helper& c) { set_texts(c, "contacts", { alice_id, bob_id, carol }); });
    send("subscribe/userState", 51, [&](coll_helper& c) { set_texts(c, "contacts", { bob_id }); });
    send("subscribe/status", 52, [](coll_helper& c) { set_texts(c, "contacts", {}); });
    const QString status = QString::number(int(core::wim::subscriptions::subscription_type::status));
    const QString user_state = QString::number(int(core::wim::subscriptions::subscription_type::user_state));
    EXPECT_EQ(listed_subscriptions(), (QStringList{ status + u':' + alice_id, status + u':' + bob_id, status + u':' + carol,
                                                   user_state + u':' + bob_id }));

    // Made together, they reach the service in one request: one entry per kind.
    const auto sent = [&] { return service_->account_values(alice_id).value(QStringLiteral("eventSubscribe")).toArray(); };
    ASSERT_TRUE(wait_until([&] { return sent().size() >= 2; }));
    QJsonObject entries;
    for (const auto& entry : sent())
        entries.insert(entry[QStringLiteral("type")].toString(), entry[QStringLiteral("data")]);
    EXPECT_EQ(entries, (QJsonObject{ { "status", QJsonObject{ { "contacts", QJsonArray{ alice_id, bob_id, carol } } } },
                                     { "userState", QJsonObject{ { "contacts", QJsonArray{ bob_id } } } } }));
    ASSERT_TRUE(wait_until([&] {
        return on_core([] {
            const auto manager = core::g_core->get_im_container()->get_im()->get_subscriptions_manager();
            for (const auto& s : manager->get_subscriptions())
                if (s->get_state() != core::wim::subscriptions::subscription_base::state::active)
                    return false;
            return true;
        });
    }));
    send("subscribe/mails_counter", 55, [](coll_helper&) {});
    ASSERT_TRUE(wait_until([&] { return sent().size() == 3; }));
    EXPECT_EQ(sent().last().toObject(), (QJsonObject{ { "type", "unreadEmailsCount" }, { "data", QJsonObject{} } }));

    // A contact subscribed again stays listed once; unsubscribing takes out only that kind.
    send("subscribe/status", 53, [&](coll_helper& c) { set_texts(c, "contacts", { bob_id }); });
    send("unsubscribe/status", 54, [&](coll_helper& c) { set_texts(c, "contacts", { bob_id, alice_id }); });
    EXPECT_EQ(listed_subscriptions(), (QStringList{ status + u':' + carol, user_state + u':' + bob_id,
                                                   QString::number(int(core::wim::subscriptions::subscription_type::unread_emails_count)) + u':' }));
}

TEST_F(im_users_test, muting_a_chat_and_its_counter_show_in_the_user_info)
{
    send("contacts/mute", 60, [&](coll_helper& c) {
        c.set_value_as_qstring("sn", bob_id);
        c.set_value_as_int64("duration", 3600);
        c.set_value_as_bool("tieCounter", true);
        c.set_value_as_bool("mute", true);
    });
    const auto muted = wait_result("contacts/mute/result", 60);
    EXPECT_EQ(muted.get_value_as_int("error"), 0);
    EXPECT_EQ(muted.get_value_as_qstring("sn"), bob_id);
    EXPECT_EQ(muted.get_value_as_int64("duration"), 3600);
    EXPECT_TRUE(muted.get_value_as_bool("tieCounter"));
    EXPECT_TRUE(muted.get_value_as_bool("mute"));
    auto info = ask("get_user_info", 61, "contact", bob_id);
    EXPECT_TRUE(info.get_value_as_bool("mute"));
    EXPECT_FALSE(info.get_value_as_bool("counterEnabled"));

    send("contacts/counter", 62, [&](coll_helper& c) {
        c.set_value_as_qstring("sn", bob_id);
        c.set_value_as_bool("enable", true);
    });
    const auto counted = wait_result("contacts/counter/result", 62);
    EXPECT_EQ(counted.get_value_as_int("error"), 0);
    EXPECT_EQ(counted.get_value_as_qstring("sn"), bob_id);
    info = ask("get_user_info", 63, "contact", bob_id);
    EXPECT_TRUE(info.get_value_as_bool("mute"));
    EXPECT_TRUE(info.get_value_as_bool("counterEnabled"));

    // A chat the service does not know is refused, and the answer still names it.
    send("contacts/mute", 64, [](coll_helper& c) { c.set_value_as_string("sn", std::string_view("nobody@tessary.test")); });
    const auto refused = wait_result("contacts/mute/result", 64);
    EXPECT_EQ(refused.get_value_as_int("error"), 18);
    EXPECT_EQ(refused.get_value_as_qstring("sn"), QStringLiteral("nobody@tessary.test"));
}

TEST_F(im_users_test, contact_list_changes_reach_the_service)
{
    ASSERT_TRUE(gui_.wait_for("contactlist"));
    const auto values = [&](const char* key) { return service_->account_values(alice_id).value(QString::fromUtf8(key)); };

    send("contacts/add", 70, [&](coll_helper& c) {
        c.set_value_as_qstring("contact", bob_id);
        c.set_value_as_string("group", std::string_view("Friends"));
        c.set_value_as_string("message", std::string_view("hi"));
    });
    const auto added = wait_result("contacts/add/result", 70);
    EXPECT_EQ(added.get_value_as_int("error"), 0);
    EXPECT_EQ(added.get_value_as_qstring("contact"), bob_id);
    EXPECT_EQ(values("addBuddy").toObject(), (QJsonObject{ { bob_id, "Friends" } }));
    // The chat shows the message sent along as its last one.
    EXPECT_TRUE(wait_until([&] {
        for (const auto& posted : gui_.find_all("dlg_states"))
        {
            const auto* states = coll_helper(posted.collection, false).get_value_as_array("dlg_states");
            for (int32_t i = 0; states && i < states->size(); ++i)
            {
                coll_helper state(states->get_at(i)->get_as_collection(), false);
                if (state.get_value_as_qstring("contact") == bob_id && state.is_value_exist("message")
                    && coll_helper(state.get_value_as_collection("message"), false).get_value_as_qstring("text") == QStringLiteral("hi"))
                    return true;
            }
        }
        return false;
    }));

    send("contacts/rename", 71, [&](coll_helper& c) {
        c.set_value_as_qstring("contact", bob_id);
        c.set_value_as_string("friendly", std::string_view("Bobby B"));
    });
    const auto renamed = wait_result("contacts/rename/result", 71);
    EXPECT_EQ(renamed.get_value_as_int("error"), 0);
    EXPECT_EQ(renamed.get_value_as_qstring("friendly"), QStringLiteral("Bobby B"));
    EXPECT_EQ(values("setBuddyAttribute").toObject(), (QJsonObject{ { bob_id, "Bobby B" } }));

    // A contact the service does not know is refused.
    send("contacts/rename", 72, [](coll_helper& c) { c.set_value_as_string("contact", std::string_view("nobody@tessary.test")); });
    EXPECT_NE(wait_result("contacts/rename/result", 72).get_value_as_int("error"), 0);

    // Removing hides the chat first; a contact the list does not hold goes no further.
    const QString stranger = QStringLiteral("stranger@tessary.test");
    send("contacts/remove", 73, [&](coll_helper& c) { c.set_value_as_qstring("contact", stranger); });
    const auto not_listed = wait_result("contacts/remove/result", 73);
    EXPECT_EQ(not_listed.get_value_as_int("error"), 0);
    EXPECT_TRUE(values("hideChat").toObject().contains(stranger));
    EXPECT_TRUE(values("removeBuddy").toArray().isEmpty());

    send("contacts/remove", 74, [&](coll_helper& c) { c.set_value_as_qstring("contact", bob_id); });
    EXPECT_EQ(wait_result("contacts/remove/result", 74).get_value_as_int("error"), 0);
    EXPECT_EQ(values("removeBuddy").toArray(), QJsonArray{ bob_id });
    bool hidden = false;
    for (const auto& posted : gui_.find_all("active_dialogs_hide"))
        hidden = hidden || coll_helper(posted.collection, false).get_value_as_qstring("contact") == bob_id;
    EXPECT_TRUE(hidden);
}

TEST_F(im_users_test, ignoring_and_reporting_a_contact)
{
    ASSERT_TRUE(gui_.wait_for("contactlist"));
    const auto ignored_on_service = [&] { return service_->account_values(alice_id).value(QStringLiteral("ignores")).toArray(); };

    // Ignoring answers with the refreshed list under no sequence number.
    send("contacts/ignore", 80, [&](coll_helper& c) {
        c.set_value_as_qstring("contact", bob_id);
        c.set_value_as_bool("ignore", true);
    });
    EXPECT_EQ(texts_of(wait_result("contacts/get_ignore/result", 0), "aimids"), QStringList{ bob_id });
    EXPECT_EQ(ignored_on_service(), QJsonArray{ bob_id });
    EXPECT_TRUE(on_core([] { return core::g_core->get_im_container()->get_im()->get_contact_list().is_ignored(bob_id.toStdString()); }));

    send("contacts/get_ignore", 81, [](coll_helper&) {});
    EXPECT_EQ(texts_of(wait_result("contacts/get_ignore/result", 81), "aimids"), QStringList{ bob_id });

    // Stopping answers under the request's number and puts the contact back in the GUI's list.
    send("contacts/ignore", 82, [&](coll_helper& c) { c.set_value_as_qstring("contact", bob_id); });
    EXPECT_TRUE(texts_of(wait_result("contacts/get_ignore/result", 82), "aimids").isEmpty());
    ASSERT_TRUE(gui_.wait_for("contacts/ignore/remove"));
    EXPECT_EQ(coll_helper(gui_.find("contacts/ignore/remove").collection, false).get_value_as_qstring("type"), QStringLiteral("created"));
    EXPECT_TRUE(ignored_on_service().isEmpty());

    // A contact the list does not hold refreshes the ignore list only.
    send("contacts/ignore", 85, [](coll_helper& c) { c.set_value_as_string("contact", std::string_view("stranger@tessary.test")); });
    wait_result("contacts/get_ignore/result", 85);
    EXPECT_EQ(gui_.find_all("contacts/ignore/remove").size(), 1u);

    // A report that keeps the chat open sends the report alone; the default also ignores and
    // removes the contact, and the GUI hears the removal under the report's number.
    send("report/contact", 83, [&](coll_helper& c) {
        c.set_value_as_qstring("contact", bob_id);
        c.set_value_as_string("reason", std::string_view("porn"));
        c.set_value_as_bool("ignoreAndClose", false);
    });
    send("report/contact", 84, [&](coll_helper& c) {
        c.set_value_as_qstring("contact", bob_id);
        c.set_value_as_string("reason", std::string_view("Spam"));
    });
    EXPECT_EQ(wait_result("contacts/remove/result", 84).get_value_as_int("error"), 0);
    EXPECT_FALSE(result("contacts/remove/result", 83).has_value());
    const auto reports = service_->account_values(alice_id).value(QStringLiteral("reportAbuse")).toArray();
    QStringList reasons;
    for (const auto& report : reports)
    {
        EXPECT_EQ(report[QStringLiteral("sn")].toString(), bob_id);
        EXPECT_EQ(report[QStringLiteral("context")].toString(), QStringLiteral("profile"));
        reasons << report[QStringLiteral("reason")].toString();
    }
    reasons.sort();
    EXPECT_EQ(reasons, (QStringList{ QStringLiteral("other"), QStringLiteral("porno") }));
    EXPECT_EQ(ignored_on_service(), QJsonArray{ bob_id });
    EXPECT_EQ(service_->account_values(alice_id).value(QStringLiteral("removeBuddy")).toArray(), QJsonArray{ bob_id });
}

TEST_F(im_users_test, closing_a_strangers_banner_tells_the_server)
{
    const auto read_mark = [&](const QString& dialog) {
        return service_->account_values(alice_id).value(QStringLiteral("setDlgState")).toObject().value(dialog).toObject();
    };
    // Bob's chat is in the archive once its first dialog state has reached the GUI.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& posted : gui_.find_all("dlg_states"))
        {
            const auto* states = coll_helper(posted.collection, false).get_value_as_array("dlg_states");
            for (int32_t i = 0; states && i < states->size(); ++i)
                if (coll_helper(states->get_at(i)->get_as_collection(), false).get_value_as_qstring("contact") == bob_id)
                    return true;
        }
        return false;
    }));

    // A chat the archive does not hold has no banner: nothing goes out.
    send("dlg_state/close_stranger", 90, [](coll_helper& c) { c.set_value_as_string("contact", std::string_view("nobody@tessary.test")); });
    send("dlg_state/close_stranger", 91, [&](coll_helper& c) { c.set_value_as_qstring("contact", bob_id); });
    ASSERT_TRUE(wait_until([&] { return read_mark(bob_id).contains(QStringLiteral("stranger")); }));
    EXPECT_EQ(read_mark(bob_id), (QJsonObject{ { "sn", bob_id }, { "stranger", false } }));
    EXPECT_TRUE(read_mark(QStringLiteral("nobody@tessary.test")).isEmpty());
}
