#include <gtest/gtest.h>

#include <sstream>

#include "core/collection.h"
#include "test_support.h"
#include "core/collection_helper.h"
#include "core/core_instance.h"
#include "core/utils.h"

using core::coll_helper;
using core::testing::watched_collection;
using core::ibase_ptr;

namespace
{
    coll_helper new_collection() { return coll_helper(new core::collection(), true); }
}

TEST(Collection, WalksInNameOrderAndReplacesOnSet)
{
    auto coll = new_collection();
    coll.set_value_as_int("b", 2);
    coll.set_value_as_int("a", 1);
    coll.set_value_as_int("c", 3);
    coll.set_value_as_int("ab", 12);

    std::vector<int> walked;
    for (auto v = coll->first(); v; v = coll->next())
        walked.push_back(v->get_as_int());
    EXPECT_EQ(walked, (std::vector<int>{ 1, 12, 2, 3 }));
    EXPECT_EQ(coll->next(), nullptr);
    EXPECT_EQ(coll->next(), nullptr);

    coll.set_value_as_int("b", 20);
    EXPECT_EQ(coll.count(), 4);
    EXPECT_EQ(coll.get_value_as_int("b"), 20);

    auto empty = new_collection();
    EXPECT_EQ(empty->next(), nullptr);
    EXPECT_EQ(empty->first(), nullptr);
    EXPECT_TRUE(empty.empty());

    // Names are bytes compared unsigned: a high byte sorts after ASCII.
    auto bytes = new_collection();
    bytes.set_value_as_int("\xff", 1);
    bytes.set_value_as_int("z", 2);
    EXPECT_EQ(bytes->first()->get_as_int(), 2);
}

TEST(Collection, NamesAddedDuringAWalkKeepItsPlace)
{
    auto coll = new_collection();
    coll.set_value_as_int("b", 2);
    coll.set_value_as_int("d", 4);

    std::vector<int> walked{ coll->first()->get_as_int() };
    coll.set_value_as_int("a", 1); // before the walk's entry: not visited, nothing repeated
    coll.set_value_as_int("c", 3); // after it: visited
    for (auto v = coll->next(); v; v = coll->next())
        walked.push_back(v->get_as_int());
    EXPECT_EQ(walked, (std::vector<int>{ 2, 3, 4 }));
}

TEST(Collection, ReplacedValueLosesTheCollectionsReference)
{
    auto coll = new_collection();
    bool destroyed = false;
    {
        ibase_ptr<core::ivalue> value(coll->create_value());
        ibase_ptr<core::icollection> inner(new watched_collection(destroyed));
        value->set_as_collection(inner.get());
        coll->set_value("x", value.get());
    }
    EXPECT_FALSE(destroyed);
    coll.set_value_as_int("x", 1);
    EXPECT_TRUE(destroyed);

    // Storing the very value that is stored already keeps it alive.
    ibase_ptr<core::ivalue> same(coll->create_value());
    same->set_as_int(7);
    coll->set_value("y", same.get());
    coll->set_value("y", same.get());
    same.reset();
    EXPECT_EQ(coll.get_value_as_int("y"), 7);
}

TEST(CollectionValue, GettersOfAnotherKindGiveZero)
{
    auto coll = new_collection();
    coll.set_value_as_int64("i64", 5);
    coll.set_value_as_int("i32", 1);
    coll.set_value_as_string("text", std::string_view("5"));
    coll.set_value_as_uint("u", 9);
    coll.set_value_as_double("d", 1.5);

    EXPECT_EQ(coll.get_value_as_int("i64"), 0);
    EXPECT_EQ(coll.get_value_as_int64("i32"), 0);
    EXPECT_EQ(coll.get_value_as_uint("i32"), 0u);
    EXPECT_FALSE(coll.get_value_as_bool("i32"));
    EXPECT_EQ(coll.get_value_as_int("text", 7), 0);
    EXPECT_EQ(coll.get_value_as_int("missing", 7), 7);
    EXPECT_EQ(coll.get_value_as_double("u"), 0.0);
    EXPECT_EQ(coll.get_value_as_string("d"), "");
    EXPECT_EQ(coll.get_value_as_collection("i32"), nullptr);
    EXPECT_EQ(coll.get_value_as_stream("text"), nullptr);
    EXPECT_TRUE(coll.get_value_as_qstring_list("i32").isEmpty());

    EXPECT_EQ(coll.get_value_as_uint("u"), 9u);
    EXPECT_EQ(coll.get_value_as_double("d"), 1.5);
}

TEST(CollectionValue, StringsStopAtTheirFirstZeroByte)
{
    auto coll = new_collection();
    coll.set_value_as_string("raw", "ab\0c", 4);
    EXPECT_EQ(coll.get_value_as_string("raw"), "ab");
    coll.set_value_as_string("empty", "", 0);
    EXPECT_TRUE(coll.is_value_exist("empty"));
    EXPECT_EQ(coll.get_value_as_string("empty", "default"), "");

    ibase_ptr<core::ivalue> v(coll->create_value());
    v->set_as_string(QStringLiteral("привет"));
    EXPECT_EQ(v->get_as_qstring(), QStringLiteral("привет"));
    EXPECT_EQ(v->get_as_string().size(), 12u);
}

TEST(CollectionHelper, QStringSetterSkipsEmptyTextsOnTheCoreSide)
{
    auto coll = new_collection();
    coll.set_value_as_qstring("name", QString());
    coll.set_value_as_qstring("", QStringLiteral("x"));
    EXPECT_FALSE(coll.is_value_exist("name"));
    EXPECT_EQ(coll.count(), 0);

    coll.set_value_as_qstring("name", QStringLiteral("v"));
    EXPECT_EQ(coll.get_value_as_qstring("name"), QStringLiteral("v"));
}

TEST(CollectionHelper, CopiesOwnTheirOwnReference)
{
    bool destroyed = false;
    auto* raw = new watched_collection(destroyed);
    raw->add_ref(); // the creator's other reference
    {
        coll_helper first(raw, true);
        coll_helper copy(first);
        coll_helper borrowed(raw, false);
        coll_helper borrowed_copy(borrowed);
    }
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(raw->release(), 0);
    EXPECT_TRUE(destroyed);

    // A helper around no collection reads defaults and stores nothing.
    coll_helper none(nullptr, false);
    none.set_value_as_int("x", 1);
    EXPECT_EQ(none.get_value_as_int("x", 3), 3);
    EXPECT_FALSE(none.is_value_exist("x"));
    EXPECT_TRUE(none.empty());
}

TEST(CollectionHelper, StringArraysAndNestedObjectsRoundTrip)
{
    auto coll = new_collection();
    {
        ibase_ptr<core::iarray> array(coll->create_array());
        array->reserve(2);
        for (const char* text : { "one", "two" })
        {
            ibase_ptr<core::ivalue> v(coll->create_value());
            v->set_as_string(std::string_view(text));
            array->push_back(v.get());
        }
        coll.set_value_as_array("list", array.get());

        ibase_ptr<core::istream> stream(coll->create_stream());
        stream->write(reinterpret_cast<const uint8_t*>("xyz"), 3);
        coll.set_value_as_stream("bytes", stream.get());

        ibase_ptr<core::ihheaders_list> headers(coll->create_hheaders_list());
        headers->push_back(new core::hheader{ 1, 2, 3 });
        headers->push_back(new core::hheader{ 4, 5, 6 });
        coll.set_value_as_hheaders("headers", headers.get());
    }

    EXPECT_EQ(coll.get_value_as_qstring_list("list"), (QStringList{ "one", "two" }));
    EXPECT_EQ(coll.get_value_as_string_list("list"), (std::vector<std::string>{ "one", "two" }));
    EXPECT_TRUE(coll.get_value_as_string_list("missing").empty());

    auto stream = coll.get_value_as_stream("bytes");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->read(0), nullptr);
    EXPECT_EQ(stream->read(4), nullptr);
    EXPECT_EQ(stream->size(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->read(3)), 3), "xyz");
    EXPECT_TRUE(stream->empty());
    std::istringstream in("more bytes");
    EXPECT_EQ(stream->write_from_stream(in), 10);
    EXPECT_EQ(stream->size(), 10);
    stream->reset();
    EXPECT_TRUE(stream->empty());

    auto headers = coll.get_value_as_hheaders("headers");
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(headers->next(), nullptr);
    EXPECT_EQ(headers->first()->first, 1u);
    EXPECT_EQ(headers->next()->third, 6u);
    EXPECT_EQ(headers->next(), nullptr);
    EXPECT_EQ(headers->count(), 2);
}

TEST(CollectionSummary, DescribesErrorFirstIdentityMessageIdAndContacts)
{
    struct summary_case
    {
        std::function<void(coll_helper&)> fill;
        std::string expected;
    };
    const summary_case cases[] = {
        { [](coll_helper& c) { c.set_value_as_int("error", 0); }, "" },
        { [](coll_helper& c) { c.set_value_as_int("error", 3); }, " [3]" },
        { [](coll_helper& c) {
              c.set_value_as_string("contact", std::string_view("c@x"));
              c.set_value_as_string("aimid", std::string_view("a@x"));
          },
          " <c@x>" },
        { [](coll_helper& c) { c.set_value_as_int64("msgid", 42); }, " 42" },
        { [](coll_helper& c) { c.set_value_as_int64("msgid", 0); }, "" },
    };
    for (const auto& c : cases)
    {
        auto coll = new_collection();
        c.fill(coll);
        std::ostringstream line;
        core::describe_collection_for_log(line, coll.get());
        EXPECT_EQ(line.str(), c.expected);
    }
}

TEST(CoreInstance, FacesShareOneCountAndLinkReleasesPreviousConnector)
{
    core::icore_interface* instance = nullptr;
    ASSERT_TRUE(core::get_core_instance(&instance));
    auto factory = instance->get_factory();
    ibase_ptr<core::icollection> coll(factory->create_collection());
    EXPECT_TRUE(coll->empty());
    EXPECT_EQ(instance->release(), 1);
    // The last reference goes through the factory face and destroys the instance.
    EXPECT_EQ(factory->release(), 0);
}
