// Plain downloads against canned answers of a local HTTPS server: the temporary file, moving or
// copying it into place, the result code of every HTTP status, conditional requests, cancels
// and transfer failures.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/tests/transfer_test_support.h"
#include "core/tools/zone_identifier.h"
#include "core/urls/service_urls.h"
#include "core/wim/loader/async_loader.h"
#include "testing/http/test_http_server.h"

using namespace core::wim;
using test_support::http_request;
using test_support::http_response;
using test_support::test_http_server;
using wim_testing::run_on_core;

namespace
{
    // Owned by a shared pointer that its callback holds too: the loader may still be leaving
    // the callback (releasing the mutex) when the test has seen the result and moved on.
    template <typename T>
    struct result_probe : std::enable_shared_from_this<result_probe<T>>
    {
        std::mutex mutex;
        std::optional<loader_errors> code;
        transferred_data<T> data;
        std::atomic<int> calls = 0;

        typename async_handler<T>::result_callback callback()
        {
            return [self = this->shared_from_this()](loader_errors error, const transferred_data<T>& d) {
                std::lock_guard lock(self->mutex);
                self->code = error;
                self->data = d;
                ++self->calls;
            };
        }
        bool wait() { return core::testing::wait_until([this] { return calls > 0; }); }
        QString path()
        {
            std::lock_guard lock(mutex);
            return data.data ? data.data->local_path : QString();
        }
    };

    class download_file_test : public wim_testing::core_fixture
    {
    protected:
        void SetUp() override
        {
            core_fixture::SetUp();
            folder_ = transfer_testing::make_folder("download");
            run_on_core([this] { loader_ = std::make_shared<async_loader>(folder_ + "/content.cache"); });
            server_ = transfer_testing::start_tls_server([this](const http_request& r) { return answer(r); });
            params_ = wim_testing::session_params();
            temp_files_before_ = temp_files();
        }

        void TearDown() override
        {
            server_.reset();
            run_on_core([this] { loader_.reset(); });
            transport_testing::clear_remote_config();
            core_fixture::TearDown();
        }

        http_response answer(const http_request& r)
        {
            const std::string path = r.path();
            if (path == "/slow")
            {
                http_response out = http_response::text(200, std::string(1000, 'x'));
                out.delay = std::chrono::seconds(3);
                return out;
            }
            std::string trimmed = path;
            while (!trimmed.empty() && trimmed.back() == '/')
                trimmed.pop_back();
            const int status = std::atoi(trimmed.substr(trimmed.rfind('/') + 1).c_str());
            return http_response::text(status, "body of " + path, "application/octet-stream");
        }

        std::string url(const std::string& path) const { return server_->base_url() + path; }

        download_params<file_info_handler> file_params(const std::string& path, const QString& destination)
        {
            download_params<file_info_handler> p(params_);
            p.url = QString::fromStdString(url(path));
            p.key = { p.url, file_key::url };
            p.file_name = destination;
            p.id = 17;
            return p;
        }

        // Temporary files of downloads made since the test began.
        qsizetype temp_files() const { return QDir(QDir::tempPath()).entryList({ "file.*" }, QDir::Files).size(); }
        qsizetype new_temp_files() const { return temp_files() - temp_files_before_; }

        qsizetype temp_files_before_ = 0;
        QString folder_;
        std::shared_ptr<async_loader> loader_;
        std::unique_ptr<test_http_server> server_;
        wim_packet_params params_;
    };
}

TEST_F(download_file_test, a_file_is_moved_or_copied_into_place_and_marked)
{
    auto moved = std::make_shared<result_probe<void>>();
    run_on_core([&] {
        download_params<default_handler> p(params_);
        p.url = QString::fromStdString(url("/get/x/200"));
        p.file_name = folder_ + "/sub/moved.bin";
        p.move_into_place = true;
        p.handler.on_result = moved->callback();
        loader_->download(std::move(p));
    });
    ASSERT_TRUE(moved->wait());
    EXPECT_EQ(moved->code, loader_errors::success);
    EXPECT_EQ(moved->data.response_code, 200);
    EXPECT_TRUE(moved->data.additional_data);
    EXPECT_EQ(moved->path(), folder_ + "/sub/moved.bin");
    EXPECT_EQ(transfer_testing::read_file(moved->path()), "body of /get/x/200");
    EXPECT_EQ(core::tools::read_zone_origin(moved->path()), QString::fromStdString(url("/get/x/200")));
    EXPECT_EQ(server_->requests()[0].header("accept"), "*/*, image/webp");
    EXPECT_EQ(server_->requests()[0].header("connection"), "keep-alive");

    // Copied: the untyped result names the temporary file, which stays.
    auto copied = std::make_shared<result_probe<void>>();
    run_on_core([&] {
        download_params<default_handler> p(params_);
        p.url = QString::fromStdString(url("/plain/200"));
        p.file_name = folder_ + "/copied.bin";
        p.handler.on_result = copied->callback();
        loader_->download(std::move(p));
    });
    ASSERT_TRUE(copied->wait());
    EXPECT_EQ(copied->code, loader_errors::success);
    EXPECT_TRUE(copied->path().startsWith(QDir::tempPath())) << copied->path().toStdString();
    EXPECT_EQ(transfer_testing::read_file(copied->path()), "body of /plain/200");
    EXPECT_EQ(transfer_testing::read_file(folder_ + "/copied.bin"), "body of /plain/200");
    EXPECT_NE(server_->requests()[1].header("accept"), "*/*, image/webp");

    // download_file names the destination and leaves no copy behind.
    auto file = std::make_shared<result_probe<downloaded_file_info>>();
    run_on_core([&] {
        auto p = file_params("/plain/200", folder_ + "/file.bin");
        p.handler.on_result = file->callback();
        loader_->download_file(std::move(p));
    });
    ASSERT_TRUE(file->wait());
    EXPECT_EQ(file->code, loader_errors::success);
    EXPECT_EQ(file->path(), folder_ + "/file.bin");
    EXPECT_EQ(file->data.data->url, QString::fromStdString(url("/plain/200")));
    EXPECT_EQ(new_temp_files(), 1); // only the copy above

    // A destination that exists is not fetched again.
    auto again = std::make_shared<result_probe<downloaded_file_info>>();
    run_on_core([&] {
        auto p = file_params("/plain/500", folder_ + "/file.bin");
        p.handler.on_result = again->callback();
        loader_->download_file(std::move(p));
    });
    ASSERT_TRUE(again->wait());
    EXPECT_EQ(again->code, loader_errors::success);
    EXPECT_EQ(server_->request_count(), 3u);
}

TEST_F(download_file_test, http_statuses)
{
    struct row
    {
        const char* path;
        bool placeholder;
        loader_errors code;
        bool destination_kept;
    };
    const row rows[] = {
        { "/a/304", true, loader_errors::unexpected_http_status, true },
        { "/a/404", true, loader_errors::file_deleted, true },
        { "/a/404", false, loader_errors::unexpected_http_status, false },
        { "/a/425", true, loader_errors::repeat_later, true },
        { "/a/500", true, loader_errors::unexpected_http_status, false },
        { "/a/206", true, loader_errors::unexpected_http_status, false },
    };
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::string(r.path) + (r.placeholder ? "" : " without placeholder"));
        if (!r.placeholder)
            transport_testing::set_remote_config(R"({"deleted-file-placeholder-enabled":false})");
        const QString destination = folder_ + QStringLiteral("/d%1.bin").arg(++n);
        transfer_testing::write_file(destination, "old");
        auto probe = std::make_shared<result_probe<void>>();
        run_on_core([&] {
            download_params<default_handler> p(params_);
            p.url = QString::fromStdString(url(r.path));
            p.file_name = destination;
            p.modified_time = 1700000000;
            p.handler.on_result = probe->callback();
            loader_->download(std::move(p));
        });
        ASSERT_TRUE(probe->wait());
        EXPECT_EQ(probe->code, r.code);
        EXPECT_EQ(probe->data.response_code, std::stol(std::string(r.path).substr(3)));
        EXPECT_EQ(QFileInfo::exists(destination), r.destination_kept);
        EXPECT_EQ(transfer_testing::read_file(destination), r.destination_kept ? "old" : "");
        transport_testing::clear_remote_config();
    }
    // No temporary file is left behind, and the request was conditional.
    EXPECT_EQ(new_temp_files(), 0);
    EXPECT_FALSE(server_->requests()[0].header("if-modified-since").empty());
}

TEST_F(download_file_test, an_empty_destination_cannot_take_the_file)
{
    auto probe = std::make_shared<result_probe<void>>();
    run_on_core([&] {
        download_params<default_handler> p(params_);
        p.url = QString::fromStdString(url("/a/200"));
        p.handler.on_result = probe->callback();
        loader_->download(std::move(p));
    });
    ASSERT_TRUE(probe->wait());
    EXPECT_EQ(probe->code, loader_errors::move_file_error);
}

TEST_F(download_file_test, cancels_and_failures)
{
    // The user's cancel mark stops the transfer: 122.
    auto cancelled = std::make_shared<result_probe<downloaded_file_info>>();
    run_on_core([&] {
        auto p = file_params("/slow", folder_ + "/slow1.bin");
        p.handler.on_result = cancelled->callback();
        loader_->download_file(std::move(p));
    });
    ASSERT_TRUE(core::testing::wait_until([&] { return server_->request_count() == 1; }));
    run_on_core([&] { loader_->mark_cancelled(QString::fromStdString(url("/slow")), 17); });
    ASSERT_TRUE(cancelled->wait());
    EXPECT_EQ(cancelled->code, loader_errors::download_cancelled);

    // A stop without a mark (the session's own) asks to repeat: 126.
    std::atomic<bool> stop = false;
    params_.stop_handler = [&stop] { return stop.load(); };
    auto stopped = std::make_shared<result_probe<downloaded_file_info>>();
    run_on_core([&] {
        auto p = file_params("/slow", folder_ + "/slow2.bin");
        p.handler.on_result = stopped->callback();
        loader_->download_file(std::move(p));
    });
    ASSERT_TRUE(core::testing::wait_until([&] { return server_->request_count() == 2; }));
    stop = true;
    ASSERT_TRUE(stopped->wait());
    EXPECT_EQ(stopped->code, loader_errors::repeat_later);
    EXPECT_FALSE(QFileInfo::exists(folder_ + "/slow1.bin"));
    EXPECT_EQ(new_temp_files(), 0);

    // No such host, and a refused connection: 113.
    params_.stop_handler = {};
    for (const QString& address : { QStringLiteral("https://host.invalid/x"), QStringLiteral("https://127.0.0.1:1/x") })
    {
        auto failed = std::make_shared<result_probe<downloaded_file_info>>();
        run_on_core([&] {
            auto p = file_params("/x", folder_ + "/failed.bin");
            p.url = address;
            p.handler.on_result = failed->callback();
            loader_->download_file(std::move(p));
        });
        ASSERT_TRUE(failed->wait());
        EXPECT_EQ(failed->code, loader_errors::network_error) << address.toStdString();
    }
}

TEST_F(download_file_test, session_ids_stay_out_of_the_log)
{
    wim_testing::set_service_host("localhost:" + std::to_string(server_->port()));
    params_.aimsid = QStringLiteral("001.1234.verysecretpart:user@tessary.test");
    auto probe = std::make_shared<result_probe<void>>();
    run_on_core([&] {
        download_params<default_handler> p(params_);
        p.url = "https://" + QString::fromStdString(core::tools::make_url(4, false)) + "/max/200";
        p.file_name = folder_ + "/preview.bin";
        p.handler.on_result = probe->callback();
        loader_->download(std::move(p));
    });
    ASSERT_TRUE(probe->wait());
    EXPECT_EQ(probe->code, loader_errors::success);
    ASSERT_EQ(server_->request_count(), 1u);
    EXPECT_NE(server_->requests()[0].target.find("/?aimsid=001.1234.verysecretpart"), std::string::npos);
    EXPECT_FALSE(logs_.lines().join('\n').contains("verysecretpart"));
}
