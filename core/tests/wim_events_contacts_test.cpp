// Own-profile, presence and contact-list events: what each reads from event data, and how the
// contact list takes in a diff, a presence change and a whole new list.

#include <gtest/gtest.h>

#include "core/wim/contactlist.h"
#include "core/wim/events/fetch_event_contacts.h"
#include "core/wim/events/fetch_event_list.h"
#include "wim_test_support.h"

using namespace core::wim;
using namespace core::wim_testing;

namespace
{
    template <typename Event>
    std::shared_ptr<Event> parse_event(std::string_view type, std::string_view data, int32_t expected_code)
    {
        auto event = std::dynamic_pointer_cast<Event>(make_fetch_event(type, QStringLiteral("me@uin")));
        EXPECT_TRUE(event) << type;
        if (event)
        {
            EXPECT_EQ(event->parse(parse_json(data)), expected_code) << type << " " << data;
        }
        return event;
    }

    std::shared_ptr<contactlist> list_of(std::string_view json)
    {
        auto list = std::make_shared<contactlist>();
        list->unserialize_json(parse_json(json));
        return list;
    }

    std::shared_ptr<contactlist> diff_of(std::string_view json)
    {
        auto diff = std::make_shared<contactlist>();
        diff->unserialize_diff_json(parse_json(json));
        return diff;
    }

    // "group id: contact, contact | group id: ..." in list order.
    std::string layout(const contactlist& list)
    {
        std::string out;
        for (const auto& group : list.get_groups())
        {
            if (!out.empty())
                out += " | ";
            out += std::to_string(group->id) + ":";
            for (const auto& buddy : group->buddies)
                out += " " + buddy->aimid;
        }
        return out;
    }

    constexpr std::string_view two_groups = R"({"groups": [
        {"id": 1, "name": "Work", "buddies": [{"aimId": "a@uin", "friendly": "A"}, {"aimId": "b@uin", "friendly": "B"}]},
        {"id": 2, "name": "Home", "buddies": [{"aimId": "b@uin", "friendly": "B"}, {"aimId": "c@uin", "friendly": "C"}]}]})";
}

TEST(contact_events, parse_codes_and_fields)
{
    struct case_t
    {
        const char* type;
        const char* data;
        int32_t code;
    };
    const case_t cases[] = {
        { "myInfo", R"({"aimId": "me@uin", "friendly": "Me"})", 0 },
        { "myInfo", R"({"friendly": "Me"})", -1 },
        { "presence", R"({"aimId": "a@uin", "friendly": "A"})", 0 },
        { "presence", R"({"friendly": "A"})", 15 },
        { "status", R"({"sn": "a@uin", "status": "😀"})", 0 },
        { "status", R"({"sn": "a@uin"})", 15 },
        { "status", R"({"sn": "", "status": "😀"})", 15 },
        { "userState", R"({"sn": "a@uin", "userState": {"state": "absent"}})", 0 },
        { "userState", R"({"sn": 5})", 15 },
        { "trustStatus", R"({"trusted": true})", 0 },
        { "trustStatus", R"({"trusted": 1})", 0 },
        { "trustStatus", R"({"trusted": "yes"})", 15 },
        { "trustStatus", R"([])", 15 },
        { "buddylist", R"({"groups": []})", 0 },
        { "diff", R"([])", 0 },
        { "diff", R"({"type": "created"})", 15 },
        { "userAddedToBuddyList", R"({"requester": "a@uin", "displayAIMid": "A"})", 0 },
        { "userAddedToBuddyList", R"({"requester": "", "displayAIMid": "A"})", -1 },
        { "userAddedToBuddyList", R"({"requester": "a@uin"})", -1 },
        { "archive", R"({"contentVersion": 7})", 0 },
        { "archive", R"({"contentVersion": 3000000000})", 15 },
        { "archive", R"({"contentVersion": "7"})", 15 },
    };
    for (const auto& c : cases)
    {
        auto event = make_fetch_event(c.type, QStringLiteral("me@uin"));
        ASSERT_TRUE(event) << c.type;
        EXPECT_EQ(event->parse(parse_json(c.data)), c.code) << c.type << " " << c.data;
    }

    // A failed trust event keeps the default flag; a presence without an id keeps an empty one.
    const auto trust = parse_event<fetch_event_trust_status>("trustStatus", R"({"trusted": "yes"})", 15);
    EXPECT_EQ(trust->is_trusted(), fetch_event_trust_status().is_trusted());
    EXPECT_TRUE(parse_event<fetch_event_presence>("presence", R"({"friendly": "A"})", 15)->get_aimid().empty());
    EXPECT_EQ(parse_event<fetch_event_archived_chats>("archive", R"({"contentVersion": 7})", 0)->get_content_version(), 7);
}

TEST(contact_events, diff_keeps_the_first_fragment_of_a_type_and_every_person)
{
    const auto diff = parse_event<fetch_event_diff>("diff", R"([
        {"type": "updated", "data": [{"id": 1, "buddies": [{"aimId": "a@uin", "friendly": "A1"}]}]},
        {"type": "updated", "data": [{"id": 1, "buddies": [{"aimId": "b@uin", "friendly": "B"}, {"aimId": "a@uin", "friendly": "A2"}]}]},
        {"type": 5, "data": [{"id": 3, "buddies": []}]},
        {"type": "deleted"},
        "junk"])", 0);
    ASSERT_EQ(diff->get_diff()->size(), 2u);
    EXPECT_EQ(layout(*diff->get_diff()->at("updated")), "1: a@uin");
    EXPECT_EQ(layout(*diff->get_diff()->at("")), "3:") << "a type that is no text is the empty type";
    EXPECT_EQ(diff->get_diff()->count("deleted"), 0u) << "no data, no fragment";
    ASSERT_EQ(diff->get_persons()->size(), 2u);
    EXPECT_EQ(diff->get_persons()->at("a@uin").friendly, "A1") << "the first person record wins";
}

TEST(contact_list_merge, created_deleted_and_unknown_types)
{
    struct case_t
    {
        const char* name;
        const char* type;
        const char* diff;
        const char* layout;
        std::vector<std::string> removed;
        std::vector<std::string> index;
    };
    const case_t cases[] = {
        { "created in an existing group", "created", R"([{"id": 1, "buddies": [{"aimId": "d@uin"}]}])", "1: a@uin b@uin d@uin | 2: b@uin c@uin",
          {}, { "a@uin", "b@uin", "c@uin", "d@uin" } },
        { "created with added also makes a second group of that id", "created", R"([{"id": 2, "added": 1, "name": "N", "buddies": [{"aimId": "d@uin"}]}])",
          "1: a@uin b@uin | 2: b@uin c@uin d@uin | 2: d@uin", {}, { "a@uin", "b@uin", "c@uin", "d@uin" } },
        { "created for an unknown group without added", "created", R"([{"id": 9, "buddies": [{"aimId": "d@uin"}]}])", "1: a@uin b@uin | 2: b@uin c@uin",
          {}, { "a@uin", "b@uin", "c@uin" } },
        { "deleting a contact held by two groups removes it from one only", "deleted", R"([{"id": 1, "buddies": [{"aimId": "b@uin"}]}])",
          "1: a@uin | 2: b@uin c@uin", {}, { "a@uin", "b@uin", "c@uin" } },
        { "deleting a contact of one group removes it", "deleted", R"([{"id": 2, "buddies": [{"aimId": "c@uin"}]}])", "1: a@uin b@uin | 2: b@uin",
          { "c@uin" }, { "a@uin", "b@uin" } },
        { "a removed group goes whole; its other contacts stay indexed", "deleted", R"([{"id": 2, "removed": true, "buddies": [{"aimId": "c@uin"}]}])",
          "1: a@uin b@uin", { "c@uin" }, { "a@uin", "b@uin" } },
        { "an unknown type changes nothing", "moved", R"([{"id": 1, "buddies": [{"aimId": "a@uin"}]}])", "1: a@uin b@uin | 2: b@uin c@uin", {},
          { "a@uin", "b@uin", "c@uin" } },
        { "a group without an integer id is skipped", "created", R"([{"id": "1", "buddies": [{"aimId": "d@uin"}]}, {"id": 1, "buddies": [{"sn": "x"}]}])",
          "1: a@uin b@uin | 2: b@uin c@uin", {}, { "a@uin", "b@uin", "c@uin" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto list = list_of(two_groups);
        list->set_changed_status(contactlist::changed_status::none);
        std::vector<std::string> removed;
        list->merge_from_diff(c.type, diff_of(c.diff), removed);
        EXPECT_EQ(layout(*list), c.layout);
        EXPECT_EQ(removed, c.removed);
        QStringList index;
        for (const auto& id : c.index)
            index.push_back(QString::fromStdString(id));
        EXPECT_EQ(list->get_aimids(), index);
        const bool known = std::string_view(c.type) == "created" || std::string_view(c.type) == "deleted";
        EXPECT_EQ(list->get_changed_status(), known ? contactlist::changed_status::full : contactlist::changed_status::none);
        EXPECT_EQ(list->is_search_outdated(), known);
    }
}

TEST(contact_list_merge, presence_updates)
{
    auto list = list_of(R"({"groups": [{"id": 1, "buddies": [
        {"aimId": "a@uin", "friendly": "A", "abContactName": "Book A", "largeIconId": "L1", "outgoingCount": 5},
        {"aimId": "bot@uin", "friendly": "Bot", "userState": {"state": "bot"}}]}]})");
    list->set_changed_status(contactlist::changed_status::none);

    // Only the large icon changes: the icons-changed flag is set; the book name is not copied.
    auto presence = std::make_shared<cl_presence>();
    presence->unserialize_json(parse_json(R"({"friendly": "A", "abContactName": "Other", "largeIconId": "L2"})"));
    list->get_presence("a@uin")->search_cache_friendly = "A";
    list->update_presence("a@uin", presence);
    EXPECT_TRUE(list->is_icons_changed());
    EXPECT_EQ(list->get_presence("a@uin")->large_icon_id, "L2");
    EXPECT_EQ(list->get_presence("a@uin")->ab_contact_name, "Book A");
    EXPECT_TRUE(list->get_presence("a@uin")->search_cache_friendly.empty()) << "the book name differed: the search forms go";
    EXPECT_EQ(list->get_presence("a@uin")->outgoing_msg_count, 5);
    EXPECT_EQ(list->get_changed_status(), contactlist::changed_status::presence);

    // A bot's last-seen state stays; a contact that is not listed is not added.
    auto bot = std::make_shared<cl_presence>();
    bot->unserialize_json(parse_json(R"({"friendly": "Bot 2", "lastseen": 100})"));
    list->update_presence("bot@uin", bot);
    EXPECT_EQ(list->get_presence("bot@uin")->lastseen.get_state(), last_seen::bot);
    EXPECT_EQ(list->get_presence("bot@uin")->friendly, "Bot 2");
    EXPECT_FALSE(list->is_icons_changed());
    list->update_presence("nobody@uin", bot);
    EXPECT_FALSE(list->exist(std::string_view("nobody@uin")));

    // "updated" diffs go the same way and never downgrade a pending full save.
    list->set_changed_status(contactlist::changed_status::full);
    std::vector<std::string> removed;
    list->merge_from_diff("updated", diff_of(R"([{"id": 7, "buddies": [{"aimId": "a@uin", "friendly": "A new"}]}])"), removed);
    EXPECT_EQ(list->get_presence("a@uin")->friendly, "A new") << "group ids are not compared";
    EXPECT_EQ(list->get_changed_status(), contactlist::changed_status::full);
}

TEST(contact_list_merge, a_new_whole_list_keeps_local_counts_and_names_avatars_to_reload)
{
    auto list = list_of(R"({"groups": [{"id": 1, "buddies": [
        {"aimId": "a@uin", "iconId": "i1", "outgoingCount": 5}, {"aimId": "b@uin", "iconId": "i2"}, {"aimId": "gone@uin"}]}]})");
    const auto received = list_of(R"({"groups": [{"id": 4, "name": "All", "buddies": [
        {"aimId": "a@uin", "iconId": "i1", "outgoingCount": 0}, {"aimId": "b@uin", "iconId": "i3"}, {"aimId": "new@uin"}]}]})");
    list->set_changed_status(contactlist::changed_status::none);
    const auto reload = list->update_cl(*received);
    EXPECT_EQ(reload, (std::vector<std::string>{ "b@uin", "gone@uin" }));
    EXPECT_EQ(layout(*list), "4: a@uin b@uin new@uin");
    EXPECT_EQ(list->get_presence("a@uin")->outgoing_msg_count, 5);
    EXPECT_FALSE(list->exist(std::string_view("gone@uin")));
    EXPECT_EQ(list->get_changed_status(), contactlist::changed_status::full);
    EXPECT_TRUE(list->is_search_outdated());
}
