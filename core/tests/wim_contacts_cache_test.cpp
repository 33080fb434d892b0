// Contact caches and multi-caches: their changes, their persons and their JSON form.

#include <gtest/gtest.h>

#include "core/tools/json_helper.h"
#include "core/wim/contacts_cache.h"

using namespace core::wim;

namespace
{
    cached_contact named(const char* id, const char* friendly, std::optional<bool> official = {})
    {
        cached_contact c;
        c.aimid = QString::fromLatin1(id);
        cached_contact_details details;
        details.friendly = QString::fromLatin1(friendly);
        details.nick = QStringLiteral("nick-") + c.aimid;
        details.official = official;
        c.details = details;
        return c;
    }

    cached_contact bare(const char* id)
    {
        cached_contact c;
        c.aimid = QString::fromLatin1(id);
        return c;
    }

    rapidjson::Document parse(const char* text)
    {
        rapidjson::Document doc;
        doc.Parse(text);
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }

    std::string written(const contacts_cache& cache)
    {
        rapidjson::Document doc(rapidjson::kObjectType);
        cache.write_json(doc, doc.GetAllocator());
        return core::tools::make_json_text(doc);
    }
}

TEST(wim_contacts_cache, changes_keep_order_and_mark_the_cache)
{
    contacts_cache cache(QStringLiteral("favorites"));
    EXPECT_FALSE(cache.is_changed());
    cache.set_contacts({ bare("a"), bare("b"), bare("c") });
    EXPECT_TRUE(cache.is_changed());

    cache.set_changed(false);
    cache.add_or_update(named("b", "Bea"));
    EXPECT_TRUE(cache.is_changed());
    ASSERT_EQ(cache.get_contacts().size(), 3u);
    EXPECT_EQ(cache.get_contacts()[1].aimid, QStringLiteral("b"));
    EXPECT_EQ(cache.get_contacts()[1].details->friendly, QStringLiteral("Bea"));

    cache.set_changed(false);
    cache.remove_contact(QStringLiteral("nobody"));
    EXPECT_FALSE(cache.is_changed());
    cache.remove_contact(QStringLiteral("a"));
    EXPECT_TRUE(cache.is_changed());
    EXPECT_EQ(cache.get_contacts().front().aimid, QStringLiteral("b"));

    cache.add_or_update(named("d", "Dee", true));
    cache.add_or_update(named("b", "Bee again"));
    const auto persons = cache.make_persons();
    ASSERT_EQ(persons.size(), 2u);
    EXPECT_EQ(persons.at("b").friendly, QStringLiteral("Bee again"));
    EXPECT_EQ(persons.at("d").official, std::optional<bool>(true));
    EXPECT_EQ(persons.at("d").nick, QStringLiteral("nick-d"));
}

TEST(wim_contacts_cache, json_form_round_trip_and_reading_rules)
{
    contacts_cache cache(QStringLiteral("bl"));
    auto timed = named("a", "Ann", true);
    timed.time = 1700000000;
    auto unofficial = named("b", "Ben", false);
    auto nameless = named("c", "");
    cache.set_contacts({ timed, unofficial, nameless, bare("d") });
    EXPECT_EQ(written(cache),
              R"({"bl":[{"aimId":"a","time":1700000000,"friendly":"Ann","official":true},{"aimId":"b","friendly":"Ben"},{"aimId":"c"},{"aimId":"d"}]})");

    auto doc = parse(written(cache).c_str());
    contacts_cache read_back(QStringLiteral("bl"));
    ASSERT_EQ(read_back.read_json(doc), 0);
    EXPECT_FALSE(read_back.is_changed());
    ASSERT_EQ(read_back.get_contacts().size(), 4u);
    EXPECT_EQ(read_back.get_contacts()[0].time, std::optional<int64_t>(1700000000));
    EXPECT_EQ(read_back.get_contacts()[0].details->official, std::optional<bool>(true));
    EXPECT_FALSE(read_back.get_contacts()[1].details->official.has_value());
    EXPECT_FALSE(read_back.get_contacts()[2].details.has_value());
    EXPECT_TRUE(read_back.get_contacts()[1].details->nick.isEmpty());

    struct
    {
        const char* json;
        bool official_set;
    } officials[] = { { R"({"x":[{"aimId":"a","friendly":"A","official":1}]})", true },
                      { R"({"x":[{"aimId":"a","friendly":"A","official":0}]})", false },
                      { R"({"x":[{"aimId":"a","friendly":"A","official":"yes"}]})", false } };
    for (const auto& o : officials)
    {
        contacts_cache c(QStringLiteral("x"));
        ASSERT_EQ(c.read_json(parse(o.json)), 0);
        EXPECT_EQ(c.get_contacts().front().details->official.has_value(), o.official_set) << o.json;
    }

    // A malformed entry stops the reading; what came before stays.
    contacts_cache broken(QStringLiteral("x"));
    EXPECT_EQ(broken.read_json(parse(R"({"x":[{"aimId":"a"},{"friendly":"B"},{"aimId":"c"}]})")), -1);
    EXPECT_EQ(broken.get_contacts().size(), 1u);
    EXPECT_EQ(contacts_cache(QStringLiteral("x")).read_json(parse(R"({"x":{}})")), -1);
    EXPECT_EQ(contacts_cache().read_json(parse(R"({"":[]})")), -1);
    EXPECT_EQ(written(contacts_cache()), "{}");
}

TEST(wim_contacts_cache, multicache_merges_names_and_reads_its_document)
{
    contacts_multicache chat;
    chat.set_cache_contacts(QStringLiteral("admins"), { named("a", "Admin Ann") });
    chat.set_cache_contacts(QStringLiteral("members"), { named("a", "Member Ann"), named("b", "Ben") });
    EXPECT_TRUE(chat.is_changed());
    chat.set_changed(false);
    EXPECT_FALSE(chat.is_changed());

    const auto persons = chat.make_persons();
    EXPECT_EQ(persons.at("a").friendly, QStringLiteral("Admin Ann"));
    EXPECT_EQ(persons.at("b").friendly, QStringLiteral("Ben"));

    chat.remove_contact(QStringLiteral("b"), QStringLiteral("members"));
    EXPECT_TRUE(chat.is_changed());
    chat.remove_contact(QStringLiteral("a"), QStringLiteral("nowhere"));
    EXPECT_TRUE(chat.find_cache(QStringLiteral("nowhere")).get_contacts().empty());
    EXPECT_TRUE(chat.find_cache(QStringLiteral("nowhere")).get_name().isEmpty());

    rapidjson::Document doc(rapidjson::kObjectType);
    chat.write_json(doc, doc.GetAllocator());
    EXPECT_EQ(core::tools::make_json_text(doc),
              R"({"caches":[{"admins":[{"aimId":"a","friendly":"Admin Ann"}]},{"members":[{"aimId":"a","friendly":"Member Ann"}]}]})");

    // Numbers and empty objects between caches are passed over.
    contacts_multicache read_back;
    ASSERT_EQ(read_back.read_json(parse(R"({"caches":[{"admins":[{"aimId":"a"}]},5,{},{"members":[{"aimId":"b"}]}]})")), 0);
    ASSERT_EQ(read_back.get_caches().size(), 2u);
    EXPECT_EQ(read_back.get_caches()[1].get_name(), QStringLiteral("members"));
    EXPECT_FALSE(read_back.is_changed());

    contacts_multicache broken;
    EXPECT_EQ(broken.read_json(parse(R"({"caches":[{"a":[{"aimId":"x"}]},{"b":[{}]}]})")), -1);
    EXPECT_EQ(broken.get_caches().size(), 1u);
    EXPECT_EQ(contacts_multicache().read_json(parse(R"({"caches":{}})")), -1);
}
