// The asynchronous loader's bookkeeping and rules: the queue of suspended downloads, cancel
// marks, the shared-file download record, image requesters, the download addresses, request
// names and log lines, the names of downloaded files and the internet mark.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/hosts/external_url_config.h"
#include "core/tests/configuration_support.h"
#include "core/tests/test_support.h"
#include "core/tools/file_tools.h"
#include "core/tools/zone_identifier.h"
#include "core/urls/service_urls.h"
#include "core/wim/loader/async_loader.h"
#include "core/wim/loader/loader_helpers.h"

using namespace core::wim;

TEST(loader_bookkeeping, reload_queue_keeps_one_entry_per_address_and_runs_only_due_ones)
{
    core::testing::log_capture logs;
    reload_queue queue;
    int runs = 0;
    std::vector<int32_t> timeouts;
    const auto task = [&](const wim_packet_params&, int32_t timeout) {
        ++runs;
        timeouts.push_back(timeout);
    };

    EXPECT_FALSE(queue.add(task, 0, QString()));
    EXPECT_TRUE(logs.contains("empty url unavailable"));

    EXPECT_TRUE(queue.add(task, 0, "https://a"));
    EXPECT_FALSE(queue.add(task, 5000, "https://a")); // the first entry and its wait stay
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_TRUE(logs.contains("reload data by timeout 1000 ms, url = <https://a>, queue size: 1"));

    queue.process({}); // nothing is due yet
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(queue.take_expired(queue.now()).task);

    const auto entry = queue.take_expired(queue.now() + 1000);
    ASSERT_TRUE(entry.task);
    EXPECT_EQ(entry.timeout, 1000);
    entry.task({}, entry.timeout);
    EXPECT_EQ(timeouts, std::vector<int32_t>{ 1000 });
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(logs.contains("resend https://a, expired timeout 1000"));

    // The wait grows from the one passed on, never beyond 30 minutes.
    EXPECT_TRUE(queue.add(task, 1000, "https://b"));
    const auto grown = queue.take_expired(queue.now() + 3000);
    ASSERT_TRUE(grown.task);
    EXPECT_GE(grown.timeout, 2000);
    EXPECT_LT(grown.timeout, 2400);
    EXPECT_TRUE(queue.add(task, 1800000, "https://c"));
    EXPECT_EQ(queue.take_expired(queue.now() + 1800000).timeout, 1800000);
}

TEST(loader_bookkeeping, cancel_marks)
{
    cancelled_tasks marks;
    marks.add("k", 1);
    marks.add("k", 1);
    marks.add("k", 2);
    EXPECT_TRUE(marks.is_cancelled("k", 1));
    EXPECT_FALSE(marks.is_cancelled("other", 1));
    EXPECT_TRUE(marks.remove("k", 1)); // every occurrence goes
    EXPECT_FALSE(marks.is_cancelled("k", 1));
    EXPECT_FALSE(marks.remove("k", 1));
    marks.remove_all("k");
    EXPECT_FALSE(marks.is_cancelled("k", 2));
}

TEST(loader_bookkeeping, download_record_requesters_and_priorities)
{
    downloadable_file_chunks record(150, "alice@x", "https://dl/1", "/d/report.pdf", 5000000);
    EXPECT_EQ(record.tmp_file_name, "/d/report.pdf.tmp");
    EXPECT_EQ(record.effective_priority, 150);
    EXPECT_EQ(record.downloaded, 0);
    EXPECT_EQ(record.contact_hashes, std::list<uint64_t>{ downloadable_file_chunks::contact_hash("alice@x") });

    record.add_handler(200, {}, 7);
    EXPECT_EQ(record.priority, 150);
    record.add_handler(20, {}, 8);
    EXPECT_EQ(record.priority, 20);
    EXPECT_EQ(record.effective_priority, 20);
    EXPECT_EQ(record.handlers.size(), 2u);
    EXPECT_TRUE(record.remove_requester(7));
    EXPECT_TRUE(record.has_requesters());
    EXPECT_TRUE(record.remove_requester(8));
    EXPECT_FALSE(record.has_requesters());
    EXPECT_EQ(record.handlers.size(), 2u); // an abort removes the id, not the handler
}

TEST(loader_bookkeeping, image_requesters_share_one_download)
{
    in_flight_downloads images;
    EXPECT_FALSE(images.add_handler("u", {}));
    EXPECT_TRUE(images.add_handler("u", {}));
    EXPECT_EQ(images.take_handlers("u").size(), 2u);
    EXPECT_TRUE(images.take_handlers("u").empty());
}

TEST(loader_bookkeeping, download_addresses_names_and_log_lines)
{
    // The binary API's host, as the host configuration gives it.
    auto hosts = std::make_shared<config::hosts::external_url_config::config_p>();
    hosts->hosts = { { 1, QStringLiteral("files.tessary.example") } };
    config::hosts::external_url_config::instance().install(hosts);
    const QString preview = QString::fromStdString("https://" + core::tools::make_url(4, false));
    EXPECT_EQ(append_aimsid(preview + "/max/600/abc", "S"), preview + "/max/600/abc/?aimsid=S");
    EXPECT_EQ(append_aimsid(preview + "/max/abc?x=1", "S"), preview + "/max/abc?x=1&aimsid=S");
    EXPECT_EQ(append_aimsid("https://elsewhere/files/preview/x", "S"), "https://elsewhere/files/preview/x");
    // The session id goes only to the configured preview address over https, not to an address
    // that merely contains it.
    const QString bare = QString::fromStdString(core::tools::make_url(4, false));
    for (const QString& foreign : { "https://elsewhere.example/" + bare + "/max/x", "https://elsewhere.example/?u=" + bare, "http://" + bare + "/max/x",
                                    "https://" + bare.section('/', 0, 0) + ".elsewhere.example/" + bare.section('/', 1) + "/max/x" })
        EXPECT_EQ(append_aimsid(foreign, "S").toStdString(), foreign.toStdString());

    EXPECT_EQ(request_name_by_url("https://h/preview/max/get/x"), "filesDirectDownloadPreview");
    EXPECT_EQ(request_name_by_url("https://h/get/getinfo"), "filesDownload");
    EXPECT_EQ(request_name_by_url("https://h/getinfo?x"), "filesDownloadMetadata");
    EXPECT_EQ(request_name_by_url("https://h/other"), "filesDownloadSnippetMetadata");

    EXPECT_EQ(make_loader_error_log("read_local_or_download_metainfo", "", loader_log_reason::network_error, false),
              " read_local_or_download_metainfo network error url: INVALID OR EMPTY URL");
    EXPECT_EQ(make_loader_error_log("m", "https://h/x", loader_log_reason::failed_to_parse_meta, false), " m failed to parse meta ");
    EXPECT_EQ(make_loader_error_log("m", "https://h/x?aimsid=001.2.secret:a", loader_log_reason::restart_cancelled_task, true),
              " m restart cancelled task url: https://h/x?aimsid=001.2.secret:a");
    EXPECT_EQ(loader_log_reason_text(static_cast<loader_log_reason>(9)), "unhandled error");

    default_handler handler([](loader_errors, const transferred_data<void>&) {});
    const QString text = to_log_string(handler);
    EXPECT_TRUE(text.startsWith("0x")) << text.toStdString();
    EXPECT_TRUE(text.contains(" : ")) << text.toStdString();
    config::hosts::external_url_config::instance().clear();
}

TEST(loader_bookkeeping, names_of_downloaded_files_stay_inside_their_folder)
{
    struct row
    {
        const char* from_service;
        const char* safe;
    };
    const row rows[] = {
        { "report.pdf", "report.pdf" },         { "../../etc/passwd", "passwd" },   { "/etc/passwd", "passwd" },
        { "..\\..\\windows\\x.dll", "x.dll" }, { "..", "file" },                   { "a/..", "file" },
        { "", "file" },                         { "new\nline\t.txt", "newline.txt" }, { "  spaced  ", "spaced" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(safe_file_name(QString::fromUtf8(r.from_service)), r.safe) << r.from_service;

    QTemporaryDir dir;
    const QString folder = dir.path();
    EXPECT_EQ(make_unique_file_name(folder + "/report.pdf"), folder + "/report.pdf");
    for (const char* taken : { "report.pdf", "report (1).pdf", "archive.tar.gz", "notes" })
    {
        QFile f(folder + "/" + taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(make_unique_file_name(folder + "/report.pdf"), folder + "/report (2).pdf");
    EXPECT_EQ(make_unique_file_name(folder + "/archive.tar.gz"), folder + "/archive (1).tar.gz");
    EXPECT_EQ(make_unique_file_name(folder + "/notes"), folder + "/notes (1)");
}

TEST(loader_bookkeeping, internet_mark_of_downloaded_files)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/f.bin";
    EXPECT_EQ(core::tools::write_zone_identifier({ file, "https://h/x", "tessary.example" }), 4);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(core::tools::write_zone_identifier({ file, "https://h/x?aimsid=001.2.secretpart:a@b", "tessary.example" }), 0);
    const QString origin = core::tools::read_zone_origin(file);
    EXPECT_TRUE(origin.startsWith("https://h/x?aimsid=001.2.")) << origin.toStdString();
    EXPECT_FALSE(origin.contains("secretpart")); // the session id is not kept with the file
    EXPECT_EQ(core::tools::write_zone_identifier({ file, "", "tessary.example" }), 0);
    EXPECT_EQ(core::tools::read_zone_origin(file), "about:internet");
}

// A download's temporary file is made in the temporary folder exclusively and stays there, owned
// by this user, until its user removes it: its name is never free for another file or link.
TEST(loader_bookkeeping, temporary_files_are_created_exclusively_and_kept)
{
    const QString first = core::tools::get_temp_file_path(QStringLiteral("file"));
    const QString second = core::tools::get_temp_file_path();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QDir::tempPath() + QStringLiteral("/file.")));
    for (const QString& path : { first, second })
    {
        const QFileInfo info(path);
        EXPECT_TRUE(info.isFile() && !info.isSymLink()) << path.toStdString();
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        QFile::remove(path);
    }

    // Open from its creation: what is written goes into that very file.
    QString path;
    std::ofstream file = core::tools::create_temp_file(QStringLiteral("download"), path);
    ASSERT_TRUE(file.is_open());
    EXPECT_TRUE(path.startsWith(QDir::tempPath() + QStringLiteral("/download.")));
    file << "bytes";
    file.close();
    EXPECT_EQ(core::tools::read_file(path), QByteArray("bytes"));
    QFile::remove(path);
}
