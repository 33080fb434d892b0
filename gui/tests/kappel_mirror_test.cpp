// The GUI's copy of the remote configuration: typed lookups with defaults.
#include "gui/data/kappel_mirror.h"

#include "core/collection.h"
#include "core/collection_helper.h"

#include <gtest/gtest.h>

using namespace Utils;

class KappelMirrorTest : public ::testing::Test
{
protected:
    void TearDown() override { KappelMirror::instance().clear(); }
};

TEST_F(KappelMirrorTest, DefaultsBeforeTheFirstUpdate)
{
    EXPECT_TRUE(getKappelValue("phone_allowed", true));
    EXPECT_FALSE(isKappelKeyPresent("phone_allowed"));
    EXPECT_EQ(getKappelValue("x", 7), 7);
}

TEST_F(KappelMirrorTest, TypedLookups)
{
    ASSERT_TRUE(KappelMirror::instance().updateFromText(
        R"({"five": 5, "fivef": 5.0, "big": 3000000000, "flag": true, "text": "héllo", "obj": {"a": [1, "x"]}, "neg": -2})"));
    EXPECT_EQ(getKappelValue("five", 1.5), 1.5);
    EXPECT_EQ(getKappelValue("fivef", 1.5), 5.0);
    EXPECT_EQ(getKappelValue("big", int32_t(1)), 1);
    EXPECT_EQ(getKappelValue("big", int64_t(1)), 3000000000LL);
    EXPECT_EQ(getKappelValue("flag", int32_t(9)), 9);
    EXPECT_TRUE(getKappelValue("flag", false));
    EXPECT_EQ(getKappelValue("five", false), false);
    EXPECT_EQ(getKappelValue("neg", int32_t(0)), -2);
    EXPECT_EQ(getKappelValue("text", QString()), u"héllo");
    EXPECT_EQ(getKappelValue("text", std::string()), "h\xc3\xa9llo");
    EXPECT_EQ(getKappelValue("five", QString(u"d"_qs)), u"d");
    EXPECT_EQ(getKappelJson("obj", std::string()), R"({"a":[1,"x"]})");
    EXPECT_EQ(getKappelJson("text", QString(u"d"_qs)), u"d");
    EXPECT_TRUE(isKappelKeyPresent("obj"));
    EXPECT_FALSE(isKappelKeyPresent("missing"));
    EXPECT_EQ(getKappelMap().value(u"five"_qs).toInt(), 5);
}

TEST_F(KappelMirrorTest, BadUpdatesKeepThePreviousValues)
{
    ASSERT_TRUE(KappelMirror::instance().updateFromText(R"({"n": 1})"));
    for (const char* text : { "", "{", R"({"n": 2} trailing)", "nonsense" })
        EXPECT_FALSE(KappelMirror::instance().updateFromText(text)) << text;
    EXPECT_EQ(getKappelValue("n", 0), 1);

    // A collection without "data" changes nothing; one with it publishes.
    core::ibase_ptr<core::icollection> c(new core::collection());
    core::coll_helper helper(c.get(), false);
    KappelMirror::instance().update(helper);
    EXPECT_EQ(getKappelValue("n", 0), 1);
    helper.set_value_as_string("data", R"({"n": 3})");
    KappelMirror::instance().update(helper);
    EXPECT_EQ(getKappelValue("n", 0), 3);

    // Cleared: defaults again, the map stays.
    KappelMirror::instance().clear();
    EXPECT_EQ(getKappelValue("n", 0), 0);
    EXPECT_EQ(getKappelMap().value(u"n"_qs).toInt(), 3);

    // A root that is not an object: defaults for every key, an empty map.
    ASSERT_TRUE(KappelMirror::instance().updateFromText("[1, 2]"));
    EXPECT_EQ(getKappelValue("n", 4), 4);
    EXPECT_TRUE(getKappelMap().isEmpty());
}
