// The core's sticker cache: the store's JSON forms read into sets and written back as the GUI's
// collections, the files and addresses of stickers and set icons, and the download queue.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/stickers/stickers.h"

using core::stickers::cache;
using core::stickers::download_task;
using core::stickers::sticker_size;

namespace
{
    core::tools::binary_stream stream_of(std::string_view text)
    {
        core::tools::binary_stream s;
        s.write_bytes(text.data(), static_cast<int64_t>(text.size()));
        return s;
    }

    core::tools::filesharing_id file(std::string id) { return { std::move(id), std::nullopt }; }

    std::string meta(const std::string& packs, const std::string& emoji = "{}")
    {
        return R"({"status":{"code":20000},"result":{"sticker_packs":)" + packs + R"(,"emoji":)" + emoji + "}}";
    }

    class sticker_cache : public ::testing::Test
    {
    protected:
        QString path(const QString& relative) const { return root_.path() + QLatin1Char('/') + relative; }

        void touch(const QString& relative)
        {
            QDir().mkpath(QFileInfo(path(relative)).absolutePath());
            QFile f(path(relative));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }

        QTemporaryDir root_;
        cache cache_{ root_.path() };
    };
}

TEST_F(sticker_cache, meta_replies_replace_the_sets_only_when_they_carry_sticker_packs)
{
    ASSERT_TRUE(cache_.parse(stream_of(meta(R"([{"id":1,"title":"One","type":"animated","stickers":["0a","0b",7]},)"
                                             R"({"title":"no id"},{"id":2,"type":"still"}])",
                                             R"({"x":["0a"],"y":["0b","0a"]})"))));
    const auto& sets = cache_.get_meta_sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(sets[0]->purchased);
    EXPECT_EQ(sets[0]->stickers.size(), 2u);
    EXPECT_EQ(sets[0]->stickers[0]->emojis, (std::vector<std::string>{ "x", "y" }));
    EXPECT_EQ(sets[0]->stickers[1]->emojis, std::vector<std::string>{ "y" });

    const struct
    {
        const char* reply;
        bool result;
    } unchanged[] = {
        { R"({"status":{"code":20000},"result":{}})", true },
        { R"({"status":{"code":20000}})", true },
        { R"({"status":{"code":"20000"},"result":{"sticker_packs":[]}})", false },
        { R"({"status":{"code":40000},"result":{"sticker_packs":[]}})", false },
        { R"({"result":{"sticker_packs":[]}})", false },
        { R"({"status":{"code":20000},"result":{"sticker_packs":[)", false },
    };
    for (const auto& c : unchanged)
    {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(cache_.parse(stream_of(c.reply)), c.result);
        EXPECT_EQ(cache_.get_meta_sets().size(), 2u);
    }

    // The collection form: "lottie" from the type, "stickers" always an array.
    core::coll_helper coll(new core::collection(), true);
    core::stickers::serialize_sets(coll, cache_.get_meta_sets(), "small");
    const auto* array = coll.get_value_as_array("sets");
    ASSERT_TRUE(array);
    core::coll_helper first(array->get_at(0)->get_as_collection(), false);
    core::coll_helper second(array->get_at(1)->get_as_collection(), false);
    EXPECT_TRUE(first.get_value_as_bool("lottie"));
    EXPECT_FALSE(second.get_value_as_bool("lottie"));
    EXPECT_FALSE(first.is_value_exist("icon_path")) << "no icon file yet";
    ASSERT_TRUE(second.get_value_as_array("stickers"));
    EXPECT_EQ(second.get_value_as_array("stickers")->size(), 0);

    core::coll_helper empty(new core::collection(), true);
    core::stickers::serialize_sets(empty, {}, "small");
    EXPECT_FALSE(empty.is_value_exist("sets"));
}

TEST_F(sticker_cache, store_replies_need_a_showcase)
{
    EXPECT_FALSE(cache_.parse_store(stream_of(R"({"status":{"code":20000},"result":{}})")));
    ASSERT_TRUE(cache_.parse_store(stream_of(R"({"status":{"code":20000},"result":{"showcase":[{"id":4,"is_added":false,"main_sticker":"0m"}]}})")));
    ASSERT_EQ(cache_.get_store_sets().size(), 1u);
    EXPECT_FALSE(cache_.get_store_sets()[0]->purchased);
}

TEST_F(sticker_cache, files_and_addresses_follow_the_kind_of_sticker)
{
    EXPECT_EQ(core::stickers::sticker_path(3, 0, file("Lanim"), sticker_size::small), path(QStringLiteral("Lanim/sticker.lottie")));
    EXPECT_EQ(core::stickers::sticker_path(3, 0, file("Lanim"), sticker_size::xxlarge), path(QStringLiteral("Lanim/sticker.lottie")));
    EXPECT_EQ(core::stickers::sticker_path(3, 0, { "0f", "src" }, sticker_size::medium), path(QStringLiteral("0f_src/medium.png")));
    EXPECT_EQ(core::stickers::sticker_path(3, 9, file(""), sticker_size::large), path(QStringLiteral("3/9/large.png")));

    ASSERT_TRUE(cache_.parse_store(stream_of(R"({"status":{"code":20000},"result":{"showcase":[{"id":12,"main_sticker":"0main"}]}})")));
    const QString big = cache_.get_set_icon_big(12);
    EXPECT_EQ(big, path(QStringLiteral("12/icons/_icon_xset.png")));
    ASSERT_EQ(cache_.pending_tasks().size(), 1u);
    const download_task& task = cache_.pending_tasks().front();
    EXPECT_EQ(task.stat_name, "stikersBigIcon");
    EXPECT_TRUE(QString::fromStdString(task.source_url).endsWith(QStringLiteral("/files/preview/max/sticker_large/0main"))) << task.source_url;
    EXPECT_EQ(task.sticker_id, -1);
    EXPECT_TRUE(cache_.get_set_icon_big(99).isEmpty()) << "an unknown set has no icon and no task";
}

TEST_F(sticker_cache, a_queued_sticker_moves_to_the_front_and_an_active_one_waits)
{
    const auto a = cache_.get_sticker(5, 1, file("0a"), sticker_size::small);
    EXPECT_EQ(QString::fromStdWString(a), path(QStringLiteral("0a/small.png")));
    cache_.get_sticker(5, 2, file("0b"), sticker_size::small);
    EXPECT_TRUE(cache_.get_sticker(5, 2, file("0b"), sticker_size::small).empty());
    EXPECT_EQ(cache_.pending_tasks().front().fs_id.file_id, "0b");
    EXPECT_EQ(cache_.pending_tasks().size(), 2u);

    // Set id 0 never matches a queued task: each request queues another.
    cache_.get_sticker(0, 0, file("0c"), sticker_size::small);
    cache_.get_sticker(0, 0, file("0c"), sticker_size::small);
    EXPECT_EQ(cache_.pending_tasks().size(), 4u);

    const auto taken = cache_.take_download_tasks();
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_TRUE(cache_.get_sticker(5, 2, file("0b"), sticker_size::small).empty());
    EXPECT_TRUE(cache_.pending_tasks().empty());

    // A file that exists is answered at once.
    touch(QStringLiteral("0d/large.png"));
    EXPECT_EQ(QString::fromStdWString(cache_.get_sticker(5, 4, file("0d"), sticker_size::large)), path(QStringLiteral("0d/large.png")));
    EXPECT_TRUE(cache_.pending_tasks().empty());

    EXPECT_EQ(cache_.on_task_loaded(taken[0]), 0);
    EXPECT_EQ(cache_.active_tasks().size(), 3u);
}

TEST_F(sticker_cache, downloads_are_handed_out_up_to_the_parallel_limit)
{
    for (int i = 0; i < 7; ++i)
        cache_.get_sticker(1, i, file("0s" + std::to_string(i)), sticker_size::small);
    ASSERT_EQ(cache_.take_download_tasks().size(), 7u);
    for (int i = 7; i < 12; ++i)
        cache_.get_sticker(1, i, file("0s" + std::to_string(i)), sticker_size::small);
    const auto taken = cache_.take_download_tasks();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken.front().fs_id.file_id, "0s7");
    EXPECT_TRUE(cache_.take_download_tasks().empty());
    EXPECT_EQ(cache_.pending_tasks().size(), 2u);

    // Cancelling takes pending tasks of that size only.
    EXPECT_EQ(cache_.cancel_download_tasks({ file("0s10"), file("0s7") }, sticker_size::small), -1);
    EXPECT_EQ(cache_.cancel_download_tasks({ file("0s11") }, sticker_size::large), 0);
}

TEST_F(sticker_cache, set_icons_are_queued_for_every_missing_icon_of_the_users_sets)
{
    ASSERT_TRUE(cache_.parse(stream_of(meta(R"([{"id":1,"main_sticker":"0m"},{"id":2,"main_sticker":"Lm"}])"))));
    touch(QStringLiteral("2/icons/_icon.lottie"));
    EXPECT_EQ(cache_.make_set_icons_tasks("medium"), 1);
    EXPECT_EQ(cache_.make_set_icons_tasks("medium"), 2) << "called twice, queued twice";
    EXPECT_EQ(cache_.pending_tasks().front().dest_file, path(QStringLiteral("1/icons/_icon_48.png")).toStdWString());
    EXPECT_EQ(cache_.pending_tasks().front().is_set_icon, 1);
}

TEST_F(sticker_cache, the_stored_meta_loads_with_or_without_its_tag)
{
    EXPECT_EQ(cache_.load_meta(), -1);
    const auto reply = stream_of(meta(R"([{"id":8}])"));
    ASSERT_EQ(cache_.save_meta(reply), 0);
    touch(QStringLiteral("etag"));
    cache other(root_.path());
    EXPECT_EQ(other.load_meta(), 0);
    EXPECT_TRUE(other.get_etag().empty());
    ASSERT_EQ(other.get_meta_sets().size(), 1u);

    ASSERT_EQ(other.set_etag("abc"), 0);
    cache third(root_.path());
    EXPECT_EQ(third.load_meta(), 0);
    EXPECT_EQ(third.get_etag(), "abc");
    ASSERT_EQ(third.set_etag(""), 0);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("etag"))));
}
