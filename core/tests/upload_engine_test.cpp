// The upload engine with its tasks, against the local messenger service: files go up in ranges
// with progress, arrive byte-identical, and failures, suspension, resumption and cancellation
// end as the result codes say.

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <mutex>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/tests/transfer_test_support.h"
#include "core/wim/loader/loader.h"
#include "core/wim/loader/loader_errors.h"
#include "testing/http/test_http_server.h"

using core::wim::loader;
using core::wim::upload_file_params;
using core::wim::web_file_info;
using transfer_testing::alice;
using wim_testing::run_on_core;

namespace
{
    // What one upload reported, in order.
    struct upload_probe
    {
        std::mutex mutex;
        std::vector<std::pair<int64_t, int64_t>> progress; // bytes sent, file size
        std::optional<int32_t> result;
        web_file_info info;
        std::atomic<int> results = 0;

        void attach(const std::shared_ptr<core::wim::upload_progress_handler>& handler)
        {
            handler->on_progress = [this](const web_file_info& i) {
                std::lock_guard lock(mutex);
                progress.emplace_back(i.bytes_transfer, i.file_size);
            };
            handler->on_result = [this](int32_t error, const web_file_info& i) {
                std::lock_guard lock(mutex);
                result = error;
                info = i;
                ++results;
            };
        }

        bool done() { return results > 0; }
        int32_t code()
        {
            std::lock_guard lock(mutex);
            return result.value_or(-100);
        }
        size_t progress_count()
        {
            std::lock_guard lock(mutex);
            return progress.size();
        }
    };

    int32_t code(loader_errors e)
    {
        return static_cast<int32_t>(e);
    }

    class upload_engine_test : public transfer_testing::service_fixture
    {
    protected:
        void SetUp() override
        {
            service_fixture::SetUp();
            folder_ = transfer_testing::make_folder("upload");
            run_on_core([this] { engine_ = std::make_shared<loader>(); });
        }

        void TearDown() override
        {
            run_on_core([this] { engine_.reset(); });
            service_fixture::TearDown();
        }

        void adjust(messenger_service::service_settings& s) override { s.max_upload_size = 20 * 1024 * 1024; }

        QString file_with(const QString& name, const QByteArray& data)
        {
            const QString path = folder_ + "/" + name;
            transfer_testing::write_file(path, data);
            return path;
        }

        void start(upload_probe& probe, const std::string& id, const QString& path, std::optional<int32_t> kind = std::nullopt)
        {
            run_on_core([&] {
                upload_file_params p;
                p.local_path = path.toStdWString();
                p.target = QStringLiteral("bob@tessary.test");
                p.content_kind = kind;
                probe.attach(engine_->upload_file_sharing(id, std::move(p), params_));
            });
        }

        bool has_task(const std::string& id)
        {
            bool has = false;
            run_on_core([&] { has = engine_->has_task(id); });
            return has;
        }

        QString folder_;
        std::shared_ptr<loader> engine_;
    };
}

TEST_F(upload_engine_test, a_10_mb_file_goes_up_in_ranges_with_progress_and_arrives_identical)
{
    const QByteArray data = transfer_testing::pattern(10 * 1024 * 1024 + 12345);
    upload_probe probe;
    start(probe, "msg-1", file_with("big file.bin", data));
    ASSERT_TRUE(core::testing::wait_until([&] { return probe.done(); }, std::chrono::seconds(60)));
    ASSERT_EQ(probe.code(), 0);

    // Opened, session granted, then one report per acknowledged range of at most 1 MiB.
    const int64_t size = data.size();
    std::vector<std::pair<int64_t, int64_t>> expected{ { 0, size }, { 0, size } };
    for (int64_t sent = 0; sent < size;)
    {
        sent = std::min(sent + 1048576, size);
        expected.emplace_back(sent, size);
    }
    EXPECT_EQ(probe.progress, expected);
    EXPECT_EQ(service_->ranges_received(), 11);
    EXPECT_EQ(probe.info.file_name_short, "big file.bin");
    EXPECT_EQ(probe.info.bytes_transfer, size);
    EXPECT_TRUE(probe.info.file_url.endsWith("/get/" + probe.info.file_id));
    const auto stored = service_->file(probe.info.file_id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->data == data);
    EXPECT_FALSE(has_task("msg-1"));

    // The GUI message form of the description.
    core::coll_helper coll(new core::collection(), true);
    probe.info.serialize(coll);
    EXPECT_EQ(coll.get_value_as_int64("file_size"), size);
    EXPECT_EQ(coll.get_value_as_string("file_id"), probe.info.file_id.toStdString());
    EXPECT_FALSE(coll.is_value_exist("mime"));
}

TEST_F(upload_engine_test, range_boundaries)
{
    struct row
    {
        int64_t size;
        int ranges;
    };
    for (const row r : { row{ 1048576, 1 }, row{ 1048577, 2 }, row{ 2500000, 3 } })
    {
        SCOPED_TRACE(r.size);
        const int before = service_->ranges_received();
        const QByteArray data = transfer_testing::pattern(r.size, uint32_t(r.size));
        upload_probe probe;
        start(probe, "b-" + std::to_string(r.size), file_with(QString::number(r.size), data));
        ASSERT_TRUE(core::testing::wait_until([&] { return probe.done(); }, std::chrono::seconds(30)));
        ASSERT_EQ(probe.code(), 0);
        EXPECT_EQ(service_->ranges_received() - before, r.ranges);
        EXPECT_EQ(probe.progress_count(), size_t(2 + r.ranges));
        EXPECT_TRUE(service_->file(probe.info.file_id)->data == data);
    }
}

TEST_F(upload_engine_test, failures_before_and_during_the_session)
{
    struct row
    {
        const char* name;
        QByteArray data;
        int32_t expected;
    };
    const row rows[] = {
        { "missing", {}, code(loader_errors::file_not_found) },
        { "empty", QByteArray(""), code(loader_errors::empty_file) },
        { "too big", QByteArray(20 * 1024 * 1024 + 1, 'x'), code(loader_errors::file_too_big) },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        const QString path = r.data.isNull() ? folder_ + "/nothing-here" : file_with(r.name, r.data);
        upload_probe probe;
        start(probe, r.name, path);
        ASSERT_TRUE(core::testing::wait_until([&] { return probe.done(); }));
        EXPECT_EQ(probe.code(), r.expected);
        EXPECT_FALSE(has_task(r.name));
    }
    EXPECT_EQ(service_->ranges_received(), 0);

    // No network while the session is requested: the task ends with 113 at once.
    service_->stop();
    upload_probe offline;
    start(offline, "offline", file_with("a.txt", "abc"));
    ASSERT_TRUE(core::testing::wait_until([&] { return offline.done(); }));
    EXPECT_EQ(offline.code(), code(loader_errors::network_error));
    EXPECT_FALSE(has_task("offline"));
}

TEST_F(upload_engine_test, a_broken_range_waits_for_a_resume_and_goes_on_from_the_same_offset)
{
    const QByteArray data = transfer_testing::pattern(2500000, 7);
    service_->cut_file_transfers(1, 2); // the third range breaks off
    upload_probe probe;
    start(probe, "resumable", file_with("r.bin", data));
    ASSERT_TRUE(core::testing::wait_until([&] { return service_->ranges_received() == 3; }));
    // Suspended and silent: no result while nobody resumes it.
    EXPECT_FALSE(core::testing::wait_until([&] { return probe.done(); }, std::chrono::milliseconds(300)));
    EXPECT_TRUE(has_task("resumable"));

    const auto fresh = wim_testing::session_params(service_->open_session(alice));
    ASSERT_TRUE(core::testing::wait_until([&] {
        run_on_core([&] { engine_->resume_suspended_tasks(fresh); });
        return probe.done();
    }, std::chrono::seconds(20)));
    ASSERT_EQ(probe.code(), 0);
    EXPECT_EQ(service_->ranges_received(), 4);
    EXPECT_TRUE(service_->file(probe.info.file_id)->data == data);
    EXPECT_EQ(probe.info.bytes_transfer, data.size());
}

TEST_F(upload_engine_test, abort_remove_and_a_second_task_with_the_same_id)
{
    run_on_core([&] {
        engine_->abort_task("unknown");
        engine_->remove_task("unknown");
    });

    // A suspended task is aborted with 190.
    service_->cut_file_transfers(1);
    upload_probe first;
    start(first, "dup", file_with("d.bin", transfer_testing::pattern(3000000, 3)));
    ASSERT_TRUE(core::testing::wait_until([&] { return service_->ranges_received() == 1; }));

    // A second upload under the same id is refused and never reports.
    upload_probe second;
    core::testing::log_capture logs;
    start(second, "dup", file_with("other.bin", "other"));
    EXPECT_TRUE(logs.wait_for("failed to add file sharing task, task with the same id already exist"));

    ASSERT_TRUE(core::testing::wait_until([&] {
        run_on_core([] {});
        return has_task("dup") && first.progress_count() == 2;
    }));
    run_on_core([&] { engine_->abort_task("dup"); });
    EXPECT_TRUE(first.done());
    EXPECT_EQ(first.code(), code(loader_errors::cancelled));
    EXPECT_FALSE(has_task("dup"));
    run_on_core([] {});
    EXPECT_FALSE(second.done());

    // remove_task ends an upload without a word.
    service_->pause();
    upload_probe quiet;
    start(quiet, "quiet", file_with("q.bin", "12345"));
    run_on_core([&] { engine_->remove_task("quiet"); });
    service_->resume();
    EXPECT_FALSE(core::testing::wait_until([&] { return quiet.done() || quiet.progress_count() > 1; }, std::chrono::milliseconds(300)));
}

TEST_F(upload_engine_test, dropping_the_engine_mid_step_reports_nothing)
{
    service_->pause(); // the session request waits at the service
    upload_probe probe;
    start(probe, "orphan", file_with("o.bin", "12345"));
    ASSERT_TRUE(core::testing::wait_until([&] { return probe.progress_count() == 1; }));
    // The engine waits for its running step, so it is dropped on another thread; the service
    // answers only once the drop has begun (its last owner is gone), or the answer could come first.
    const std::weak_ptr<loader> dropped = engine_;
    std::thread release([&] { run_on_core([&] { engine_.reset(); }); });
    EXPECT_TRUE(core::testing::wait_until([&] { return dropped.expired(); }));
    service_->resume();
    release.join();
    run_on_core([] {});
    EXPECT_FALSE(probe.done());
    EXPECT_EQ(probe.progress_count(), 1u);
}

TEST_F(upload_engine_test, a_file_that_shrinks_after_it_was_measured)
{
    const QString path = file_with("shrinks.bin", transfer_testing::pattern(2000000));
    service_->pause();
    upload_probe probe;
    start(probe, "shrinks", path);
    ASSERT_TRUE(core::testing::wait_until([&] { return probe.progress_count() == 1; }));
    QFile::resize(path, 100);
    service_->resume();
    ASSERT_TRUE(core::testing::wait_until([&] { return probe.done(); }));
    EXPECT_EQ(probe.code(), code(loader_errors::file_read_error));
}

TEST_F(upload_engine_test, a_file_completed_without_a_file_id_is_not_reported_as_sent)
{
    std::atomic<uint16_t> port = 0;
    const auto server = transfer_testing::start_tls_server([&](const test_support::http_request& r) {
        if (r.path().find("/files/init") != std::string::npos)
            return test_support::http_response::text(
                200, R"({"status":{"code":200},"result":{"host":"localhost:)" + std::to_string(port) + R"(","url":"/up"}})");
        return test_support::http_response::text(206, R"({"status":{"code":206}})");
    });
    port = server->port();
    wim_testing::set_service_host("localhost:" + std::to_string(port));
    upload_probe probe;
    start(probe, "no-id", file_with("n.txt", "0123456789"));
    ASSERT_TRUE(core::testing::wait_until([&] { return probe.done(); }));
    EXPECT_EQ(probe.code(), code(loader_errors::range_upload_error));
    EXPECT_EQ(server->request_count(), 2u);
}

TEST_F(upload_engine_test, bad_replies_of_the_service_end_the_upload_with_their_codes)
{
    struct row
    {
        const char* name;
        int session_http;
        std::string session_body;
        int range_http;
        int32_t expected;
    };
    const std::vector<row> rows = {
        { "unknown-status", 200, R"({"status":{"code":777}})", 0, code(loader_errors::upload_session_error) },
        { "code-as-text", 200, R"({"status":{"code":"200"},"result":{"host":"h","url":"u"}})", 0, code(loader_errors::upload_session_error) },
        { "no-result", 200, R"({"status":{"code":200}})", 0, code(loader_errors::upload_session_error) },
        { "host-a-number", 200, R"({"status":{"code":200},"result":{"host":5,"url":"u"}})", 0, code(loader_errors::upload_session_error) },
        { "not-json", 200, "<html>", 0, code(loader_errors::upload_session_error) },
        { "refused-413", 413, "{}", 0, code(loader_errors::payload_too_large) },
        { "token-expired", 200, R"({"status":{"code":40107}})", 0, code(loader_errors::token_refresh_needed) },
        { "range-500", 200, "", 500, code(loader_errors::range_upload_error) },
        { "range-404", 200, "", 404, code(loader_errors::range_upload_error) },
    };
    std::atomic<uint16_t> port = 0;
    const auto server = transfer_testing::start_tls_server([&](const test_support::http_request& r) {
                                              const std::string target = r.target;
                                              for (const auto& row : rows)
                                              {
                                                  if (target.find(std::string("filename=") + row.name + "&") != std::string::npos)
                                                  {
                                                      const std::string body = row.session_body.empty()
                                                                                   ? R"({"status":{"code":200},"result":{"host":"localhost:)" +
                                                                                         std::to_string(port) + R"(","url":"/up/)" + row.name + R"("}})"
                                                                                   : row.session_body;
                                                      return test_support::http_response::text(row.session_http, body);
                                                  }
                                                  if (r.path() == std::string("/up/") + row.name)
                                                      return test_support::http_response::text(row.range_http, "{}");
                                              }
                                              return test_support::http_response::text(500, "unknown case");
                                          });
    port = server->port();
    wim_testing::set_service_host("localhost:" + std::to_string(port));
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        upload_probe probe;
        start(probe, r.name, file_with(r.name, "0123456789"));
        ASSERT_TRUE(core::testing::wait_until([&] { return probe.done(); }));
        EXPECT_EQ(probe.code(), r.expected);
        EXPECT_FALSE(has_task(r.name));
    }
}
