// The account's contact list: its JSON form (cache file and server buddy list), its collections
// for the GUI, and its small queries and setters.

#include <gtest/gtest.h>

#include "configuration_support.h"
#include "core/urls/service_urls.h"
#include "core/wim/contactlist.h"
#include "wim_test_support.h"

using namespace core;
using namespace core::wim;
using namespace core::wim_testing;

namespace
{
    contactlist read_list(std::string_view json)
    {
        contactlist list;
        EXPECT_EQ(list.unserialize_json(parse_json(json)), 0);
        return list;
    }

    std::string json_of(const contactlist& list)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        list.serialize_json(doc, doc.GetAllocator());
        return json_text(doc);
    }

    std::string buddy_json(const cl_presence& presence)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        presence.serialize_json(doc, doc.GetAllocator());
        return json_text(doc);
    }

    // Contact ids of every group of a list collection, group by group.
    std::vector<std::vector<std::string>> contacts_of(const coll_helper& coll)
    {
        std::vector<std::vector<std::string>> out;
        const auto* groups = coll.get_value_as_array("groups");
        for (int32_t g = 0; groups && g < groups->size(); ++g)
        {
            const coll_helper group(groups->get_at(g)->get_as_collection(), false);
            const auto* contacts = group.get_value_as_array("contacts");
            out.emplace_back();
            for (int32_t c = 0; contacts && c < contacts->size(); ++c)
                out.back().push_back(coll_helper(contacts->get_at(c)->get_as_collection(), false).get_value_as_string("aimId"));
        }
        return out;
    }

    const char* const cache_file = R"json({
        "groups": [
            {"name": "General", "id": 1, "buddies": [
                {"aimId": "ann@uin", "friendly": "Ann", "nick": "ann", "official": 1, "userState": {"lastseen": 1700000000},
                 "status": {"status": "coffee", "startTime": 5}, "capabilities": ["b", "a", 3], "outgoingCount": 4},
                {"aimId": "team@chat.sendrik", "friendly": "Team", "chatType": "channel", "public": true},
                {"friendly": "no id"},
                {"aimId": "bob@uin", "friendly": "Bob (first)"}]},
            {"name": "text id", "id": "2", "buddies": [{"aimId": "lost@uin"}]},
            {"name": "too big", "id": 2147483648, "buddies": [{"aimId": "lost@uin"}]},
            {"id": 3, "buddies": [{"aimId": "bob@uin", "friendly": "Bob (second)"}, {"aimId": "ignored@uin"}]},
            {"name": "empty", "id": 4}],
        "ignorelist": [{"aimId": "ignored@uin"}, {"aimid": "wrong key"}, {"aimId": 5}]})json";
}

TEST(contact_list, reads_the_cache_file_form)
{
    const auto list = read_list(cache_file);
    ASSERT_EQ(list.get_groups().size(), 3u) << "groups without an integer id of 32 bits are dropped";
    EXPECT_EQ(list.get_groups()[0]->buddies.size(), 3u) << "a buddy without an id is dropped";
    EXPECT_EQ(list.get_groups()[2]->name, "empty");
    EXPECT_EQ(list.get_aimids(), (QStringList{ "ann@uin", "bob@uin", "ignored@uin", "team@chat.sendrik" }));
    EXPECT_FALSE(list.exist(std::string_view("lost@uin")));
    EXPECT_TRUE(list.exist(QStringLiteral("ann@uin")));

    // The id listed twice: one index entry, the one read last; both groups keep their own.
    EXPECT_EQ(list.get_presence("bob@uin")->friendly, "Bob (second)");
    EXPECT_EQ(list.get_groups()[0]->buddies[2]->presence->friendly, "Bob (first)");
    EXPECT_NE(list.get_groups()[0]->buddies[2], list.get_groups()[1]->buddies[0]);
    EXPECT_LT(list.get_groups()[0]->buddies[0]->id, list.get_groups()[0]->buddies[1]->id);

    const auto ann = list.get_presence("ann@uin");
    EXPECT_TRUE(ann->is_official);
    EXPECT_EQ(ann->lastseen.get_time(), std::optional<int64_t>(1700000000));
    EXPECT_EQ(ann->status.get_status(), "coffee");
    EXPECT_EQ(ann->capabilities, (std::set<std::string>{ "a", "b" }));
    EXPECT_EQ(ann->outgoing_msg_count, 4);
    EXPECT_FALSE(ann->is_chat);
    const auto team = list.get_presence("team@chat.sendrik");
    EXPECT_TRUE(team->is_chat);
    EXPECT_TRUE(team->is_channel);
    EXPECT_TRUE(list.get_user_type("nobody").empty());

    EXPECT_EQ(list.get_ignore_list(), (QStringList{ "ignored@uin" }));

    // The names for the archive: the first record of an id stays.
    const auto persons = list.get_persons();
    EXPECT_EQ(persons->at("bob@uin").friendly, "Bob (first)");
    EXPECT_EQ(persons->at("ann@uin").official, std::optional<bool>(true));
    EXPECT_EQ(persons->at("ann@uin").nick, "ann");
    EXPECT_EQ(list.get_changed_status(), contactlist::changed_status::none);
}

TEST(contact_list, json_form_writes_members_in_order_and_reads_back)
{
    transport_testing::configuration_scope scope;
    auto list = read_list(cache_file);
    const auto text = json_of(list);
    const auto again = read_list(text);
    EXPECT_EQ(json_of(again), text);

    const auto doc = parse_json(text);
    EXPECT_EQ(json_text(doc["groups"][0]["buddies"][0]),
              R"({"aimId":"ann@uin","friendly":"Ann","nick":"ann","counterEnabled":true,"official":true,"outgoingCount":4,)"
              R"("userState":{"lastseen":1700000000},"status":{"status":"coffee","text":"","startTime":5,"isSending":false},)"
              R"("bot":false,"isFederation":false,"capabilities":["a","b"]})");
    EXPECT_EQ(json_text(doc["groups"][0]["buddies"][1]),
              R"({"aimId":"team@chat.sendrik","friendly":"Team","counterEnabled":true,"public":true,"chatType":"channel","bot":false,"isFederation":false})");
    EXPECT_EQ(json_text(doc["groups"][1]), R"j({"name":"","id":3,"buddies":[{"aimId":"bob@uin","friendly":"Bob (second)","counterEnabled":true,)j"
                                           R"("bot":false,"isFederation":false},{"aimId":"ignored@uin","counterEnabled":true,"bot":false,"isFederation":false}]})");
    EXPECT_EQ(json_text(doc["ignorelist"]), R"([{"aimId":"ignored@uin"}])");
}

TEST(contact_list, presence_members_and_their_reading_rules)
{
    struct case_t
    {
        const char* json;
        std::function<void(const cl_presence&)> check;
    };
    const case_t cases[] = {
        { R"({"chatType": "Channel"})", [](const cl_presence& p) { EXPECT_FALSE(p.is_channel); } },
        { R"({"autoAddition": ""})", [](const cl_presence& p) { EXPECT_FALSE(p.auto_added); } },
        { R"({"autoAddition": "x"})", [](const cl_presence& p) { EXPECT_TRUE(p.auto_added); } },
        { R"({"autoAddition": true})", [](const cl_presence& p) { EXPECT_TRUE(p.auto_added) << "kept"; } },
        { R"({"outgoingCount": "9", "mute": "yes", "friendly": 5})", [](const cl_presence& p) {
              EXPECT_EQ(p.outgoing_msg_count, 7);
              EXPECT_FALSE(p.muted);
              EXPECT_EQ(p.friendly, "kept");
          } },
        { R"({"mute": 2, "counterEnabled": 0, "deleted": true, "bot": 1})", [](const cl_presence& p) {
              EXPECT_TRUE(p.muted);
              EXPECT_FALSE(p.counter_enabled);
              EXPECT_TRUE(p.deleted);
              EXPECT_TRUE(p.is_bot);
              EXPECT_EQ(p.lastseen.get_state(), last_seen::bot);
          } },
        { R"({"userState": "absent", "lastseen": 10})", [](const cl_presence& p) {
              EXPECT_EQ(p.lastseen.get_state(), last_seen::absent);
              EXPECT_FALSE(p.lastseen.get_time()) << "a state drops the time";
          } },
        { R"({"lastseen": -4})", [](const cl_presence& p) { EXPECT_FALSE(p.lastseen.get_time()); } },
        { R"({"userState": {"state": "blocked"}})", [](const cl_presence& p) { EXPECT_EQ(p.lastseen.get_state(), last_seen::blocked); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        cl_presence presence;
        presence.friendly = "kept";
        presence.auto_added = true;
        presence.outgoing_msg_count = 7;
        presence.search_cache_friendly = "KEPT";
        presence.friendly_words = { "KEPT" };
        presence.unserialize_json(parse_json(c.json));
        EXPECT_TRUE(presence.search_cache_friendly.empty());
        EXPECT_TRUE(presence.friendly_words.empty());
        c.check(presence);
    }

    cl_presence quiet;
    quiet.auto_added = true;
    EXPECT_EQ(buddy_json(quiet), R"({"counterEnabled":true,"autoAddition":"autoAddSaved","bot":false,"isFederation":false})");
}

TEST(contact_list, older_protocols_learn_the_counter_from_the_mute_flag)
{
    transport_testing::configuration_scope scope;
    cl_presence muted;
    muted.muted = true;
    muted.counter_enabled = true;
    EXPECT_EQ(buddy_json(muted), R"({"mute":true,"counterEnabled":true,"bot":false,"isFederation":false})");

    transport_testing::set_product_overrides({ {}, { { config::values::api_version, int64_t(105) } } });
    ASSERT_LT(get_client_api_versions().effective(), 106);
    EXPECT_EQ(buddy_json(muted), R"({"mute":true,"counterEnabled":false,"bot":false,"isFederation":false})");
}

TEST(contact_list, collections_for_the_gui)
{
    const auto list = read_list(cache_file);
    auto whole = new_collection();
    list.serialize_collection(whole, "");
    EXPECT_FALSE(whole.is_value_exist("type"));
    EXPECT_EQ(contacts_of(whole), (std::vector<std::vector<std::string>>{ { "ann@uin", "team@chat.sendrik", "bob@uin" }, { "bob@uin" }, {} }))
        << "ignored contacts are left out";

    const auto* groups = whole.get_value_as_array("groups");
    const coll_helper first(groups->get_at(0)->get_as_collection(), false);
    EXPECT_TRUE(has_exactly_keys(first, { "group_name", "group_id", "added", "removed", "contacts" }));
    EXPECT_FALSE(coll_helper(groups->get_at(1)->get_as_collection(), false).is_value_exist("group_name"));

    const coll_helper ann(first.get_value_as_array("contacts")->get_at(0)->get_as_collection(), false);
    EXPECT_TRUE(has_exactly_keys(ann, { "aimId", "friendly", "nick", "is_chat", "mute", "counterEnabled", "official", "outgoingCount",
                                        "livechat", "public", "channel", "autoAddition", "deleted", "bot", "isFederation", "lastseen",
                                        "status" }));
    EXPECT_EQ(child(ann, "lastseen").get_value_as_int64("time"), 1700000000);
    EXPECT_EQ(child(ann, "status").get_value_as_string("status"), "coffee");

    auto diff = new_collection();
    list.serialize_collection(diff, "deleted");
    EXPECT_EQ(diff.get_value_as_string("type"), "deleted");

    auto ignored = new_collection();
    list.serialize_contact("ignored@uin", ignored);
    EXPECT_EQ(contacts_of(ignored), (std::vector<std::vector<std::string>>{ { "ignored@uin" } }));
    auto bob = new_collection();
    list.serialize_contact("bob@uin", bob);
    EXPECT_EQ(contacts_of(bob), (std::vector<std::vector<std::string>>{ { "bob@uin" }, { "bob@uin" } }));
    auto nobody = new_collection();
    list.serialize_contact("BOB@uin", nobody);
    EXPECT_FALSE(nobody.is_value_exist("groups"));

    auto aimids = new_collection();
    list.serialize_ignorelist(aimids);
    ASSERT_EQ(aimids.get_value_as_array("aimids")->size(), 1);
    EXPECT_EQ(aimids.get_value_as_array("aimids")->get_at(0)->get_as_string(), "ignored@uin");
}

TEST(contact_list, changes_mark_what_is_to_be_saved)
{
    using status = contactlist::changed_status;
    auto list = read_list(cache_file);

    list.set_outgoing_msg_count("ann@uin", -1);
    EXPECT_EQ(list.get_changed_status(), status::none);
    EXPECT_EQ(list.get_presence("ann@uin")->outgoing_msg_count, 4);
    list.set_outgoing_msg_count("nobody", 3);
    EXPECT_EQ(list.get_changed_status(), status::none);
    list.set_outgoing_msg_count("ann@uin", 9);
    EXPECT_EQ(list.get_presence("ann@uin")->outgoing_msg_count, 9);
    EXPECT_EQ(list.get_changed_status(), status::presence);

    list.ignore_contact("ignored@uin");
    EXPECT_EQ(list.get_changed_status(), status::presence) << "an id already ignored changes nothing";
    list.ignore_contact("ann@uin");
    EXPECT_EQ(list.get_changed_status(), status::full);
    list.set_changed_status(status::presence);
    EXPECT_EQ(list.get_changed_status(), status::full) << "a presence change never downgrades a full save";
    list.set_outgoing_msg_count("ann@uin", 10);
    EXPECT_EQ(list.get_changed_status(), status::full);
    list.set_changed_status(status::none);
    EXPECT_EQ(list.get_changed_status(), status::none);

    list.unignore_contact("nobody");
    EXPECT_EQ(list.get_changed_status(), status::none);
    list.unignore_contact("ann@uin");
    EXPECT_EQ(list.get_changed_status(), status::full);
    EXPECT_FALSE(list.is_ignored("ann@uin"));

    list.set_changed_status(status::none);
    EXPECT_FALSE(list.is_search_outdated());
    list.set_ignore_list({ "x@uin" });
    EXPECT_EQ(list.get_ignore_list(), (QStringList{ "x@uin" }));
    EXPECT_EQ(list.get_changed_status(), status::full);
    EXPECT_TRUE(list.is_search_outdated());
}
