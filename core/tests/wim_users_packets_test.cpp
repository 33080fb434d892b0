// The user, telephony and id information requests against canned replies: their bodies, how
// they read the server's results, the persons they hand on, and the GUI forms of their records.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/tests/wim_request_support.h"
#include "core/tests/configuration_support.h"
#include "core/urls/service_urls.h"
#include "core/wim/packets/add_buddy.h"
#include "core/wim/packets/contacts_mute.h"
#include "core/wim/packets/event_subscribe.h"
#include "core/wim/packets/get_user_info.h"
#include "core/wim/packets/permit_deny.h"
#include "core/wim/packets/report_contact.h"

using namespace core::wim;
using core::coll_helper;

namespace
{
    std::string api(int code, const std::string& results = std::string())
    {
        return wim_testing::json_api_reply(code, "why", results);
    }

    std::vector<std::string> person_ids(const std::shared_ptr<core::archive::persons_map>& persons)
    {
        std::vector<std::string> ids;
        if (persons)
            for (const auto& [id, person] : *persons)
                ids.push_back(id);
        return ids;
    }

    class wim_users_packets_test : public wim_testing::canned_fixture
    {
    };
}

TEST_F(wim_users_packets_test, user_info_reads_only_members_of_the_right_kind)
{
    answer(api(20000, R"({"friendly":"Ann","nick":5,"firstName":"A","commonChats":3.0,"mute":1,"official":true,"lastseen":100})"));
    auto request = std::make_shared<get_user_info>(wim_testing::session_params(), QStringLiteral("ann@t"));
    ASSERT_EQ(request->execute(), 0);
    EXPECT_EQ(wim_testing::body_of(last()).substr(0, 24), R"({"params":{"sn":"ann@t"})");
    EXPECT_EQ(last().path(), "/api/v151/zendi/getUserInfo");

    const auto info = request->get_info();
    EXPECT_EQ(info.friendly, QStringLiteral("Ann"));
    EXPECT_EQ(info.first_name, QStringLiteral("A"));
    EXPECT_TRUE(info.nick.isEmpty());
    EXPECT_EQ(info.common_chats, 0);  // 3.0 is no integer
    EXPECT_FALSE(info.mute);          // 1 is no boolean
    EXPECT_TRUE(info.official);
    EXPECT_TRUE(info.counter_enabled);  // missing: true
    ASSERT_EQ(person_ids(request->get_persons()), std::vector<std::string>{ "ann@t" });
    const auto& person = request->get_persons()->at("ann@t");
    EXPECT_EQ(person.friendly, QStringLiteral("Ann"));
    EXPECT_EQ(person.official, std::optional<bool>(true));

    coll_helper coll(new core::collection(), true);
    info.serialize(coll);
    EXPECT_EQ(coll.get_value_as_qstring("friendly"), QStringLiteral("Ann"));
    EXPECT_FALSE(coll.is_value_exist("nick"));
    EXPECT_TRUE(coll.get_value_as_bool("counterEnabled"));
    EXPECT_TRUE(coll.is_value_exist("lastseen"));
    EXPECT_FALSE(coll.is_value_exist("avatarId"));

    // The persons always hold the asked id, named or not; an empty id gives none.
    answer(api(20000, R"({"about":"x"})"));
    auto unnamed = std::make_shared<get_user_info>(wim_testing::session_params(), QStringLiteral("b@t"));
    ASSERT_EQ(unnamed->execute(), 0);
    EXPECT_EQ(person_ids(unnamed->get_persons()), std::vector<std::string>{ "b@t" });
    auto empty = std::make_shared<get_user_info>(wim_testing::session_params(), QString());
    ASSERT_EQ(empty->execute(), 0);
    EXPECT_EQ(empty->get_persons(), nullptr);
}

TEST_F(wim_users_packets_test, status_codes_of_user_info)
{
    struct status_case
    {
        int status;
        int32_t expected;
    };
    // "Not now" is worth sending again; other refusals keep the common meaning.
    const status_case cases[] = { { 40500, wpie_error_too_fast_sending }, { 40401, wpie_error_not_found }, { 40000, wpie_error_request_invalid } };
    for (const auto& c : cases)
    {
        answer(api(c.status));
        EXPECT_EQ(std::make_shared<get_user_info>(wim_testing::session_params(), QStringLiteral("a@t"))->execute(), c.expected) << c.status;
    }
    EXPECT_TRUE(get_user_info(wim_testing::session_params(), QString()).is_resendable());
    answer(api(40500));
    EXPECT_EQ(std::make_shared<get_id_info>(wim_testing::session_params(), QStringLiteral("a@t"))->execute(), wpie_error_request_invalid);
}

TEST_F(wim_users_packets_test, telephony_numbers_skip_entries_without_a_text_number)
{
    answer(api(20000, R"({"endpoints":[{"number":"101"},{"type":"x"},{"number":5},"102",{"number":"103"}]})"));
    auto request = std::make_shared<get_user_pbx_info>(wim_testing::session_params(), QStringLiteral("a@t"));
    ASSERT_EQ(request->execute(), 0);
    EXPECT_EQ(request->get_numbers(), (std::vector<QString>{ QStringLiteral("101"), QStringLiteral("103") }));
    EXPECT_EQ(last().path(), "/api/v151/zendi/getUserPbxInfo");

    answer(api(20000, R"({"endpoints":{}})"));
    auto none = std::make_shared<get_user_pbx_info>(wim_testing::session_params(), QStringLiteral("a@t"));
    ASSERT_EQ(none->execute(), 0);
    EXPECT_TRUE(none->get_numbers().empty());
}

TEST_F(wim_users_packets_test, id_info_replies)
{
    struct id_case
    {
        const char* name;
        const char* results;
        id_info::kind kind;
        std::vector<std::string> persons;
        const char* child;  // the GUI form's child collection, or none
    };
    const id_case cases[] = {
        { "user", R"({"user":{"sn":"u@t","friendly":"U","firstName":"F","bot":true}})", id_info::kind::user, { "u@t" }, "user" },
        { "chat, a person under its own id", R"({"chat":{"sn":"c@chat","name":"C","memberCount":7,"public":true}})", id_info::kind::chat,
          { "c@chat" }, "chat" },
        { "user without an id", R"({"user":{"sn":"","friendly":"X"}})", id_info::kind::none, {}, nullptr },
        { "both: the user only", R"({"user":{"sn":"u@t"},"chat":{"sn":"c@chat"}})", id_info::kind::user, { "u@t" }, "user" },
        { "a user that is no object", R"({"user":"u@t","chat":{"sn":"c@chat"}})", id_info::kind::chat, { "c@chat" }, "chat" },
        { "nothing", "{}", id_info::kind::none, {}, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer(api(20000, c.results));
        auto request = std::make_shared<get_id_info>(wim_testing::session_params(), QStringLiteral("asked@t"));
        ASSERT_EQ(request->execute(), 0);
        EXPECT_EQ(request->get_info().type, c.kind);
        EXPECT_EQ(person_ids(request->get_persons()), c.persons);
        coll_helper coll(new core::collection(), true);
        request->get_info().serialize(coll);
        EXPECT_EQ(coll.is_value_exist("user"), c.child && std::string_view(c.child) == "user");
        EXPECT_EQ(coll.is_value_exist("chat"), c.child && std::string_view(c.child) == "chat");
    }
    EXPECT_EQ(wim_testing::body_of(last()).substr(0, 26), R"({"params":{"id":"asked@t"})");

    answer(api(20000, R"({"chat":{"sn":"c@chat","name":"C","memberCount":7,"stamp":"cc","public":true}})"));
    auto chat = std::make_shared<get_id_info>(wim_testing::session_params(), QStringLiteral("c@chat"));
    ASSERT_EQ(chat->execute(), 0);
    coll_helper coll(new core::collection(), true);
    chat->get_info().serialize(coll);
    coll_helper form(coll.get_value_as_collection("chat"), false);
    EXPECT_EQ(form.get_value_as_qstring("name"), QStringLiteral("C"));
    EXPECT_EQ(form.get_value_as_int64("member_count"), 7);
    EXPECT_EQ(form.get_value_as_qstring("stamp"), QStringLiteral("cc"));
    EXPECT_TRUE(form.get_value_as_bool("public"));
}

TEST_F(wim_users_packets_test, id_info_batch_keeps_what_names_something)
{
    answer(api(20000, R"({"a":{"chat":{"sn":"a@chat","name":"A"}},"b":{"user":{"sn":"b@t","friendly":"B"}},"":{"user":{"sn":"e@t"}},)"
                      R"("c":{"user":{"sn":""}},"d":"x"})"));
    auto ids = std::make_shared<const std::vector<QString>>(std::vector<QString>{ QStringLiteral("a"), QStringLiteral("b") });
    auto request = std::make_shared<get_id_info_batch>(wim_testing::session_params(), ids);
    ASSERT_EQ(request->execute(), 0);
    EXPECT_EQ(wim_testing::body_of(last()).substr(0, 26), R"({"params":{"ids":["a","b"])");
    EXPECT_EQ(request->get_reply_order(), (std::vector<std::string>{ "a", "b" }));
    EXPECT_EQ(request->get_infos().at("a").type, id_info::kind::chat);
    EXPECT_EQ(request->get_infos().at("b").type, id_info::kind::user);
    // Users become persons; chats do not.
    EXPECT_EQ(person_ids(request->get_persons()), std::vector<std::string>{ "b@t" });

    answer(api(20000, R"({"a":{"chat":{"sn":"a@chat"}}})"));
    auto chats_only = std::make_shared<get_id_info_batch>(wim_testing::session_params(), std::make_shared<const std::vector<QString>>());
    ASSERT_EQ(chats_only->execute(), 0);
    EXPECT_EQ(wim_testing::body_of(last()).substr(0, 20), R"({"params":{"ids":[]})");
    EXPECT_EQ(chats_only->get_persons(), nullptr);
}

TEST_F(wim_users_packets_test, mute_and_counter_bodies_follow_the_api_version)
{
    const auto params_of = [this] {
        return QJsonDocument::fromJson(QByteArray::fromStdString(wim_testing::body_of(last()))).object().value(QStringLiteral("params")).toObject();
    };
    answer(api(20000));
    ASSERT_EQ(std::make_shared<contacts_mute>(wim_testing::session_params(), QStringLiteral("a@t"), 0, false)->execute(), 0);
    EXPECT_EQ(params_of(), (QJsonObject{ { "sn", "a@t" }, { "duration", 0 }, { "tieCounter", false } }));
    EXPECT_EQ(last().path(), "/api/v151/zendi/contacts/mute");
    ASSERT_EQ(std::make_shared<contacts_mute>(wim_testing::session_params(), QStringLiteral("a@t"), -5'000'000'000LL, true)->execute(), 0);
    EXPECT_EQ(params_of().value(QStringLiteral("duration")).toInteger(), -5'000'000'000LL);
    ASSERT_EQ(std::make_shared<contacts_counter>(wim_testing::session_params(), QStringLiteral("a@t"), false)->execute(), 0);
    EXPECT_EQ(params_of(), (QJsonObject{ { "sn", "a@t" }, { "enable", false } }));

    // Below version 106 the mute goes without the tie to the counter, and the counter not at all.
    transport_testing::set_product_overrides({ {}, { { config::values::api_version, int64_t(105) } } });
    ASSERT_EQ(core::get_client_api_versions().effective(), 105);
    ASSERT_EQ(std::make_shared<contacts_mute>(wim_testing::session_params(), QStringLiteral("a@t"), 60, true)->execute(), 0);
    EXPECT_EQ(params_of(), (QJsonObject{ { "sn", "a@t" }, { "duration", 60 } }));
    EXPECT_FALSE(contacts_counter(wim_testing::session_params(), QStringLiteral("a@t"), true).is_api_version_supported());
}

TEST_F(wim_users_packets_test, subscriptions_of_one_kind_travel_as_one_entry)
{
    using namespace core::wim::subscriptions;
    const event_subscribe::subscription_ptr first =
        std::make_shared<status_subscription>(std::vector<QString>{ QStringLiteral("a"), QStringLiteral("b") });
    const event_subscribe::subscription_ptr second = std::make_shared<status_subscription>(std::vector<QString>{ QStringLiteral("c") });
    const event_subscribe::subscription_ptr mails = std::make_shared<mails_counter_subscription>();
    for (const auto& s : { first, second, mails })
        s->mark_requested();
    auto request = std::make_shared<event_subscribe>(wim_testing::session_params(),
                                                     std::vector<event_subscribe::subscription_ptr>{ first, mails, second });
    answer(api(20000));
    ASSERT_EQ(request->execute(), 0);
    EXPECT_EQ(last().path(), "/api/v151/zendi/eventSubscribe");
    const auto entries = QJsonDocument::fromJson(QByteArray::fromStdString(wim_testing::body_of(last())))
                             .object().value(QStringLiteral("params")).toObject().value(QStringLiteral("subscriptions"))
                             .toArray();
    QJsonObject by_type;
    for (const auto& entry : entries)
        by_type.insert(entry[QStringLiteral("type")].toString(), entry[QStringLiteral("data")]);
    EXPECT_EQ(entries.size(), 2);
    EXPECT_EQ(by_type, (QJsonObject{ { "status", QJsonObject{ { "contacts", QJsonArray{ "a", "b", "c" } } } }, { "unreadEmailsCount", QJsonObject{} } }));
    EXPECT_EQ(request->types_text(), QStringLiteral("status, unreadEmailsCount"));

    // A failure makes the still requested ones wanted again; a success makes all active.
    second->mark_active();
    request->reset_requested();
    EXPECT_EQ(first->get_state(), subscription_base::state::wanted);
    EXPECT_EQ(second->get_state(), subscription_base::state::active);
    request->mark_all_active();
    EXPECT_EQ(mails->get_state(), subscription_base::state::active);
}

TEST_F(wim_users_packets_test, contact_list_and_ignore_list_queries)
{
    // The query after the session id, with the random request id shown as R.
    const auto query = [this] {
        std::string target = last().target;
        target = target.substr(target.find("aimsid=") + 7);
        target = target.substr(target.find('&'));
        const auto r = target.find("&r=");
        if (r != std::string::npos)
            target.replace(r + 3, 36, "R");
        return target;
    };
    const QString odd = QStringLiteral("a b&c+ü@t");
    struct query_case
    {
        const char* name;
        std::shared_ptr<wim_packet> packet;
        const char* path;
        std::string expected;
    };
    const auto params = wim_testing::session_params();
    const query_case cases[] = {
        { "add", std::make_shared<add_buddy>(params, odd, QStringLiteral("My group"), QStringLiteral("hi there")), "/api/v151/wim/buddylist/addBuddy",
          "&r=R&buddy=a%20b%26c%2B%C3%BC%40t&group=My%20group&authorizationMsg=hi%20there&preAuthorized=1" },
        { "add without a group", std::make_shared<add_buddy>(params, QStringLiteral("a@t"), QString(), QString()), "/api/v151/wim/buddylist/addBuddy",
          "&r=R&buddy=a%40t&authorizationMsg=&preAuthorized=1" },
        { "remove", std::make_shared<remove_buddy>(params, odd), "/api/v151/wim/buddylist/removeBuddy", "&buddy=a%20b%26c%2B%C3%BC%40t&r=R&allGroups=1" },
        { "rename", std::make_shared<set_buddy_attribute>(params, QStringLiteral("a@t"), QStringLiteral("Ann & co")),
          "/api/v151/wim/buddylist/setBuddyAttribute", "&buddy=a%40t&friendly=Ann%20%26%20co&r=R" },
        { "ignore", std::make_shared<set_permit_deny>(params, QStringLiteral("x+y@t"), set_permit_deny::ignore), "/api/v151/wim/preference/setPermitDeny",
          "&r=R&pdIgnore=x%2By%40t" },
        { "stop ignoring", std::make_shared<set_permit_deny>(params, QStringLiteral("x@t"), set_permit_deny::ignore_remove),
          "/api/v151/wim/preference/setPermitDeny", "&r=R&pdIgnoreRemove=x%40t&pdBlockRemove=x%40t" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer(R"({"response":{"statusCode":200,"statusText":"OK","data":{}}})");
        ASSERT_EQ(c.packet->execute(), 0);
        EXPECT_EQ(last().path(), c.path);
        EXPECT_EQ(query(), c.expected);
    }
    // The reply must carry "data".
    answer(R"({"response":{"statusCode":200,"statusText":"OK"}})");
    EXPECT_EQ(std::make_shared<remove_buddy>(params, QStringLiteral("a@t"))->execute(), wpie_http_parse_response);

    answer(R"({"response":{"statusCode":200,"statusText":"OK","data":{"blocks":["a"],"ignores":["b","a",7],"persons":[{"sn":"b","friendly":"B"}]}}})");
    auto list = std::make_shared<get_permit_deny>(params);
    ASSERT_EQ(list->execute(), 0);
    EXPECT_EQ(last().target.substr(last().target.find("&friendly")), "&friendly=1");
    EXPECT_EQ(list->get_permit_info().get_ignore_list(), (QSet<QString>{ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(person_ids(list->get_permit_info().get_persons()), std::vector<std::string>{ "b" });
    answer(R"({"response":{"statusCode":200,"statusText":"OK","data":{"ignores":"x"}}})");
    auto none = std::make_shared<get_permit_deny>(params);
    EXPECT_EQ(none->execute(), 0);
    EXPECT_TRUE(none->get_permit_info().get_ignore_list().isEmpty());

    rapidjson::Document doc;
    doc.Parse(R"({"ignores":"x"})");
    EXPECT_EQ(permit_info().unserialize(doc), wpie_http_parse_response);
    doc.Parse(R"({"blocks":[]})");
    EXPECT_EQ(permit_info().unserialize(doc), 0);
}

TEST_F(wim_users_packets_test, contact_reports_name_their_reason)
{
    struct reason_case
    {
        const char* gui;
        const char* wire;
    };
    const reason_case cases[] = { { "porn", "porno" }, { "spam", "spam" }, { "violation", "violation" }, { "Spam", "other" }, { "", "other" } };
    for (const auto& c : cases)
    {
        answer(api(20000));
        ASSERT_EQ(std::make_shared<report_contact>(wim_testing::session_params(), QStringLiteral("a@t"), report_reason_from_text(QString::fromUtf8(c.gui)))
                      ->execute(),
                  0);
        const QJsonValue params = QJsonDocument::fromJson(QByteArray::fromStdString(wim_testing::body_of(last()))).object().value(QStringLiteral("params"));
        EXPECT_EQ(params.toObject(), (QJsonObject{ { "sn", "a@t" }, { "context", "profile" }, { "reason", c.wire } })) << c.gui;
    }
    EXPECT_EQ(last().path(), "/api/v151/zendi/reportAbuse");
}
