// Metainfo of shared files and preview metadata of links: reading the service's replies and
// the cached copies, writing the cached form, and the names of the loader's cache files.

#include <gtest/gtest.h>

#include <QDir>

#include "core/tests/test_support.h"
#include "core/wim/loader/file_key.h"
#include "core/wim/loader/file_sharing_meta.h"
#include "core/wim/loader/preview_proxy.h"
#include "core/wim/wim_packet.h"

using core::wim::file_key;
using core::wim::file_sharing_meta;
using core::wim::preview_proxy::link_meta;

namespace
{
    const char* full_reply = R"({"status":{"code":200},"result":{
        "info":{"file_size":2500000,"file_name":"report.pdf","dlink":"https://dl.example/get/x","mime":"application/pdf",
                "md5":"abc","has_previews":1,"trustRequired":true,
                "antivirus":{"check_mode":"sync","check_result":"unsafe"},
                "cloudFileStatus":{"status":"saved"},"dlp":{"check_result":"Blocked"}},
        "extra":{"file_type":"pdf","ptt":{"duration":12,"language":"en","text":"hi"},"video":{"duration":5}},
        "previews":{"a":1}},
        "local":{"local_path":"/home/u/report.pdf","last_modified":1700000000}})";
}

TEST(loader_meta, full_reply_is_read_and_survives_the_cached_form)
{
    const auto meta = file_sharing_meta::parse_json(full_reply);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->status, 200);
    EXPECT_EQ(meta->info.file_size, 2500000);
    EXPECT_EQ(meta->info.file_name, "report.pdf");
    EXPECT_EQ(meta->info.dlink, "https://dl.example/get/x");
    EXPECT_TRUE(meta->info.is_previewable);
    EXPECT_TRUE(meta->info.trust_required);
    EXPECT_EQ(meta->info.antivirus.mode_, core::antivirus::check::mode::sync);
    EXPECT_EQ(meta->info.antivirus.result_, core::antivirus::check::result::unsafe);
    EXPECT_EQ(meta->info.cloud_status, core::cloud::download_status::saved);
    EXPECT_EQ(meta->info.dlp_check_result, FileDlpCheckResult::blocked);
    ASSERT_TRUE(meta->extra.ptt); // the voice message wins over the video
    EXPECT_FALSE(meta->extra.video);
    EXPECT_EQ(meta->extra.ptt->duration, 12u);
    EXPECT_TRUE(meta->previews);
    ASSERT_TRUE(meta->local);
    EXPECT_EQ(meta->local->last_modified, 1700000000);

    const std::string cached = meta->to_json_text();
    EXPECT_EQ(cached.find("{\"status\":{\"code\":200},\"local\":{\"local_path\":\"/home/u/report.pdf\",\"last_modified\":1700000000},"
                          "\"result\":{\"info\":{\"has_previews\":true,\"dlink\""),
              0u);
    EXPECT_NE(cached.find("\"previews\":{}"), std::string::npos);
    const auto again = file_sharing_meta::parse_json(cached);
    EXPECT_EQ(again->to_json_text(), cached);
    EXPECT_EQ(again->info.antivirus.result_, meta->info.antivirus.result_);
    EXPECT_EQ(again->extra.ptt->text, "hi");
}

TEST(loader_meta, refused_and_broken_replies)
{
    struct row
    {
        const char* text;
        int32_t status;
        bool has_info;
    };
    const row rows[] = {
        { "not json", 0, false },
        { R"({"status":{"code":"200"},"result":{"info":{"file_name":"a"}}})", 0, false },
        { R"({"status":{"code":-5}})", -5, false },
        { R"({"status":{"code":404}})", 404, false },
        { R"({"status":{"code":20000},"result":{"info":[]}})", 20000, false },
        { R"({"status":{"code":20002},"result":{"info":{"file_name":"a"}}})", 20002, true },
        { R"({"status":[1]})", 0, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.text);
        const auto meta = file_sharing_meta::parse_json(r.text);
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->status, r.status);
        EXPECT_EQ(meta->info.file_name == "a", r.has_info);
        EXPECT_FALSE(meta->local);
    }
}

TEST(loader_meta, log_line_ends_where_reading_ended)
{
    core::testing::log_capture logs;
    file_sharing_meta::parse_json(R"({"status":{"code":404}})");
    file_sharing_meta::parse_json(R"({"status":{"code":20002},"result":{"info":{"file_name":"n"},"extra":{}}})");
    file_sharing_meta::parse_json(R"({"status":{"code":"200"}})");
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("file_sharing_meta; status: 404; ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("dlink exist: no; ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("filename: n; ")) << lines[1].toStdString();
}

TEST(loader_meta, wrong_types_keep_defaults)
{
    const auto meta = file_sharing_meta::parse_json(R"({"status":{"code":200},"result":{
        "info":{"has_previews":"true","file_size":"12","dlp":{"check_result":"blocked"},"antivirus":5,"mime":7},
        "extra":{"audio":{"duration":-3}}},"local":{"last_modified":-1,"local_path":3}})");
    EXPECT_FALSE(meta->info.is_previewable);
    EXPECT_EQ(meta->info.file_size, 0);
    EXPECT_EQ(meta->info.dlp_check_result, FileDlpCheckResult::none);
    EXPECT_EQ(meta->info.antivirus.result_, core::antivirus::check::result::unchecked);
    EXPECT_TRUE(meta->info.mime.empty());
    ASSERT_TRUE(meta->extra.audio);
    EXPECT_EQ(meta->extra.audio->duration, 0u);
    ASSERT_TRUE(meta->local);
    EXPECT_EQ(meta->local->last_modified, 0);
    EXPECT_TRUE(meta->local->local_path.empty());
    // No verdict: the cached form has no "dlp" object.
    EXPECT_EQ(meta->to_json_text().find("\"dlp\""), std::string::npos);
}

TEST(loader_meta, link_metadata_replies)
{
    const auto failed = link_meta::parse_json(R"({"status":"error","status_code":"404 not found"})");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->get_status_code(), 404);
    EXPECT_TRUE(failed->no_snippet());

    const auto full = link_meta::parse_json(R"({"status":"OK","doc":{"title":"T","snippet":"S","content_type":"article",
        "url":"https://site/x","favicon":[{"preview_url":"https://icon"}],
        "custom_fields":[{"name":"other","value":"z"},{"name":"download_url"}],
        "images":[{"preview_url":"https://p","url":"https://img","preview_width":"640","preview_height":"480",
                   "origin_width":"1280","origin_height":"0","orig_size":"123456","format":"jpeg"}]}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->get_title(), "T");
    EXPECT_EQ(full->get_annotation(), "S");
    EXPECT_EQ(full->get_favicon_url(), "https://icon");
    EXPECT_EQ(full->get_preview_url(), "https://p");
    EXPECT_TRUE(full->get_download_url().isEmpty()); // the custom field wins even without a value
    EXPECT_EQ(full->get_preview_size(), link_meta::size_pair(480, 640));
    EXPECT_EQ(full->get_origin_size(), link_meta::size_pair(0, 0));
    EXPECT_EQ(full->get_file_size(), 123456);
    EXPECT_EQ(full->get_file_format(), "jpeg");
    EXPECT_FALSE(full->no_snippet());

    core::testing::log_capture logs;
    const auto image = link_meta::parse_json(R"({"status":"ok","doc":{"content_type":"image","url":"https://site/a.png"}})");
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->no_snippet());
    EXPECT_TRUE(image->get_download_url().isEmpty());
    EXPECT_TRUE(logs.contains("Snippet image unavailable, url = https://site/a.png"));

    const auto from_image = link_meta::parse_json(
        R"({"status":"ok","doc":{"content_type":"site","images":[{"preview_url":"p","url":"u","orig_size":"abc"}]}})");
    EXPECT_EQ(from_image->get_download_url(), "u");
    EXPECT_EQ(from_image->get_file_size(), -1);

    for (const char* bad : { "[]", R"({"status":1,"doc":{}})", R"({"status":"ok"})", R"({"status":"ok","doc":{"title":"x"}})" })
        EXPECT_FALSE(link_meta::parse_json(bad)) << bad;
}

TEST(loader_meta, cache_file_names)
{
    const QString folder = QStringLiteral("/c");
    // MD5 of "abc" is 900150983cd24fb0d6963f7d28e17f72.
    const QString md5 = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(core::wim::cache_file_path(folder, { "abc", file_key::filesharing_id }, core::wim::cache_metainfo), folder + "/" + md5 + "lm.json");
    EXPECT_EQ(core::wim::cache_file_path(folder, { "abc", file_key::filesharing_id }, core::wim::cache_plain), folder + "/" + md5);

    struct row
    {
        const char* url;
        const char* extension;
    };
    const row rows[] = {
        { "https://h/a/b.jpeg?x=1", ".jpeg" }, { "https://h/a.b/c", "" },       { "https://h/file.backup", "" },
        { "https://h/p.png#frag", ".png" },    { "https://h/p.gif?q=1.5", "" }, { "nodots", "" },
        { "a.b", "" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(core::wim::url_extension(r.url), r.extension) << r.url;

    const file_key link{ "https://h/a/b.jpeg?x=1", file_key::url };
    const QString path = core::wim::cache_file_path(folder, link, core::wim::cache_preview);
    EXPECT_TRUE(path.endsWith("lp.jpeg"));
    EXPECT_TRUE(core::wim::cache_file_path(folder, link, core::wim::cache_image).endsWith(".jpeg"));
    EXPECT_TRUE(core::wim::cache_file_path(folder, link, core::wim::cache_metainfo).endsWith("lm.json"));
}

TEST(loader_meta, preview_service_parameters)
{
    using core::wim::preview_proxy::parameters;
    EXPECT_EQ(core::wim::preview_proxy::metadata_parameters("https://a b", std::nullopt, 0, false, 2),
              (parameters{ { "favicon", "1" }, { "favsize", "16" }, { "url", "https%3A%2F%2Fa%20b" } }));
    EXPECT_EQ(core::wim::preview_proxy::metadata_parameters("u", 100, 50, true, 3),
              (parameters{ { "crop", "1" }, { "favicon", "1" }, { "favsize", "32" }, { "h", "50" }, { "url", "u" }, { "w", "100" } }));
    EXPECT_EQ(core::wim::preview_proxy::append_requested_size("p?x", 0, 20), "p?x&h=20");

    core::wim::wim_packet_params params;
    params.aimsid = QStringLiteral("001.2.3:a@b");
    params.dev_id = QStringLiteral("key");
    EXPECT_EQ(core::wim::preview_proxy::service_request_url(
                  "https://h/getPreview", params,
                  core::wim::preview_proxy::metadata_parameters("u", std::nullopt, std::nullopt, false, 2)),
              "https://h/getPreview?aimsid=001.2.3%3Aa%40b&client=zibbo&favicon=1&favsize=16&k=key&url=u");
    EXPECT_EQ(core::wim::preview_proxy::service_request_url("b", params, { { "client", "other" } }), "b?aimsid=001.2.3%3Aa%40b&client=zibbo&k=key");
}
