// Metainfo of shared files: served from the loader's cache file or downloaded from the files
// service, the statuses that are refused or ask to wait, suspension after a network failure,
// and the in-place updates of a cached document.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/tests/transfer_test_support.h"
#include "core/wim/loader/async_loader.h"
#include "testing/http/test_http_server.h"

using namespace core::wim;
using test_support::http_request;
using test_support::http_response;
using test_support::test_http_server;
using wim_testing::run_on_core;

namespace
{
    std::string doc(int status, const std::string& name = "report.pdf")
    {
        return R"({"status":{"code":)" + std::to_string(status) + R"(},"result":{"info":{"file_name":")" + name +
               R"(","file_size":10,"dlink":"https://dl/x"},"extra":{"file_type":"pdf"}}})";
    }

    // Owned by a shared pointer that its handler holds too: the loader may still be leaving
    // the handler (releasing the mutex) when the test has seen the result and moved on.
    struct meta_probe : std::enable_shared_from_this<meta_probe>
    {
        std::mutex mutex;
        std::optional<loader_errors> code;
        std::shared_ptr<file_sharing_meta> meta;
        std::atomic<int> calls = 0;

        async_handler<file_sharing_meta> handler()
        {
            return async_handler<file_sharing_meta>([self = shared_from_this()](loader_errors error, const transferred_data<file_sharing_meta>& d) {
                std::lock_guard lock(self->mutex);
                self->code = error;
                self->meta = d.data;
                ++self->calls;
            });
        }
        bool wait() { return core::testing::wait_until([this] { return calls > 0; }); }
    };

    class download_metainfo_test : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            cache_ = transfer_testing::make_folder("meta") + "/content.cache";
            run_on_core([this] { loader_ = std::make_shared<async_loader>(cache_); });
            server_ = transfer_testing::start_tls_server([this](const http_request&) {
                std::lock_guard lock(mutex_);
                if (drops_ > 0)
                {
                    --drops_;
                    http_response dropped;
                    dropped.drop = true;
                    return dropped;
                }
                return http_response::text(200, reply_, "application/json");
            });
            wim_testing::set_service_host("localhost:" + std::to_string(server_->port()));
            params_ = wim_testing::session_params();
        }

        void TearDown() override
        {
            server_.reset();
            run_on_core([this] { loader_.reset(); });
            transport_testing::clear_remote_config();
            core_fixture::TearDown();
        }

        void reply_with(const std::string& body, int drops = 0)
        {
            std::lock_guard lock(mutex_);
            reply_ = body;
            drops_ = drops;
        }

        QString cache_file(const std::string& id) const { return loader_->get_meta_file_path({ QString::fromStdString(id), file_key::filesharing_id }); }

        void request(const std::shared_ptr<meta_probe>& probe, const std::string& id, async_loader::MetaFileDataSource source = async_loader::MetaFileDataSource::cache_or_server,
                     std::optional<std::string> source_id = std::nullopt)
        {
            run_on_core([&] { loader_->download_file_sharing_metainfo({ id, source_id }, params_, probe->handler(), -1, source); });
        }

        std::mutex mutex_;
        std::string reply_;
        int drops_ = 0;
        QString cache_;
        std::shared_ptr<async_loader> loader_;
        std::unique_ptr<test_http_server> server_;
        wim_packet_params params_;
    };
}

TEST_F(download_metainfo_test, the_address_of_a_file_info_request)
{
    transport_testing::set_remote_config(R"({"webp_original_accepted":false})");
    reply_with(doc(200));
    auto plain = std::make_shared<meta_probe>();
    request(plain, "Zplain");
    ASSERT_TRUE(plain->wait());
    EXPECT_EQ(plain->code, loader_errors::success);
    EXPECT_EQ(server_->requests()[0].target, "/api/v151/files/info/Zplain/?f=json&ptt_text=1&aimsid=" + params_.aimsid.toStdString());

    transport_testing::clear_remote_config();
    auto sourced = std::make_shared<meta_probe>();
    request(sourced, "Zsrc", async_loader::MetaFileDataSource::cache_or_server, "s1");
    ASSERT_TRUE(sourced->wait());
    EXPECT_EQ(server_->requests()[1].target,
              "/api/v151/files/info/Zsrc/?f=json&ptt_text=1&aimsid=" + params_.aimsid.toStdString() + "&source=s1&support_webp=1");
    // The document is kept under the full id, file id and source together.
    EXPECT_TRUE(QFileInfo::exists(cache_file("Zsrcs1")));
    EXPECT_EQ(server_->requests()[1].header("accept"), "*/*");
}

TEST_F(download_metainfo_test, cached_documents_answer_without_a_download)
{
    struct row
    {
        const char* id;
        int status;
        loader_errors code;
        bool file_stays;
    };
    const row rows[] = {
        { "Zok", 200, loader_errors::success, true },
        { "Zwait", 20001, loader_errors::repeat_later, false },
        { "Zdelayed", 1000, loader_errors::repeat_later, false },
        { "Zrefused", 500, loader_errors::status_not_accepted, true },
        { "Zgone", 40401, loader_errors::file_deleted, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.id);
        transfer_testing::write_file(cache_file(r.id), QByteArray::fromStdString(r.status == 1000 ? R"({"status":{"code":1000}})" : doc(r.status)));
        auto probe = std::make_shared<meta_probe>();
        request(probe, r.id);
        ASSERT_TRUE(probe->wait());
        EXPECT_EQ(probe->code, r.code);
        EXPECT_EQ(probe->meta != nullptr, r.code == loader_errors::success);
        EXPECT_EQ(QFileInfo::exists(cache_file(r.id)), r.file_stays);
    }
    EXPECT_EQ(server_->request_count(), 0u);
}

TEST_F(download_metainfo_test, downloaded_documents)
{
    // A broken cache file is downloaded again, silently; the download becomes the cache file.
    transfer_testing::write_file(cache_file("Zbroken"), "not json");
    reply_with(doc(20002, "fresh.txt"));
    auto fresh = std::make_shared<meta_probe>();
    request(fresh, "Zbroken");
    ASSERT_TRUE(fresh->wait());
    EXPECT_EQ(fresh->code, loader_errors::success);
    EXPECT_EQ(fresh->meta->info.file_name, "fresh.txt");
    EXPECT_EQ(transfer_testing::read_file(cache_file("Zbroken")).toStdString(), doc(20002, "fresh.txt"));

    // The server only: the cache file is not read, and is gone after the parse.
    transfer_testing::write_file(cache_file("Zserver"), QByteArray::fromStdString(doc(200, "cached.txt")));
    reply_with(doc(200, "server.txt"));
    auto server_only = std::make_shared<meta_probe>();
    request(server_only, "Zserver", async_loader::MetaFileDataSource::server_only);
    ASSERT_TRUE(server_only->wait());
    EXPECT_EQ(server_only->meta->info.file_name, "server.txt");
    EXPECT_FALSE(QFileInfo::exists(cache_file("Zserver")));
    EXPECT_TRUE(QFileInfo::exists(cache_file("Zserver") + ".temp"));

    // Not JSON: 118, once. Asked to wait: 126 and no cache file.
    reply_with("<html>");
    auto garbage = std::make_shared<meta_probe>();
    request(garbage, "Zgarbage");
    ASSERT_TRUE(garbage->wait());
    EXPECT_EQ(garbage->code, loader_errors::meta_parse_error);
    reply_with(doc(20001));
    auto later = std::make_shared<meta_probe>();
    request(later, "Zlater");
    ASSERT_TRUE(later->wait());
    EXPECT_EQ(later->code, loader_errors::repeat_later);
    EXPECT_FALSE(QFileInfo::exists(cache_file("Zlater")));
    run_on_core([] {});
    EXPECT_EQ(garbage->calls, 1);
}

TEST_F(download_metainfo_test, a_network_failure_waits_for_a_resume)
{
    reply_with(doc(200, "after.txt"), 1);
    auto probe = std::make_shared<meta_probe>();
    request(probe, "Zoffline");
    ASSERT_TRUE(core::testing::wait_until([&] { return logs_.contains("read_local_or_download_metainfo network error"); }));
    EXPECT_FALSE(core::testing::wait_until([&] { return probe->calls > 0; }, std::chrono::milliseconds(200)));

    // Resumes before the wait has passed run nothing; after it the request goes again.
    const auto fresh = wim_testing::session_params();
    run_on_core([&] { loader_->resume_suspended_tasks(fresh); });
    EXPECT_EQ(server_->request_count(), 1u);
    ASSERT_TRUE(core::testing::wait_until([&] {
        run_on_core([&] { loader_->resume_suspended_tasks(fresh); });
        return probe->calls > 0;
    }));
    EXPECT_EQ(probe->code, loader_errors::success);
    EXPECT_EQ(probe->meta->info.file_name, "after.txt");
    EXPECT_TRUE(logs_.contains("resend "));
    run_on_core([] {});
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(download_metainfo_test, in_place_updates_of_a_cached_document)
{
    const QString file = cache_file("Zupdate");
    transfer_testing::write_file(file, QByteArray::fromStdString(doc(200)));
    const QFileInfo before(file);

    async_loader::save_filesharing_cloud_status(file, core::cloud::download_status::not_saved); // the stored value
    EXPECT_EQ(transfer_testing::read_file(file).toStdString(), doc(200));

    async_loader::save_filesharing_local_path(file, {}); // no local part: written anyway, compact
    const auto rewritten = transfer_testing::read_file(file);
    EXPECT_NE(rewritten.toStdString(), doc(200));
    EXPECT_FALSE(rewritten.contains("\"local\""));

    const QString saved = transfer_testing::make_folder("saved") + "/report.pdf";
    transfer_testing::write_file(saved, "0123456789");
    async_loader::save_filesharing_local_path(file, saved);
    async_loader::save_filesharing_antivirus_check_result(file, core::antivirus::check::result::safe);
    async_loader::save_filesharing_dlp_check_result(file, FileDlpCheckResult::processing);
    const auto meta = load_file_sharing_meta(file);
    ASSERT_TRUE(meta && meta->local);
    EXPECT_EQ(meta->local->local_path, saved.toStdString());
    EXPECT_EQ(meta->local->last_modified, QFileInfo(saved).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(meta->info.antivirus.result_, core::antivirus::check::result::safe);
    EXPECT_EQ(meta->info.dlp_check_result, FileDlpCheckResult::processing);

    // A missing or broken file is left alone.
    async_loader::save_filesharing_local_path(file + ".missing", saved);
    EXPECT_FALSE(QFileInfo::exists(file + ".missing"));
    transfer_testing::write_file(file, "broken");
    async_loader::save_filesharing_cloud_status(file, core::cloud::download_status::saved);
    EXPECT_EQ(transfer_testing::read_file(file), "broken");
}
