// Shared-file downloads against the local messenger service: metainfo, then the body in byte
// ranges into a resumable temporary file, placed under a free and safe name, with progress,
// joined requesters, interruption and resumption.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <mutex>

#include "core/tests/transfer_test_support.h"
#include "core/tools/zone_identifier.h"
#include "core/wim/loader/async_loader.h"

using namespace core::wim;
using transfer_testing::alice;
using wim_testing::run_on_core;

namespace
{
    struct file_probe
    {
        std::mutex mutex;
        std::optional<loader_errors> code;
        QString path;
        std::vector<std::pair<int64_t, int32_t>> progress; // bytes, percent
        std::atomic<int> calls = 0;

        file_info_handler handler()
        {
            file_info_handler h;
            h.on_result = [this](loader_errors error, const transferred_data<downloaded_file_info>& d) {
                std::lock_guard lock(mutex);
                code = error;
                path = d.data ? d.data->local_path : QString();
                ++calls;
            };
            h.on_progress = [this](int64_t, int64_t done, int32_t percent) {
                std::lock_guard lock(mutex);
                progress.emplace_back(done, percent);
            };
            return h;
        }
        bool wait(std::chrono::seconds limit = std::chrono::seconds(30))
        {
            return core::testing::wait_until([this] { return calls > 0; }, limit);
        }
    };

    class download_file_sharing_test : public transfer_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            root_ = transfer_testing::make_folder("shared");
            downloads_ = root_ + "/Downloads";
            QDir().mkpath(downloads_);
            run_on_core([this] { loader_ = std::make_shared<async_loader>(root_ + "/content.cache"); });
        }

        void TearDown() override
        {
            run_on_core([this] { loader_.reset(); });
            service_fixture::TearDown();
        }

        // The link by which the file is shared in a message.
        static QString link_of(const QString& id) { return "https://files.tessary.example/get/" + id; }

        void fetch(file_probe& probe, const QString& link, int32_t priority = 150, const QString& name = {}, int64_t id = 1)
        {
            run_on_core([&] {
                loader_->set_download_folder(downloads_);
                loader_->download_file_sharing(priority, "bob@tessary.test", link, name, params_, id, probe.handler());
            });
        }

        void resume_until(file_probe& probe)
        {
            ASSERT_TRUE(core::testing::wait_until([&] {
                run_on_core([&] { loader_->resume_suspended_tasks(params_); });
                return probe.calls > 0;
            }, std::chrono::seconds(30)));
        }

        QStringList files_in(const QString& folder) const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

        QString root_;
        QString downloads_;
        std::shared_ptr<async_loader> loader_;
    };
}

TEST_F(download_file_sharing_test, a_10_mb_file_comes_back_identical_in_ranges_with_progress)
{
    const QByteArray data = transfer_testing::pattern(10 * 1024 * 1024 + 777, 11);
    const QString id = service_->add_file(alice, "big report.bin", data);
    file_probe probe;
    fetch(probe, link_of(id));
    ASSERT_TRUE(probe.wait());
    ASSERT_EQ(probe.code, loader_errors::success);
    EXPECT_EQ(probe.path, downloads_ + "/big report.bin");
    EXPECT_TRUE(transfer_testing::read_file(probe.path) == data);
    EXPECT_EQ(files_in(downloads_), QStringList{ "big report.bin" }); // no temporary file left
    EXPECT_EQ(core::tools::read_zone_origin(probe.path), link_of(id));

    // Priority 150: pieces of 512 KiB, each with its own request.
    const QStringList ranges = service_->downloads();
    ASSERT_EQ(ranges.size(), 21);
    EXPECT_EQ(ranges.first(), "bytes=0-524287");
    EXPECT_EQ(ranges.last(), QStringLiteral("bytes=10485760-%1").arg(data.size() - 1));
    std::lock_guard lock(probe.mutex);
    ASSERT_FALSE(probe.progress.empty());
    EXPECT_TRUE(std::is_sorted(probe.progress.begin(), probe.progress.end()));
    EXPECT_EQ(probe.progress.back(), std::make_pair(int64_t(data.size()), 100));
}

TEST_F(download_file_sharing_test, at_priority_50_the_remainder_comes_in_one_request)
{
    const QByteArray data = transfer_testing::pattern(3000000, 5);
    const QString id = service_->add_file(alice, "one.bin", data);
    // Part of it is on disk already: the download goes on from there.
    transfer_testing::write_file(downloads_ + "/one.bin.tmp", data.left(1000000));
    file_probe probe;
    fetch(probe, link_of(id), 50);
    ASSERT_TRUE(probe.wait());
    ASSERT_EQ(probe.code, loader_errors::success);
    EXPECT_EQ(service_->downloads(), QStringList{ "bytes=1000000-2999999" });
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/one.bin") == data);
}

TEST_F(download_file_sharing_test, temporary_files_already_complete_or_too_long)
{
    const QByteArray data = transfer_testing::pattern(40000, 9);
    const QString complete = service_->add_file(alice, "complete.bin", data);
    transfer_testing::write_file(downloads_ + "/complete.bin.tmp", data);
    file_probe done;
    fetch(done, link_of(complete));
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(done.code, loader_errors::success);
    EXPECT_TRUE(service_->downloads().isEmpty());
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/complete.bin") == data);

    const QString longer = service_->add_file(alice, "longer.bin", data);
    transfer_testing::write_file(downloads_ + "/longer.bin.tmp", data + "garbage");
    file_probe again;
    fetch(again, link_of(longer));
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(again.code, loader_errors::success);
    EXPECT_EQ(service_->downloads(), QStringList{ "bytes=0-39999" });
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/longer.bin") == data);
}

TEST_F(download_file_sharing_test, names_from_the_service_stay_inside_the_folder_and_take_free_names)
{
    struct row
    {
        const char* name;
        const char* lands_as;
    };
    const row rows[] = {
        { "report.pdf", "report.pdf" },    { "report.pdf", "report (1).pdf" },      { "report.pdf", "report (2).pdf" },
        { "archive.tar.gz", "archive.tar.gz" }, { "archive.tar.gz", "archive (1).tar.gz" }, { "../../escape.txt", "escape.txt" },
        { "/etc/passwd", "passwd" },       { "..\\..\\win.dll", "win.dll" },          { "..", "file" },
    };
    // A file of the user's that happens to be there already is left alone.
    transfer_testing::write_file(downloads_ + "/passwd", "mine");
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        const QString id = service_->add_file(alice, QString::fromUtf8(r.name), QByteArray(r.name) + " contents");
        file_probe probe;
        fetch(probe, link_of(id));
        ASSERT_TRUE(probe.wait());
        ASSERT_EQ(probe.code, loader_errors::success);
        const QString expected = QString::fromUtf8(r.lands_as) == "passwd" ? QStringLiteral("passwd (1)") : QString::fromUtf8(r.lands_as);
        EXPECT_EQ(probe.path, downloads_ + "/" + expected);
        EXPECT_EQ(transfer_testing::read_file(probe.path), QByteArray(r.name) + " contents");
    }
    EXPECT_EQ(transfer_testing::read_file(downloads_ + "/passwd"), "mine");
    // Nothing was written outside the download folder.
    EXPECT_EQ(QDir(root_).entryList(QDir::Files).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(root_ + "/escape.txt"));
}

TEST_F(download_file_sharing_test, pictures_go_to_the_content_cache_and_a_stale_one_is_replaced)
{
    const QByteArray data = transfer_testing::pattern(5000, 2);
    const QString id = service_->add_file(alice, "photo.png", data);
    ASSERT_TRUE(id.startsWith('0'));
    file_probe probe;
    fetch(probe, link_of(id));
    ASSERT_TRUE(probe.wait());
    ASSERT_EQ(probe.code, loader_errors::success);
    EXPECT_TRUE(probe.path.startsWith(root_ + "/content.cache/"));
    EXPECT_TRUE(probe.path.endsWith(".png"));

    transfer_testing::write_file(probe.path, "stale");
    file_probe again;
    fetch(again, link_of(id));
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(again.path, probe.path); // replaced, not renamed
    EXPECT_TRUE(transfer_testing::read_file(again.path) == data);
}

TEST_F(download_file_sharing_test, an_interrupted_range_waits_and_the_download_goes_on_when_resumed)
{
    const QByteArray data = transfer_testing::pattern(2000000, 3);
    const QString id = service_->add_file(alice, "cut.bin", data);
    service_->cut_file_transfers(1, 1); // the second range breaks off halfway
    file_probe probe;
    fetch(probe, link_of(id));
    ASSERT_TRUE(core::testing::wait_until([&] { return service_->downloads().size() == 2; }));
    EXPECT_FALSE(core::testing::wait_until([&] { return probe.calls > 0; }, std::chrono::milliseconds(300)));
    // Only the bytes known to be good stay in the temporary file.
    ASSERT_TRUE(core::testing::wait_until([&] { return QFileInfo(downloads_ + "/cut.bin.tmp").size() == 524288; }));

    resume_until(probe);
    ASSERT_EQ(probe.code, loader_errors::success);
    EXPECT_EQ(service_->downloads().at(2), "bytes=524288-1048575");
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/cut.bin") == data);
}

TEST_F(download_file_sharing_test, without_network_the_whole_download_waits_and_starts_again)
{
    const QByteArray data = transfer_testing::pattern(100000, 4);
    const QString id = service_->add_file(alice, "later.bin", data);
    const quint16 port = service_->port();
    service_->stop();
    file_probe probe;
    fetch(probe, link_of(id));
    ASSERT_TRUE(logs_.wait_for("read_local_or_download_metainfo network error"));
    EXPECT_FALSE(core::testing::wait_until([&] { return probe.calls > 0; }, std::chrono::milliseconds(200)));
    ASSERT_EQ(service_->start(port), port);
    resume_until(probe);
    EXPECT_EQ(probe.code, loader_errors::success);
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/later.bin") == data);
}

TEST_F(download_file_sharing_test, requesters_of_one_file_share_one_transfer)
{
    const QByteArray data = transfer_testing::pattern(1500000, 6);
    const QString id = service_->add_file(alice, "shared.bin", data);
    service_->pause(); // both requests are in before any answer
    file_probe first;
    file_probe second;
    fetch(first, link_of(id), 150, {}, 1);
    fetch(second, link_of(id), 150, {}, 2);
    service_->resume();
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(first.code, loader_errors::success);
    EXPECT_EQ(second.code, loader_errors::success);
    EXPECT_EQ(first.path, second.path);
    EXPECT_EQ(service_->downloads().size(), 3); // one transfer of three pieces
    EXPECT_EQ(files_in(downloads_), QStringList{ "shared.bin" });
}

TEST_F(download_file_sharing_test, a_copy_saved_earlier_is_reused_until_it_changes)
{
    const QByteArray data = transfer_testing::pattern(20000, 8);
    const QString id = service_->add_file(alice, "kept.bin", data);
    file_probe first;
    fetch(first, link_of(id));
    ASSERT_TRUE(first.wait());
    ASSERT_EQ(first.code, loader_errors::success);
    // The session engine records where the file was saved.
    const QString meta_file = loader_->get_meta_file_path({ id, file_key::filesharing_id });
    async_loader::save_filesharing_local_path(meta_file, first.path);

    file_probe reused;
    fetch(reused, link_of(id));
    ASSERT_TRUE(reused.wait());
    EXPECT_EQ(reused.code, loader_errors::success);
    EXPECT_EQ(reused.path, first.path);
    file_probe copied;
    fetch(copied, link_of(id), 150, root_ + "/elsewhere.bin");
    ASSERT_TRUE(copied.wait());
    EXPECT_EQ(copied.path, root_ + "/elsewhere.bin");
    EXPECT_TRUE(transfer_testing::read_file(root_ + "/elsewhere.bin") == data);
    EXPECT_EQ(service_->downloads().size(), 1);

    // Edited: fetched again, beside the edited copy.
    transfer_testing::write_file(first.path, "edited");
    QFile(first.path).setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    file_probe fresh;
    fetch(fresh, link_of(id));
    ASSERT_TRUE(fresh.wait());
    EXPECT_EQ(fresh.path, downloads_ + "/kept (1).bin");
    EXPECT_TRUE(transfer_testing::read_file(fresh.path) == data);
    EXPECT_EQ(transfer_testing::read_file(first.path), "edited");
}

TEST_F(download_file_sharing_test, unknown_files_and_addresses)
{
    file_probe gone;
    fetch(gone, link_of("Zunknownfile"));
    ASSERT_TRUE(gone.wait());
    EXPECT_EQ(gone.code, loader_errors::file_deleted);

    // Not a file-sharing address: there is no metainfo to be had for it.
    file_probe not_shared;
    fetch(not_shared, "https://elsewhere.example/some/file");
    ASSERT_TRUE(not_shared.wait());
    EXPECT_NE(not_shared.code, loader_errors::success);
    EXPECT_TRUE(files_in(downloads_).isEmpty());
}
