#include <gtest/gtest.h>

#include "core/tools/settings.h"
#include "core/tools/tlv.h"

using core::tools::binary_stream;
using core::tools::tlv;
using core::tools::tlvpack;

namespace
{
    binary_stream bytes(std::initializer_list<uint8_t> list)
    {
        binary_stream s;
        for (auto b : list)
            s.write_bytes(&b, 1);
        return s;
    }

    std::vector<uint8_t> unread(const binary_stream& s)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(s.read_available());
        return p ? std::vector<uint8_t>(p, p + s.available()) : std::vector<uint8_t>{};
    }
}

TEST(Tlv, WritesLittleEndianRecordsAndSkipsEmptyValues)
{
    tlvpack pack;
    pack.push_child(tlv(7, QStringLiteral("abc")));
    pack.push_child(tlv(8, QString()));
    binary_stream out;
    pack.serialize(out);
    EXPECT_EQ(unread(out), (std::vector<uint8_t>{ 7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c' }));

    tlvpack back;
    ASSERT_TRUE(back.unserialize(out));
    EXPECT_EQ(back.size(), 1u);
    EXPECT_EQ(back.get_item(8), nullptr);
    EXPECT_EQ(back.get_item(7)->get_value<std::string>(), "abc");
    // Reading a value leaves it readable again.
    EXPECT_EQ(back.get_item(7)->get_value<std::string>(), "abc");
    // Written packs can be written again.
    binary_stream again;
    pack.serialize(again);
    EXPECT_EQ(again.available(), 11);
}

TEST(Tlv, ReadingStreamsOfEveryShape)
{
    struct read_case
    {
        const char* what;
        binary_stream input;
        bool ok;
        std::vector<uint32_t> types;
    };
    read_case cases[] = {
        { "one whole record", bytes({ 1, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o' }), true, { 1 } },
        { "empty record and two stray bytes", bytes({ 2, 0, 0, 0, 0, 0, 0, 0, 9, 9 }), true, { 2, 0 } },
        { "length past the end", bytes({ 1, 0, 0, 0, 1, 0, 0, 0, 'x', 3, 0, 0, 0, 9, 0, 0, 0, 'y' }), false, { 1 } },
        { "empty stream", binary_stream(), true, {} },
    };
    for (auto& c : cases)
    {
        tlvpack pack;
        EXPECT_EQ(pack.unserialize(c.input), c.ok) << c.what;
        std::vector<uint32_t> types;
        for (auto r = pack.get_first(); r; r = pack.get_next())
            types.push_back(r->get_type());
        EXPECT_EQ(types, c.types) << c.what;
    }
}

TEST(Tlv, TypedValuesDuplicatesAndNesting)
{
    EXPECT_EQ(tlv(1, int32_t(-5)).get_value<int32_t>(), -5);
    tlv two_bytes;
    two_bytes.set_value(std::string("ab"));
    EXPECT_EQ(two_bytes.get_value<int32_t>(), 0);
    EXPECT_EQ(tlv(1, true).get_value<std::string>(), std::string("\x01", 1));
    EXPECT_EQ(tlv(1, QStringLiteral("ж")).get_value<QString>(), QStringLiteral("ж"));
    EXPECT_EQ(tlv().get_value(std::string("fallback")), "fallback");

    tlvpack inner;
    inner.push_child(tlv(0, int32_t(42)));
    inner.push_child(tlv(1, QStringLiteral("login")));
    inner.push_child(tlv(1, QStringLiteral("second")));
    tlv nested;
    nested.set_type(5);
    nested.set_value(inner);

    tlvpack outer;
    outer.push_child(std::move(nested));
    binary_stream file;
    outer.serialize(file);

    tlvpack read_outer;
    ASSERT_TRUE(read_outer.unserialize(file));
    const auto read_inner = tlvpack::from_tlv(*read_outer.get_item(5));
    EXPECT_EQ(read_inner.get_item(0)->get_value<int32_t>(), 42);
    EXPECT_EQ(read_inner.get_item(1)->get_value<QString>(), QStringLiteral("login"));
    EXPECT_EQ(read_inner.size(), 3u);

    // Copies do not share records.
    tlvpack copy(read_inner);
    copy.get_item(0)->set_type(9);
    EXPECT_NE(read_inner.get_item(0), nullptr);
}

TEST(Tlv, StepTlvFindsARecordOrSkipsOthers)
{
    auto s = bytes({ 1, 0, 0, 0, 2, 0, 0, 0, 'x', 'y', 3, 0, 0, 0, 1, 0, 0, 0, 'z' });
    uint32_t length = 99;
    ASSERT_TRUE(s.step_tlv(3, length));
    EXPECT_EQ(length, 0u); // record 1 skipped
    ASSERT_TRUE(s.step_tlv(3, length));
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(*s.read_available(), 'z');

    auto short_value = bytes({ 3, 0, 0, 0, 5, 0, 0, 0, 'a' });
    EXPECT_FALSE(short_value.step_tlv(3, length));
    auto header_only = bytes({ 3, 0, 0 });
    EXPECT_FALSE(header_only.step_tlv(3, length));
}

TEST(Settings, ValuesRoundTripAndEmptyValuesVanish)
{
    core::tools::settings settings;
    settings.set_value(23, std::string_view(""));
    settings.set_value(1, std::string_view("device"));
    settings.set_value(28, true);
    settings.set_value(29, int32_t(7));
    settings.set_value(4711, std::string_view("unknown to the program"));

    EXPECT_TRUE(settings.value_exists(23));
    EXPECT_FALSE(settings.get_value(23, true)); // present without bytes reads false
    EXPECT_TRUE(settings.get_value(99, true));  // absent reads the default

    binary_stream file;
    settings.serialize(file);
    core::tools::settings loaded;
    ASSERT_TRUE(loaded.unserialize(file));
    EXPECT_FALSE(loaded.value_exists(23));
    EXPECT_EQ(loaded.get_value(1, std::string()), "device");
    EXPECT_TRUE(loaded.get_value(28, false));
    EXPECT_EQ(loaded.get_value_int(29), 7);
    EXPECT_EQ(loaded.get_value(4711, std::string()), "unknown to the program");

    // A damaged pack changes nothing.
    auto damaged = bytes({ 1, 0, 0, 0, 50, 0, 0, 0, 'x' });
    EXPECT_FALSE(loaded.unserialize(damaged));
    EXPECT_EQ(loaded.get_value(1, std::string()), "device");
}
