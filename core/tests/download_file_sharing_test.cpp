// Shared-file downloads against the local messenger service: metainfo, then the body in byte
// ranges into a resumable temporary file, placed under a free and safe name, with progress,
// joined requesters, interruption and resumption.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/files/private_files.h"

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "core/tests/transfer_test_support.h"
#include "core/tools/file_tools.h"
#include "core/tools/zone_identifier.h"
#include "core/wim/loader/async_loader.h"
#include "testing/http/test_http_server.h"

using namespace core::wim;
using transfer_testing::alice;
using wim_testing::run_on_core;

namespace
{
    // Owned by a shared pointer that its handlers hold too: the loader may still be leaving a
    // handler (releasing the mutex) when the test has seen the result and moved on.
    struct file_probe : std::enable_shared_from_this<file_probe>
    {
        std::mutex mutex;
        std::optional<loader_errors> code;
        QString path;
        std::vector<std::pair<int64_t, int32_t>> progress; // bytes, percent
        std::atomic<int> calls = 0;

        file_info_handler handler()
        {
            file_info_handler h;
            h.on_result = [self = shared_from_this()](loader_errors error, const transferred_data<downloaded_file_info>& d) {
                std::lock_guard lock(self->mutex);
                self->code = error;
                self->path = d.data ? d.data->local_path : QString();
                ++self->calls;
            };
            h.on_progress = [self = shared_from_this()](int64_t, int64_t done, int32_t percent) {
                std::lock_guard lock(self->mutex);
                self->progress.emplace_back(done, percent);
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

        void fetch(const std::shared_ptr<file_probe>& probe, const QString& link, int32_t priority = 150, const QString& name = {}, int64_t id = 1)
        {
            run_on_core([&] {
                loader_->set_download_folder(downloads_);
                loader_->download_file_sharing(priority, "bob@tessary.test", link, name, params_, id, probe->handler());
            });
        }

        void resume_until(const std::shared_ptr<file_probe>& probe)
        {
            ASSERT_TRUE(core::testing::wait_until([&] {
                run_on_core([&] { loader_->resume_suspended_tasks(params_); });
                return probe->calls > 0;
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
    auto probe = std::make_shared<file_probe>();
    fetch(probe, link_of(id));
    ASSERT_TRUE(probe->wait());
    ASSERT_EQ(probe->code, loader_errors::success);
    EXPECT_EQ(probe->path, downloads_ + "/big report.bin");
    EXPECT_TRUE(transfer_testing::read_file(probe->path) == data);
    EXPECT_EQ(files_in(downloads_), QStringList{ "big report.bin" }); // no temporary file left
    EXPECT_EQ(core::tools::read_zone_origin(probe->path), link_of(id));

    // Priority 150: pieces of 512 KiB, each with its own request.
    const QStringList ranges = service_->downloads();
    ASSERT_EQ(ranges.size(), 21);
    EXPECT_EQ(ranges.first(), "bytes=0-524287");
    EXPECT_EQ(ranges.last(), QStringLiteral("bytes=10485760-%1").arg(data.size() - 1));
    std::lock_guard lock(probe->mutex);
    ASSERT_FALSE(probe->progress.empty());
    EXPECT_TRUE(std::is_sorted(probe->progress.begin(), probe->progress.end()));
    EXPECT_EQ(probe->progress.back(), std::make_pair(int64_t(data.size()), 100));
}

TEST_F(download_file_sharing_test, at_priority_50_the_remainder_comes_in_one_request)
{
    const QByteArray data = transfer_testing::pattern(3000000, 5);
    const QString id = service_->add_file(alice, "one.bin", data);
    // Part of it is on disk already: the download goes on from there.
    transfer_testing::write_file(downloads_ + "/one.bin.tmp", data.left(1000000));
    auto probe = std::make_shared<file_probe>();
    fetch(probe, link_of(id), 50);
    ASSERT_TRUE(probe->wait());
    ASSERT_EQ(probe->code, loader_errors::success);
    EXPECT_EQ(service_->downloads(), QStringList{ "bytes=1000000-2999999" });
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/one.bin") == data);
}

TEST_F(download_file_sharing_test, temporary_files_already_complete_or_too_long)
{
    const QByteArray data = transfer_testing::pattern(40000, 9);
    const QString complete = service_->add_file(alice, "complete.bin", data);
    transfer_testing::write_file(downloads_ + "/complete.bin.tmp", data);
    auto done = std::make_shared<file_probe>();
    fetch(done, link_of(complete));
    ASSERT_TRUE(done->wait());
    EXPECT_EQ(done->code, loader_errors::success);
    EXPECT_TRUE(service_->downloads().isEmpty());
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/complete.bin") == data);

    const QString longer = service_->add_file(alice, "longer.bin", data);
    transfer_testing::write_file(downloads_ + "/longer.bin.tmp", data + "garbage");
    auto again = std::make_shared<file_probe>();
    fetch(again, link_of(longer));
    ASSERT_TRUE(again->wait());
    EXPECT_EQ(again->code, loader_errors::success);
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
        auto probe = std::make_shared<file_probe>();
        fetch(probe, link_of(id));
        ASSERT_TRUE(probe->wait());
        ASSERT_EQ(probe->code, loader_errors::success);
        const QString expected = QString::fromUtf8(r.lands_as) == "passwd" ? QStringLiteral("passwd (1)") : QString::fromUtf8(r.lands_as);
        EXPECT_EQ(probe->path, downloads_ + "/" + expected);
        EXPECT_EQ(transfer_testing::read_file(probe->path), QByteArray(r.name) + " contents");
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
    auto probe = std::make_shared<file_probe>();
    fetch(probe, link_of(id));
    ASSERT_TRUE(probe->wait());
    ASSERT_EQ(probe->code, loader_errors::success);
    EXPECT_TRUE(probe->path.startsWith(root_ + "/content.cache/"));
    EXPECT_TRUE(probe->path.endsWith(".png"));

    transfer_testing::write_file(probe->path, "stale");
    auto again = std::make_shared<file_probe>();
    fetch(again, link_of(id));
    ASSERT_TRUE(again->wait());
    EXPECT_EQ(again->path, probe->path); // replaced, not renamed
    EXPECT_TRUE(transfer_testing::read_file(again->path) == data);
}

// The program makes its own files private; a download the user keeps gets the user's usual modes,
// while a picture in the program's cache stays private.
TEST_F(download_file_sharing_test, downloads_get_the_users_modes_and_the_cache_stays_private)
{
    const mode_t before = ::umask(022);
    Utils::makeNewFilesPrivate();

    auto document = std::make_shared<file_probe>();
    fetch(document, link_of(service_->add_file(alice, "minutes.txt", "notes")));
    ASSERT_TRUE(document->wait());
    ASSERT_EQ(document->code, loader_errors::success);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(document->path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    auto picture = std::make_shared<file_probe>();
    fetch(picture, link_of(service_->add_file(alice, "face.png", transfer_testing::pattern(3000, 5))));
    ASSERT_TRUE(picture->wait());
    ASSERT_EQ(picture->code, loader_errors::success);
    ASSERT_EQ(::stat(QFile::encodeName(picture->path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(before);
}

TEST_F(download_file_sharing_test, an_interrupted_range_waits_and_the_download_goes_on_when_resumed)
{
    const QByteArray data = transfer_testing::pattern(2000000, 3);
    const QString id = service_->add_file(alice, "cut.bin", data);
    service_->cut_file_transfers(1, 1); // the second range breaks off halfway
    auto probe = std::make_shared<file_probe>();
    fetch(probe, link_of(id));
    ASSERT_TRUE(core::testing::wait_until([&] { return service_->downloads().size() == 2; }));
    EXPECT_FALSE(core::testing::wait_until([&] { return probe->calls > 0; }, std::chrono::milliseconds(300)));
    // Only the bytes known to be good stay in the temporary file.
    ASSERT_TRUE(core::testing::wait_until([&] { return QFileInfo(downloads_ + "/cut.bin.tmp").size() == 524288; }));

    resume_until(probe);
    ASSERT_EQ(probe->code, loader_errors::success);
    EXPECT_EQ(service_->downloads().at(2), "bytes=524288-1048575");
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/cut.bin") == data);
}

TEST_F(download_file_sharing_test, without_network_the_whole_download_waits_and_starts_again)
{
    const QByteArray data = transfer_testing::pattern(100000, 4);
    const QString id = service_->add_file(alice, "later.bin", data);
    const quint16 port = service_->port();
    service_->stop();
    auto probe = std::make_shared<file_probe>();
    fetch(probe, link_of(id));
    ASSERT_TRUE(logs_.wait_for("read_local_or_download_metainfo network error"));
    EXPECT_FALSE(core::testing::wait_until([&] { return probe->calls > 0; }, std::chrono::milliseconds(200)));
    ASSERT_EQ(service_->start(port), port);
    resume_until(probe);
    EXPECT_EQ(probe->code, loader_errors::success);
    EXPECT_TRUE(transfer_testing::read_file(downloads_ + "/later.bin") == data);
}

TEST_F(download_file_sharing_test, requesters_of_one_file_share_one_transfer)
{
    const QByteArray data = transfer_testing::pattern(1500000, 6);
    const QString id = service_->add_file(alice, "shared.bin", data);
    // The first range breaks off, so the transfer waits (registered) until resumed: the second
    // requester, which asked for the metainfo as well, finds it however late its answer comes.
    service_->cut_file_transfers(1);
    service_->pause(); // both requests are in before any answer
    auto first = std::make_shared<file_probe>();
    auto second = std::make_shared<file_probe>();
    fetch(first, link_of(id), 150, {}, 1);
    fetch(second, link_of(id), 150, {}, 2);
    service_->resume();
    ASSERT_TRUE(logs_.wait_for("join running download"));
    resume_until(first);
    ASSERT_TRUE(second->wait());
    EXPECT_EQ(first->code, loader_errors::success);
    EXPECT_EQ(second->code, loader_errors::success);
    EXPECT_EQ(first->path, second->path);
    // One transfer: the broken first piece, then the three pieces.
    EXPECT_EQ(service_->downloads(), (QStringList{ "bytes=0-524287", "bytes=0-524287", "bytes=524288-1048575", "bytes=1048576-1499999" }));
    EXPECT_EQ(files_in(downloads_), QStringList{ "shared.bin" });
}

TEST_F(download_file_sharing_test, a_copy_saved_earlier_is_reused_until_it_changes)
{
    const QByteArray data = transfer_testing::pattern(20000, 8);
    const QString id = service_->add_file(alice, "kept.bin", data);
    auto first = std::make_shared<file_probe>();
    fetch(first, link_of(id));
    ASSERT_TRUE(first->wait());
    ASSERT_EQ(first->code, loader_errors::success);
    // The session engine records where the file was saved.
    const QString meta_file = loader_->get_meta_file_path({ id, file_key::filesharing_id });
    async_loader::save_filesharing_local_path(meta_file, first->path);

    auto reused = std::make_shared<file_probe>();
    fetch(reused, link_of(id));
    ASSERT_TRUE(reused->wait());
    EXPECT_EQ(reused->code, loader_errors::success);
    EXPECT_EQ(reused->path, first->path);
    auto copied = std::make_shared<file_probe>();
    fetch(copied, link_of(id), 150, root_ + "/elsewhere.bin");
    ASSERT_TRUE(copied->wait());
    EXPECT_EQ(copied->path, root_ + "/elsewhere.bin");
    EXPECT_TRUE(transfer_testing::read_file(root_ + "/elsewhere.bin") == data);
    EXPECT_EQ(service_->downloads().size(), 1);

    // Edited: fetched again, beside the edited copy.
    transfer_testing::write_file(first->path, "edited");
    QFile(first->path).setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    auto fresh = std::make_shared<file_probe>();
    fetch(fresh, link_of(id));
    ASSERT_TRUE(fresh->wait());
    EXPECT_EQ(fresh->path, downloads_ + "/kept (1).bin");
    EXPECT_TRUE(transfer_testing::read_file(fresh->path) == data);
    EXPECT_EQ(transfer_testing::read_file(first->path), "edited");
}

TEST_F(download_file_sharing_test, unknown_files_and_addresses)
{
    auto gone = std::make_shared<file_probe>();
    fetch(gone, link_of("Zunknownfile"));
    ASSERT_TRUE(gone->wait());
    EXPECT_EQ(gone->code, loader_errors::file_deleted);

    // Not a file-sharing address: there is no metainfo to be had for it.
    auto not_shared = std::make_shared<file_probe>();
    fetch(not_shared, "https://elsewhere.example/some/file");
    ASSERT_TRUE(not_shared->wait());
    EXPECT_NE(not_shared->code, loader_errors::success);
    EXPECT_TRUE(files_in(downloads_).isEmpty());
}

namespace
{
    // A files service of canned answers: the metainfo of file <id> names the direct address
    // "/dl/<id>", whose answers each test chooses.
    class canned_file_sharing_test : public wim_testing::core_fixture
    {
    protected:
        using answer_function = std::function<test_support::http_response(const test_support::http_request&, const QByteArray& slice)>;

        void SetUp() override
        {
            core_fixture::SetUp();
            root_ = transfer_testing::make_folder("canned");
            data_ = transfer_testing::pattern(1500000, 12);
            server_ = transfer_testing::start_tls_server([this](const test_support::http_request& r) { return answer(r); });
            wim_testing::set_service_host("localhost:" + std::to_string(server_->port()));
            params_ = wim_testing::session_params();
            run_on_core([this] {
                loader_ = std::make_shared<async_loader>(root_ + "/content.cache");
                loader_->set_download_folder(root_);
            });
        }

        void TearDown() override
        {
            server_.reset();
            run_on_core([this] { loader_.reset(); });
            core_fixture::TearDown();
        }

        test_support::http_response answer(const test_support::http_request& r)
        {
            const std::string path = r.path();
            const std::string id = path.substr(path.rfind('/', path.size() - 2) + 1, std::string::npos);
            if (path.find("/files/info/") != std::string::npos)
            {
                const std::string file = id.substr(0, id.find('/'));
                std::string local;
                {
                    std::lock_guard lock(mutex_);
                    local = local_member_;
                }
                return test_support::http_response::text(
                    200, R"({"status":{"code":200},)" + local + R"("result":{"info":{"file_name":")" + file + R"(.bin","file_size":)" +
                             std::to_string(data_.size()) + R"(,"dlink":"https://localhost:)" + std::to_string(server_->port()) + "/dl/" +
                             file + R"("},"extra":{}}})");
            }
            const std::string range = r.header("range");
            const auto dash = range.find('-');
            const qint64 first = std::stoll(range.substr(6, dash - 6));
            const qint64 last = std::stoll(range.substr(dash + 1));
            const QByteArray slice = data_.mid(first, last - first + 1);
            answer_function f;
            {
                std::lock_guard lock(mutex_);
                f = answers_[id];
            }
            if (f)
                return f(r, slice);
            auto out = test_support::http_response::text(206, slice.toStdString(), "application/octet-stream");
            out.headers.emplace_back("content-range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(data_.size()));
            return out;
        }

        void answer_with(const std::string& id, answer_function f)
        {
            std::lock_guard lock(mutex_);
            answers_[id] = std::move(f);
        }

        void fetch(const std::shared_ptr<file_probe>& probe, const std::string& id, int64_t request = 1, const QString& name = {})
        {
            run_on_core([&] {
                loader_->download_file_sharing(150, "bob@tessary.test", QString::fromStdString("https://files.tessary.example/get/" + id), name,
                                               params_, request, probe->handler());
            });
        }

        size_t range_requests() const
        {
            size_t n = 0;
            for (const auto& r : server_->requests())
                n += r.path().rfind("/dl/", 0) == 0 ? 1 : 0;
            return n;
        }

        std::mutex mutex_;
        std::map<std::string, answer_function> answers_;
        std::string local_member_; // a top-level member the metainfo answers carry, with its comma
        QByteArray data_;
        QString root_;
        std::unique_ptr<test_support::test_http_server> server_;
        std::shared_ptr<async_loader> loader_;
        wim_packet_params params_;
    };
}

TEST_F(canned_file_sharing_test, client_errors_and_oversized_answers_end_the_download)
{
    for (const int status : { 416, 404 })
    {
        const std::string id = "Zstatus" + std::to_string(status);
        answer_with(id, [status](const auto&, const QByteArray&) { return test_support::http_response::text(status, "no"); });
        auto probe = std::make_shared<file_probe>();
        fetch(probe, id);
        ASSERT_TRUE(probe->wait());
        EXPECT_EQ(probe->code, loader_errors::status_not_accepted) << status;
        EXPECT_FALSE(QFileInfo::exists(root_ + "/" + QString::fromStdString(id) + ".bin.tmp"));
    }

    answer_with("Zlonger", [](const auto&, const QByteArray& slice) {
        return test_support::http_response::text(206, (slice + "extra").toStdString(), "application/octet-stream");
    });
    auto longer = std::make_shared<file_probe>();
    fetch(longer, "Zlonger");
    ASSERT_TRUE(longer->wait());
    EXPECT_EQ(longer->code, loader_errors::size_mismatch);
}

TEST_F(canned_file_sharing_test, a_server_error_waits_on_the_queue_and_nothing_is_delivered)
{
    std::atomic<int> failures = 1;
    answer_with("Zbusy", [&failures](const auto&, const QByteArray& slice) {
        if (failures-- > 0)
            return test_support::http_response::text(503, "busy");
        return test_support::http_response::text(206, slice.toStdString(), "application/octet-stream");
    });
    auto probe = std::make_shared<file_probe>();
    fetch(probe, "Zbusy");
    ASSERT_TRUE(core::testing::wait_until([&] { return range_requests() == 1; }));
    EXPECT_FALSE(core::testing::wait_until([&] { return probe->calls > 0; }, std::chrono::milliseconds(300)));
    // The error page is not part of the file.
    EXPECT_EQ(QFileInfo(root_ + "/Zbusy.bin.tmp").size(), 0);
    ASSERT_TRUE(core::testing::wait_until([&] {
        run_on_core([&] { loader_->resume_suspended_tasks(params_); });
        return probe->calls > 0;
    }));
    EXPECT_EQ(probe->code, loader_errors::success);
    EXPECT_TRUE(transfer_testing::read_file(root_ + "/Zbusy.bin") == data_);
}

TEST_F(canned_file_sharing_test, aborting_one_requester_or_the_last_one)
{
    const auto slow = [](const auto&, const QByteArray& slice) {
        auto out = test_support::http_response::text(206, slice.toStdString(), "application/octet-stream");
        out.delay = std::chrono::milliseconds(300);
        return out;
    };
    answer_with("Zboth", slow);
    auto first = std::make_shared<file_probe>();
    auto second = std::make_shared<file_probe>();
    fetch(first, "Zboth", 1);
    ASSERT_TRUE(core::testing::wait_until([&] { return range_requests() == 1; }));
    fetch(second, "Zboth", 2); // joins the running download
    run_on_core([&] { loader_->abort_file_sharing_download("https://files.tessary.example/get/Zboth", std::nullopt); });
    run_on_core([&] { loader_->abort_file_sharing_download("https://files.tessary.example/get/Zboth", 1); });
    ASSERT_TRUE(second->wait());
    ASSERT_TRUE(first->wait());
    // The transfer went on for the other requester; the one who left still hears the end.
    EXPECT_EQ(second->code, loader_errors::success);
    EXPECT_EQ(first->code, loader_errors::success);
    EXPECT_EQ(range_requests(), 3u);

    // The first range is answered only once its only requester has left.
    std::promise<void> left;
    answer_with("Zalone", [gate = left.get_future().share()](const auto&, const QByteArray& slice) {
        gate.wait_for(std::chrono::seconds(30));
        return test_support::http_response::text(206, slice.toStdString(), "application/octet-stream");
    });
    auto alone = std::make_shared<file_probe>();
    fetch(alone, "Zalone", 5);
    ASSERT_TRUE(core::testing::wait_until([&] { return range_requests() == 4; }));
    run_on_core([&] { loader_->abort_file_sharing_download("https://files.tessary.example/get/Zalone", 5); });
    left.set_value();
    ASSERT_TRUE(alone->wait());
    EXPECT_EQ(alone->code, loader_errors::download_cancelled);
    EXPECT_FALSE(QFileInfo::exists(root_ + "/Zalone.bin.tmp"));
    EXPECT_FALSE(QFileInfo::exists(root_ + "/Zalone.bin"));
}

// A "local" record in the service's metainfo names a file of this computer: it is never copied
// to the requested place nor handed back as the download; the file comes from the service.
TEST_F(canned_file_sharing_test, a_local_path_named_by_the_service_is_never_read)
{
    const QString secret = root_ + "/private/secret.txt";
    QDir().mkpath(root_ + "/private");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(data_.size(), 'S'));
    }
    {
        std::lock_guard lock(mutex_);
        local_member_ = R"("local":{"local_path":")" + secret.toStdString() + R"(","last_modified":)" +
                        std::to_string(core::tools::get_file_modification_time(secret)) + "},";
    }

    const QString wanted = root_ + "/wanted.bin";
    auto named = std::make_shared<file_probe>();
    fetch(named, "Zlocalnamed", 1, wanted);
    ASSERT_TRUE(named->wait());
    EXPECT_EQ(named->code, loader_errors::success);
    EXPECT_TRUE(core::tools::read_file(wanted) == data_);

    // Twice without a name: the second time the cached metainfo is read first.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        auto unnamed = std::make_shared<file_probe>();
        fetch(unnamed, "Zlocalunnamed", 2 + round);
        ASSERT_TRUE(unnamed->wait());
        EXPECT_EQ(unnamed->code, loader_errors::success);
        EXPECT_NE(QFileInfo(unnamed->path).absoluteFilePath().toStdString(), QFileInfo(secret).absoluteFilePath().toStdString());
        EXPECT_TRUE(core::tools::read_file(unnamed->path) == data_);
    }
    EXPECT_TRUE(core::tools::read_file(secret) == QByteArray(data_.size(), 'S'));
}
