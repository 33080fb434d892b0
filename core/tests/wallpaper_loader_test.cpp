// The wallpaper folder and its download queue: pictures on disk, tasks queued for announced
// wallpapers, a requested task moving to the front, and the result message for the GUI.

#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>

#include "core/collection_helper.h"
#include "core/tests/transfer_test_support.h"
#include "core/themes/wallpaper_loader.h"
#include "core/tests/wim_request_support.h"

using core::themes::download_task;
using core::themes::known_wallpaper;
using core::themes::wallpaper_loader;
using wim_testing::run_on_core;

namespace
{
    class wallpaper_loader_test : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            folder_ = transfer_testing::make_folder("themes") + QStringLiteral("/themes");
            const std::vector<known_wallpaper> known = { { "101", "101/image.jpg", "101/thumb.jpg" }, { "102", "102/image.jpg", "102/thumb.jpg" } };
            run_on_core([&] { loader_ = std::make_shared<wallpaper_loader>(folder_, QStringLiteral("https://img/wp/"), known); });
        }

        void TearDown() override
        {
            run_on_core([this] { loader_.reset(); });
            core_fixture::TearDown();
        }

        // Runs one loader operation and waits for its answer.
        template <typename T, typename Call>
        T answer(Call call)
        {
            std::mutex mutex;
            std::optional<T> result;
            run_on_core([&] {
                call()->on_result = [&](const T& value) {
                    std::lock_guard lock(mutex);
                    result = value;
                };
            });
            EXPECT_TRUE(core::testing::wait_until([&] {
                std::lock_guard lock(mutex);
                return result.has_value();
            }));
            return result.value_or(T{});
        }

        int64_t full(const QString& id)
        {
            return answer<core::tools::binary_stream>([&] { return loader_->get_wallpaper_full(id); }).available();
        }
        int64_t preview(const QString& id)
        {
            return answer<core::tools::binary_stream>([&] { return loader_->get_wallpaper_preview(id); }).available();
        }
        std::optional<download_task> next()
        {
            return answer<std::optional<download_task>>([&] { return loader_->get_next_download_task(); });
        }

        QString folder_;
        std::shared_ptr<wallpaper_loader> loader_;
    };
}

TEST_F(wallpaper_loader_test, pictures_on_disk_are_read_and_missing_ones_queued_once)
{
    QDir().mkpath(folder_ + QStringLiteral("/101"));
    QFile picture(folder_ + QStringLiteral("/101/image.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("jpeg bytes");
    picture.close();

    EXPECT_EQ(full(QStringLiteral("101")), 10);
    EXPECT_EQ(full(QStringLiteral("unknown")), 0);
    EXPECT_FALSE(next().has_value()) << "neither a picture on disk nor an unknown id queues anything";

    // 102's picture, then 101's preview; asking again for 102 moves its task to the front.
    EXPECT_EQ(full(QStringLiteral("102")), 0);
    EXPECT_EQ(preview(QStringLiteral("101")), 0);
    EXPECT_EQ(full(QStringLiteral("102")), 0);
    EXPECT_EQ(preview(QStringLiteral("102")), 0) << "a preview task is its own; the picture task does not stand for it";
    const auto first = next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->source_url, QStringLiteral("https://img/wp/102/image.jpg"));
    EXPECT_EQ(first->request_name, QStringLiteral("wallpapersImage"));
    EXPECT_EQ(first->destination, folder_ + QStringLiteral("/102/image.jpg"));
    EXPECT_TRUE(first->requested);
    EXPECT_FALSE(first->is_preview);
    const auto second = next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->source_url, QStringLiteral("https://img/wp/101/thumb.jpg"));
    EXPECT_EQ(second->request_name, QStringLiteral("wallpapersThumb"));
    EXPECT_TRUE(second->is_preview);
    EXPECT_EQ(second->last_modified, 0);
    const auto third = next();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->source_url, QStringLiteral("https://img/wp/102/thumb.jpg"));
    EXPECT_FALSE(next().has_value());
}

TEST_F(wallpaper_loader_test, finished_tasks_leave_the_queue_one_at_a_time)
{
    EXPECT_EQ(full(QStringLiteral("101")), 0);
    EXPECT_EQ(preview(QStringLiteral("101")), 0);
    run_on_core([&] { loader_->on_task_downloaded(QStringLiteral("https://img/wp/101/image.jpg")); });
    const auto left = next();
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->is_preview);
    EXPECT_FALSE(next().has_value());
}

TEST_F(wallpaper_loader_test, index_and_own_pictures_are_written_and_removed)
{
    auto index = std::make_shared<core::tools::binary_stream>();
    index->write(std::string_view(R"({"themes": []})"));
    EXPECT_TRUE(answer<bool>([&] { return loader_->save(index); })) << "the folder is created first";
    QFile stored(folder_ + QStringLiteral("/themes.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray(R"({"themes": []})"));

    auto image = std::make_shared<core::tools::binary_stream>();
    image->write(std::string_view("own"));
    run_on_core([&] { loader_->save_wallpaper(QStringLiteral("own-7"), image); });
    EXPECT_EQ(full(QStringLiteral("own-7")), 3);
    run_on_core([&] { loader_->remove_wallpaper(QStringLiteral("own-7")); });
    EXPECT_EQ(full(QStringLiteral("own-7")), 0);
    EXPECT_FALSE(QDir(folder_ + QStringLiteral("/own-7")).exists());
}

TEST_F(wallpaper_loader_test, result_message_holds_the_bytes_or_an_error)
{
    core::tools::binary_stream empty;
    core::tools::binary_stream bytes;
    bytes.write(std::string_view("abc"));
    run_on_core([&] {
        core::themes::send_wallpaper_result("themes/wallpaper/get/result", QStringLiteral("101"), empty);
        core::themes::send_wallpaper_result("themes/wallpaper/preview/get/result", QString(), bytes);
    });
    ASSERT_TRUE(gui_.wait_for("themes/wallpaper/preview/get/result"));
    core::coll_helper failed(gui_.find("themes/wallpaper/get/result").collection, false);
    EXPECT_EQ(failed.get_value_as_qstring("id"), QStringLiteral("101"));
    EXPECT_EQ(failed.get_value_as_int("error"), 1);
    EXPECT_FALSE(failed.is_value_exist("data"));
    core::coll_helper good(gui_.find("themes/wallpaper/preview/get/result").collection, false);
    EXPECT_FALSE(good.is_value_exist("id"));
    EXPECT_FALSE(good.is_value_exist("error"));
    ASSERT_TRUE(good.get_value_as_stream("data"));
    EXPECT_EQ(good.get_value_as_stream("data")->size(), 3);
}
