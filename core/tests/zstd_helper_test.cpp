// The zstd dictionaries: naming and ordering, lists built from the folder, compression and
// decompression by name, and the reload after a dictionary fails.

#include "core/core_dispatcher.h"
#include "core/im_container.h"
#include "core/tests/configuration_support.h"
#include "core/wim/im.h"
#include "core/tests/test_support.h"
#include "core/tools/folder_tools.h"
#include "core/zstd/zstd_helper.h"
#include "testing/tls/test_ca.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>

using core::zstd_helper;

namespace
{
    const std::string builtin_request = "im-zstd-dict-desktop-request-210720.zdict";
    const std::string builtin_response = "im-zstd-dict-desktop-response-210720.zdict";

    std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void write_file(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string dictionary_bytes()
    {
        return read_file(std::string(TESSARY_SOURCE_DIR) + "/core/zstd/dictionaries/" + builtin_request);
    }

    const std::string sample = R"({"reqId":"5f8a","aimsid":"001.123.456:789","method":"message/send","params":{"sn":"user1@example.org","message":"hello world meeting today"}})";

    std::string compress(const zstd_helper& helper, const std::string& dict, const std::string& text, int& code)
    {
        std::string out(text.size() * 2 + 64, '\0');
        size_t written = 0;
        code = helper.compress(text.data(), text.size(), out.data(), out.size(), written, dict, 3);
        out.resize(written);
        return out;
    }

    std::string decompress(const zstd_helper& helper, const std::string& dict, const std::string& data, int& code, size_t capacity = 4096)
    {
        std::string out(capacity, '\0');
        size_t written = 0;
        code = helper.decompress(data.data(), data.size(), out.data(), out.size(), written, dict);
        out.resize(code == 0 ? written : 0);
        return out;
    }
}

TEST(zstd_dictionaries, names_give_list_and_version)
{
    struct
    {
        const char* name;
        int list;
        const char* version;
    } cases[] = {
        {"im-zstd-dict-desktop-request-210720.zdict", 0, "200721"},
        {"im-zstd-dict-desktop-request-310123.zdict", 0, "230131"},
        {"im-zstd-dict-desktop-response-010120.zdict", 1, "200101"},
        {"im-zstd-dict-desktop-request.zdict", 0, "esquret"}, // sorts after every date
        {"im-zstd-dict-desktop-response-1234.zdict", 1, ""}, // fewer than six characters
        {"other-210720.zdict", -1, "200721"},
        {"nodash.zdict", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zstd_helper::list_of(c.name), c.list);
        EXPECT_EQ(zstd_helper::version_of(c.name), c.version);
    }
}

TEST(zstd_dictionaries, folder_files_join_their_lists_by_version)
{
    const std::string folder = test_support::make_temp_folder("zdicts") + "/zdicts";
    const std::string bytes = dictionary_bytes();
    std::filesystem::create_directories(folder);
    for (const char* name : {"im-zstd-dict-desktop-request-310123.zdict", "im-zstd-dict-desktop-request-010120.zdict",
                             "im-zstd-dict-desktop-response-010120.zdict", "im-zstd-dict-desktop-request-311299.ZDICT",
                             "unrelated-310199.zdict", "im-zstd-dict-desktop-request-210720.zdict"})
        write_file(std::filesystem::path(folder) / name, bytes);

    const auto helper = zstd_helper::create(core::tools::from_utf8(folder).wstring());
    std::vector<std::string> requests;
    for (const auto& d : *helper->get_request_dicts())
        requests.push_back(d.name);
    EXPECT_EQ(requests, (std::vector<std::string>{"im-zstd-dict-desktop-request-010120.zdict", builtin_request, "im-zstd-dict-desktop-request-310123.zdict"}));
    EXPECT_EQ(helper->get_request_dicts()->at(1).type, zstd_helper::dict_info::builtin); // the file of the same name is ignored
    EXPECT_EQ(helper->get_request_dict_name(), "im-zstd-dict-desktop-request-310123.zdict");
    EXPECT_EQ(helper->get_response_dict_name(), builtin_response); // 010120 sorts before the built-in one
    EXPECT_EQ(helper->dicts_to_string(), "dicts: im-zstd-dict-desktop-request-010120.zdict; *" + builtin_request +
                                             "; im-zstd-dict-desktop-request-310123.zdict; im-zstd-dict-desktop-response-010120.zdict; *" +
                                             builtin_response + "; ");

    EXPECT_FALSE(helper->add_dict(zstd_helper::dict_info(zstd_helper::dict_info::file, folder + "/im-zstd-dict-desktop-request-310123.zdict")));
    EXPECT_FALSE(helper->add_dict(zstd_helper::dict_info(zstd_helper::dict_info::file, folder + "/unrelated.zdict")));
    write_file(std::filesystem::path(folder) / "im-zstd-dict-desktop-response-010125.zdict", bytes);
    EXPECT_TRUE(helper->add_dict(zstd_helper::dict_info(zstd_helper::dict_info::file, folder + "/im-zstd-dict-desktop-response-010125.zdict")));
    EXPECT_EQ(helper->get_response_dict_name(), "im-zstd-dict-desktop-response-010125.zdict");
    EXPECT_TRUE(helper->has_dict("im-zstd-dict-desktop-response-010125.zdict"));
    EXPECT_FALSE(helper->has_dict("im-zstd-dict-desktop-response-999999.zdict"));
}

TEST(zstd_dictionaries, compress_and_decompress_by_name)
{
    const std::string folder = test_support::make_temp_folder("zdicts");
    write_file(std::filesystem::path(folder) / "im-zstd-dict-desktop-request-310123.zdict", dictionary_bytes());
    write_file(std::filesystem::path(folder) / "im-zstd-dict-desktop-request-310124.zdict", "not a dictionary");
    const auto helper = zstd_helper::create(core::tools::from_utf8(folder).wstring());

    for (const std::string& dict : {builtin_request, std::string("im-zstd-dict-desktop-request-310123.zdict")}) {
        SCOPED_TRACE(dict);
        int code = -9;
        const std::string packed = compress(*helper, dict, sample, code);
        ASSERT_EQ(code, 0);
        EXPECT_LT(packed.size(), sample.size());
        EXPECT_EQ(decompress(*helper, dict, packed, code), sample);
        EXPECT_EQ(code, 0);
        // The response dictionary is another one: zstd notices the mismatch.
        decompress(*helper, builtin_response, packed, code);
        EXPECT_GE(code, 100);
    }

    int code = 0;
    compress(*helper, "im-zstd-dict-desktop-request-999999.zdict", sample, code);
    EXPECT_EQ(code, -1);
    compress(*helper, "im-zstd-dict-desktop-request-310124.zdict", sample, code);
    EXPECT_EQ(code, 2); // cannot be prepared
    decompress(*helper, "im-zstd-dict-desktop-request-310124.zdict", "x", code);
    EXPECT_EQ(code, 2);

    // Plain zstd with an empty name.
    std::string plain(ZSTD_COMPRESSBOUND(sample.size()), '\0');
    size_t written = 0;
    ASSERT_EQ(core::dict_compress(sample.data(), sample.size(), plain.data(), plain.size(), written, {}, nullptr, 0, 3), 0);
    plain.resize(written);
    EXPECT_EQ(decompress(*helper, "", plain, code), sample);

    // Too small a destination: the size needed comes back.
    std::string small(4, '\0');
    EXPECT_EQ(helper->decompress(plain.data(), plain.size(), small.data(), small.size(), written, ""), 1);
    EXPECT_EQ(written, sample.size());
    EXPECT_EQ(helper->compress(sample.data(), sample.size(), small.data(), small.size(), written, builtin_request, 3), 1);
    EXPECT_EQ(written, size_t(ZSTD_COMPRESSBOUND(sample.size())));
    EXPECT_EQ(helper->decompress("garbage!", 8, small.data(), small.size(), written, ""), 4);
}

TEST(zstd_dictionaries, failed_dictionary_reloads_the_lists_once)
{
    core::testing::log_capture logs;
    core::icore_interface* instance = nullptr;
    core::get_core_instance(&instance);
    core::testing::recording_connector gui;
    auto* connector = instance->get_core_connector();
    connector->link(&gui, common::core_gui_settings{});

    const std::string folder = test_support::make_temp_folder("zdicts");
    const auto helper = zstd_helper::create(core::tools::from_utf8(folder).wstring());
    write_file(std::filesystem::path(folder) / "im-zstd-dict-desktop-response-310199.zdict", dictionary_bytes());

    // Hold "core main" so that the reload stays queued.
    std::promise<void> release;
    auto released = release.get_future().share();
    core::g_core->execute_core_context([released] { released.wait(); });
    helper->reinit_dicts("im-zstd-dict-desktop-request-310124.zdict");
    helper->reinit_dicts("second");
    release.set_value();
    ASSERT_TRUE(logs.wait_for("zstd_helper: reinitialization of dictionaries"));
    EXPECT_EQ(helper->get_response_dict_name(), "im-zstd-dict-desktop-response-310199.zdict");
    EXPECT_TRUE(logs.contains("zstd_helper: failure im-zstd-dict-desktop-request-310124.zdict"));
    EXPECT_FALSE(logs.contains("failure second"));

    connector->unlink();
    connector->release();
    instance->release();
}

namespace
{
    // Runs the function on "core main" and waits for it: the auto-updater is started and stopped
    // there, as the core dispatcher does, since its timer ticks rewrite the timer id there.
    void on_core_main(const std::function<void()>& f)
    {
        std::promise<void> done;
        core::g_core->execute_core_context([&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }

    // A session engine whose downloads write the dictionary bytes to the destination.
    class downloading_im : public core::wim::im
    {
    public:
        explicit downloading_im(const core::im_login_id& login)
            : im(login)
        {
        }

        void download_file(int32_t priority, const QString& url, const QString& destination, const QString& id, bool force,
                           download_completion completion) override
        {
            {
                std::lock_guard lock(mutex);
                requests.push_back(QStringLiteral("%1 %2 %3 %4").arg(priority).arg(url, id).arg(force));
            }
            write_file(destination.toStdString(), dictionary_bytes());
            completion(true);
        }

        std::mutex mutex;
        std::vector<QString> requests;
    };
}

TEST(zstd_dictionaries, auto_update_downloads_what_the_remote_configuration_names)
{
    transport_testing::configuration_scope scope;
    transport_testing::set_remote_config(R"({"im-zstd-dict-request":"im-zstd-dict-desktop-request-210720.zdict",)"
                                         R"("im-zstd-dict-response":"https://dicts.example/z/im-zstd-dict-desktop-response-310199.zdict"})");
    core::testing::log_capture logs;
    core::icore_interface* instance = nullptr;
    core::get_core_instance(&instance);
    core::testing::recording_connector gui;
    auto* connector = instance->get_core_connector();
    connector->link(&gui, common::core_gui_settings{});
    ASSERT_TRUE(gui.wait_for("core/logins")); // the core's timers run

    const std::string folder = test_support::make_temp_folder("zdicts");
    std::shared_ptr<downloading_im> engine;
    auto container = std::make_shared<core::im_container>(QString::fromStdString(folder), [&engine](const core::im_login_id& login) {
        engine = std::make_shared<downloading_im>(login);
        return engine;
    });
    container->create_ims();
    const auto helper = zstd_helper::create(core::tools::from_utf8(folder).wstring());
    on_core_main([&] { helper->start_auto_updater(container); });
    const int started = logs.count("zstd_helper: start auto-update dictionaries");
    on_core_main([&] { helper->start_auto_updater(container); }); // already running: nothing
    EXPECT_EQ(logs.count("zstd_helper: start auto-update dictionaries"), started);

    // The first pass comes 10 seconds after the start.
    ASSERT_TRUE(core::testing::wait_until([&] { return logs.contains("zstd_helper: downloaded im-zstd-dict-desktop-response-310199.zdict"); },
                                          std::chrono::seconds(30)));
    {
        std::lock_guard lock(engine->mutex);
        // The request dictionary named by the remote configuration is the built-in one: no download.
        EXPECT_EQ(engine->requests, std::vector<QString>{"200 https://dicts.example/z/im-zstd-dict-desktop-response-310199.zdict zdictsDownload 1"});
    }
    EXPECT_EQ(helper->get_response_dict_name(), "im-zstd-dict-desktop-response-310199.zdict");

    on_core_main([&] { helper->stop_auto_updater(); });
    connector->unlink();
    connector->release();
    instance->release();
}
