// gzip and zstd compression of streams, with the core's dictionaries, and saving bytes.

#include "core/core_dispatcher.h"
#include "core/tests/test_support.h"
#include "core/tools/binary_stream.h"
#include "core/tools/compression.h"
#include "testing/tls/test_ca.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using core::tools::binary_stream;

namespace
{
    std::string text_of(const binary_stream& s)
    {
        return std::string(s.read_available() ? s.read_available() : "", size_t(s.available()));
    }

    binary_stream stream_of(const std::string& text)
    {
        binary_stream s;
        s.write(text);
        return s;
    }

    const std::string sample = R"({"status":{"code":20000,"reason":"Ok"},"results":{"messages":[{"msgId":1,"text":"hello world meeting today report"}]}})";
}

TEST(gzip, round_trip_ends_with_a_zero_byte)
{
    binary_stream packed;
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += sample;
    ASSERT_TRUE(core::tools::compress_gzip(big.data(), int64_t(big.size()), packed, 9));
    EXPECT_LT(packed.available(), int64_t(big.size() / 10));
    EXPECT_EQ(packed.all_size(), packed.available());
    EXPECT_EQ(uint8_t(packed.get_data()[0]), 0x1f); // a gzip member
    EXPECT_EQ(uint8_t(packed.get_data()[1]), 0x8b);

    binary_stream out;
    out.write(std::string("old content that is overwritten"));
    ASSERT_TRUE(core::tools::decompress_gzip(packed, out));
    EXPECT_EQ(text_of(out), big);
    EXPECT_EQ(out.all_size(), out.available() + 1);
    EXPECT_EQ(out.get_data()[out.available()], 0);
}

TEST(gzip, edges)
{
    // An empty input makes a complete member of about 20 bytes, and decompresses to nothing.
    binary_stream empty_packed;
    ASSERT_TRUE(core::tools::compress_gzip("", 0, empty_packed, 9));
    EXPECT_EQ(empty_packed.available(), 20);
    binary_stream out;
    ASSERT_TRUE(core::tools::decompress_gzip(empty_packed, out));
    EXPECT_EQ(out.available(), 0);
    EXPECT_TRUE(core::tools::decompress_gzip("", 0, out)); // nothing inflated, nothing to do
    EXPECT_EQ(out.available(), 0);

    // A stream cut short gives what could be inflated.
    binary_stream packed;
    ASSERT_TRUE(core::tools::compress_gzip(sample.data(), int64_t(sample.size()), packed, 9));
    ASSERT_TRUE(core::tools::decompress_gzip(packed.get_data(), packed.available() - 12, out));
    EXPECT_EQ(text_of(out), sample.substr(0, size_t(out.available())));
    EXPECT_GT(out.available(), 0);

    // Inputs over 500,000,000 bytes are refused before zlib reads them.
    const char tiny[1] = {0};
    EXPECT_FALSE(core::tools::decompress_gzip(tiny, 500'000'001, out));
    EXPECT_FALSE(core::tools::compress_gzip(tiny, 2'000'000'001, out, 9));

    // Garbage is no gzip.
    binary_stream bad;
    EXPECT_FALSE(core::tools::decompress_gzip("not gzip at all", 15, bad));
    EXPECT_EQ(bad.available(), 0);
}

TEST(zstd_streams, use_the_core_dictionaries)
{
    binary_stream out;
    // Without a core there are no dictionaries.
    EXPECT_FALSE(core::tools::compress_zstd(sample.data(), int64_t(sample.size()), "im-zstd-dict-desktop-request-210720.zdict", out));

    core::icore_interface* instance = nullptr;
    core::get_core_instance(&instance);
    core::testing::recording_connector gui;
    auto* connector = instance->get_core_connector();
    connector->link(&gui, common::core_gui_settings{});
    ASSERT_TRUE(gui.wait_for("core/logins"));

    for (const std::string dict : {"im-zstd-dict-desktop-request-210720.zdict", "im-zstd-dict-desktop-response-210720.zdict"}) {
        SCOPED_TRACE(dict);
        auto source = stream_of(sample);
        binary_stream packed;
        ASSERT_TRUE(core::tools::compress_zstd(source, dict, packed));
        EXPECT_LT(packed.available(), int64_t(sample.size()));
        binary_stream unpacked;
        ASSERT_TRUE(core::tools::decompress_zstd(packed, dict, unpacked));
        EXPECT_EQ(text_of(unpacked), sample);
        EXPECT_EQ(unpacked.get_data()[unpacked.available()], 0);
    }

    EXPECT_FALSE(core::tools::compress_zstd(sample.data(), int64_t(sample.size()), "", out));
    EXPECT_FALSE(core::tools::compress_zstd(sample.data(), int64_t(sample.size()), "im-zstd-dict-desktop-request-999999.zdict", out));

    // Plain zstd with an empty dictionary name; a frame that expands more than three times
    // makes the buffer grow once.
    std::string big(200'000, 'a');
    std::string plain(ZSTD_compressBound(big.size()), '\0');
    plain.resize(ZSTD_compress(plain.data(), plain.size(), big.data(), big.size(), 3));
    binary_stream unpacked;
    ASSERT_TRUE(core::tools::decompress_zstd(plain.data(), int64_t(plain.size()), "", unpacked));
    EXPECT_EQ(text_of(unpacked), big);

    // A frame that claims a huge size is refused instead of making a huge buffer.
    const unsigned char claim[] = {0x28, 0xb5, 0x2f, 0xfd, 0xe0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0x09, 0, 0, 'a'};
    EXPECT_FALSE(core::tools::decompress_zstd(reinterpret_cast<const char*>(claim), sizeof(claim), "", unpacked));

    connector->unlink();
    connector->release();
    instance->release();
}

// Decoded output is capped: by default at the size of the largest answer the transport keeps
// in memory, or at the cap the caller gives. Exactly the cap is allowed, one byte more is not,
// whatever the input size suggests.
TEST(decompression, output_is_capped)
{
    // The zstd decoder works through the core's dictionary keeper.
    core::icore_interface* instance = nullptr;
    core::get_core_instance(&instance);
    core::testing::recording_connector gui;
    auto* connector = instance->get_core_connector();
    connector->link(&gui, common::core_gui_settings{});
    ASSERT_TRUE(gui.wait_for("core/logins"));

    const auto gzip_of = [](const std::string& text) {
        binary_stream packed;
        EXPECT_TRUE(core::tools::compress_gzip(text.data(), int64_t(text.size()), packed, 9));
        return text_of(packed);
    };
    const auto zstd_of = [](const std::string& text) {
        std::string packed(ZSTD_compressBound(text.size()), '\0');
        packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 3));
        return packed;
    };
    const auto gunzip = [](const std::string& data, binary_stream& out, auto... limit) {
        return core::tools::decompress_gzip(data.data(), int64_t(data.size()), out, limit...);
    };
    const auto unzstd = [](const std::string& data, binary_stream& out, auto... limit) {
        return core::tools::decompress_zstd(data.data(), int64_t(data.size()), "", out, limit...);
    };

    const int64_t cap = core::tools::max_decompressed_size;
    ASSERT_GE(cap, 16 * 1024 * 1024);
    ASSERT_LE(cap, 64 * 1024 * 1024);
    const std::string at_cap(size_t(cap), 'x');
    const std::string over_cap(size_t(cap) + 1, 'x');
    binary_stream out;
    EXPECT_TRUE(gunzip(gzip_of(at_cap), out));
    EXPECT_EQ(out.available(), cap);
    EXPECT_FALSE(gunzip(gzip_of(over_cap), out));
    EXPECT_EQ(out.available(), 0);
    EXPECT_TRUE(unzstd(zstd_of(at_cap), out));
    EXPECT_EQ(out.available(), cap);
    EXPECT_FALSE(unzstd(zstd_of(over_cap), out));

    // A cap of the caller's, and whether it was the cap that stopped the decoding.
    const std::string text(5000, 'y');
    for (const int64_t limit : {int64_t(4999), int64_t(5000)}) {
        SCOPED_TRACE(limit);
        bool over = false;
        EXPECT_EQ(core::tools::decompress_gzip(gzip_of(text).data(), int64_t(gzip_of(text).size()), out, limit, &over), limit == 5000);
        EXPECT_EQ(over, limit < 5000);
        over = false;
        EXPECT_EQ(core::tools::decompress_zstd(zstd_of(text).data(), int64_t(zstd_of(text).size()), "", out, limit, &over), limit == 5000);
        EXPECT_EQ(over, limit < 5000);
    }
    bool over = true;
    EXPECT_FALSE(core::tools::decompress_gzip("not gzip at all", 15, out, cap, &over));
    EXPECT_FALSE(over); // broken data is not an answer too large

    connector->unlink();
    connector->release();
    instance->release();
}

TEST(save_bytes_to_file, creates_the_folder_and_replaces_the_file)
{
    const QString path = QString::fromStdString(test_support::make_temp_folder("save")) + "/a/b/file.bin";
    ASSERT_TRUE(core::tools::save_bytes_to_file("first", 5, path));
    ASSERT_TRUE(core::tools::save_bytes_to_file("2nd", 3, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2nd"));

    // A stream whose bytes were all read saves an empty file.
    auto stream = stream_of("abc");
    stream.read(3);
    ASSERT_TRUE(stream.save_2_file(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}
