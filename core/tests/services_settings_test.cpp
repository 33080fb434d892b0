#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "common/app_config/app_config.h"
#include "core/collection_helper.h"
#include "core/core_settings.h"
#include "core/gui_settings.h"
#include "core/profiler.h"
#include "core/wim/im.h"
#include "services_test_support.h"
#include "testing/http/test_http_server.h"

using core::coll_helper;
using namespace core::testing;

namespace
{
    void send(service_core& core, std::string_view name, const std::function<void(coll_helper&)>& fill, int64_t seq = 1)
    {
        auto coll = new_collection();
        if (fill)
            fill(coll);
        core.connector->receive_message(name, seq, coll.get());
    }

    void set_stream(coll_helper& coll, std::string_view name, std::string_view bytes)
    {
        core::ibase_ptr<core::istream> stream(coll->create_stream());
        stream->write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
        coll.set_value_as_stream(name, stream.get());
    }

    std::function<void(coll_helper&)> setting(std::string name, std::string value)
    {
        return [name, value](coll_helper& c) {
            c.set_value_as_string("name", std::string_view(name));
            set_stream(c, "value", value);
        };
    }

    std::function<void(coll_helper&)> text(std::string key, std::string value)
    {
        return [key, value](coll_helper& c) { c.set_value_as_string(key, std::string_view(value)); };
    }

    std::map<std::string, std::string> values_of(const coll_helper& message)
    {
        std::map<std::string, std::string> out;
        const auto values = message.get_value_as_array("values");
        for (int32_t i = 0; values && i < values->size(); ++i)
        {
            const coll_helper item(values->get_at(i)->get_as_collection(), false);
            out[item.get_value_as_string("name")] = core::testing::stream_bytes(item, "value");
        }
        return out;
    }

    void reset_app_ini()
    {
        QSettings file(data_path() + QStringLiteral("/app.ini"), QSettings::IniFormat);
        file.clear();
        file.sync();
    }

    class ServicesSettings : public core::testing::product_folders_test
    {
    protected:
        void SetUp() override
        {
            product_folders_test::SetUp();
            reset_app_ini();
        }
    };
}

TEST_F(ServicesSettings, GuiSettingsAreStoredSavedAndHandedBackAtTheNextStart)
{
    {
        service_core core;
        send(core, "settings/value/set", setting("kept", "1"));
        send(core, "settings/value/set", setting("removed", "x"));
        send(core, "settings/value/set", setting("removed", ""));
        send(core, "settings/value/set", setting("status_duration", "9"));
        send(core, "settings/save", {});
        on_core([] {});
        EXPECT_TRUE(core::testing::wait_until([] { return QFileInfo::exists(settings_path() + QStringLiteral("/ui2.stg")); }));
    }
    service_core next;
    const auto values = values_of(coll_helper(next.gui.find("gui_settings").collection, false));
    EXPECT_EQ(values.at("kept"), "1");
    EXPECT_EQ(values.count("removed"), 0u);
    EXPECT_EQ(values.at("first_run"), std::string(1, '\0'));
}

TEST_F(ServicesSettings, AMalformedSettingsFileKeepsTheEntriesBeforeTheFault)
{
    service_core core;
    const auto [loaded, first, second] = on_core([] {
        const QString path = settings_path() + QStringLiteral("/broken.stg");
        {
            // The second entry lacks its value.
            core::tools::tlvpack pack;
            core::tools::tlvpack good;
            good.push_child(core::tools::tlv(0, QStringLiteral("a")));
            good.push_child(core::tools::tlv(1, QStringLiteral("1")));
            core::tools::tlvpack bad;
            bad.push_child(core::tools::tlv(0, QStringLiteral("b")));
            core::tools::binary_stream good_bytes, bad_bytes, file_bytes;
            good.serialize(good_bytes);
            bad.serialize(bad_bytes);
            pack.push_child(core::tools::tlv(1, good_bytes));
            pack.push_child(core::tools::tlv(2, bad_bytes));
            pack.serialize(file_bytes);
            file_bytes.save_2_file(path);
        }
        auto store = std::make_shared<core::gui_settings>(path);
        core::tools::binary_stream value;
        const bool ok = store->load();
        return std::make_tuple(ok, store->get_value(QStringLiteral("a"), value), store->get_value(QStringLiteral("b"), value));
    });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST_F(ServicesSettings, PersonalValuesAreClearedByNameSuffixAndAccountPrefix)
{
    service_core core;
    const auto names = on_core([] {
        auto store = std::make_shared<core::gui_settings>(settings_path() + QStringLiteral("/personal.stg"));
        for (const char* name : { "0001_x", "x0001", "statuses_user_statuses", "away_status_duration", "theme" })
        {
            core::tools::binary_stream bytes;
            bytes.write(std::string_view("v"));
            store->set_value(QString::fromLatin1(name), bytes);
        }
        store->clear_personal_values(QStringLiteral("0001"));
        QStringList kept;
        for (const char* name : { "0001_x", "x0001", "statuses_user_statuses", "away_status_duration", "theme" })
        {
            core::tools::binary_stream bytes;
            if (store->get_value(QString::fromLatin1(name), bytes))
                kept << QString::fromLatin1(name);
        }
        return kept;
    });
    EXPECT_EQ(names, (QStringList{ QStringLiteral("x0001"), QStringLiteral("theme") }));
}

TEST_F(ServicesSettings, ThemeSettingsMessages)
{
    service_core core;
    send(core, "themes/settings/set", setting("id", "custom"));
    send(core, "themes/default/id", text("id", "dark"));
    send(core, "themes/default/id", text("id", ""));
    send(core, "themes/default/scheme", text("scheme", "night"));
    send(core, "themes/default/wallpaper/id", text("global_wp_id", "wp7"));
    send(core, "themes/wallpaper/urls", [](coll_helper& c) {
        core::ibase_ptr<core::iarray> array(c->create_array());
        for (const char* id : { "b", "a" })
        {
            coll_helper item(c->create_collection(), true);
            item.set_value_as_string("id", std::string_view(id));
            item.set_value_as_string("image_url", std::string_view("https://img/"));
            core::ibase_ptr<core::ivalue> value(c->create_value());
            value->set_as_collection(item.get());
            array->push_back(value.get());
        }
        c.set_value_as_array("wallpapers", array.get());
    });

    const auto [theme, scheme, wallpaper, id, urls] = on_core([] {
        const auto store = core::g_core->get_theme_settings();
        core::tools::binary_stream bytes;
        const auto read = [&](const char* name) {
            core::tools::binary_stream b;
            return store->get_value(QString::fromLatin1(name), b) ? std::string(b.read_available(), static_cast<size_t>(b.available()))
                                                                  : std::string("<none>");
        };
        QStringList ids;
        for (const auto& entry : core::g_core->get_theme_wallpaper_urls())
            ids << entry.id;
        return std::make_tuple(read("theme"), read("scheme"), read("global_wp_id"), read("id"), ids);
    });
    EXPECT_EQ(theme, "dark") << "an empty id leaves the theme as it was";
    EXPECT_EQ(scheme, "night");
    EXPECT_EQ(wallpaper, "wp7");
    EXPECT_EQ(id, "<none>") << "setting the global wallpaper removes the value \"id\"";
    EXPECT_EQ(urls, (QStringList{ QStringLiteral("b"), QStringLiteral("a") }));

    send(core, "themes/default/wallpaper/id", {});
    const auto removed = on_core([] {
        core::tools::binary_stream b;
        return !core::g_core->get_theme_settings()->get_value(QStringLiteral("global_wp_id"), b);
    });
    EXPECT_TRUE(removed);

    // The theme store was written at once; the next start hands its values over.
    core.unlink();
    service_core next;
    const auto values = values_of(coll_helper(next.gui.find("themes/settings").collection, false));
    EXPECT_EQ(values.at("theme"), "dark");
    EXPECT_EQ(values.at("scheme"), "night");
}

TEST_F(ServicesSettings, ThemesMessageCarriesTheDescriptionAndTheAccountFolders)
{
    write_file(data_path() + QStringLiteral("/themes/themes.json"), "{\"v\":1}");
    for (const char* folder : { "u", "u12345", "u+79001234567", "uname@mail.example", "uname@mailexample", "ua", "x12345" })
        QDir().mkpath(data_path() + QStringLiteral("/themes/") + QLatin1String(folder));

    service_core core;
    const coll_helper themes(core.gui.find("themes/settings").collection, false);
    EXPECT_EQ(core::testing::stream_bytes(themes, "meta"), std::string("{\"v\":1}\0\0\0\0", 11));
    QStringList folders = themes.get_value_as_qstring_list("user_folders");
    folders.sort();
    EXPECT_EQ(folders, (QStringList{ QStringLiteral("u"), QStringLiteral("u+79001234567"), QStringLiteral("u12345"), QStringLiteral("uname@mail.example") }));
    const auto names = core.gui.names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), (std::vector<std::string>{ "themes/settings", "gui_settings" }));

    // Without the description file a stored description version is emptied.
    QFile::remove(data_path() + QStringLiteral("/themes/themes.json"));
    const auto version = on_core([] {
        core::g_core->set_themes_meta_version("42");
        core::g_core->post_theme_settings();
        return core::g_core->get_themes_meta_version();
    });
    EXPECT_EQ(version, "");
}

TEST_F(ServicesSettings, OptionsFileMigratesOnce)
{
    {
        QSettings file(data_path() + QStringLiteral("/app.ini"), QSettings::IniFormat);
        file.setValue(QStringLiteral("gdpr/agreement_reported_to_server"), 5);
        file.setValue(QStringLiteral("gdpr/user_has_agreed"), true);
        file.setValue(QStringLiteral("keep_user_desktop_entry"), true);
        file.setValue(QStringLiteral("old/unknown"), 1);
        file.setValue(QStringLiteral("dev/autoupdates"), false);
    }
    {
        service_core core;
        const auto [state, agreed] = on_core([] { return std::make_pair(core::g_core->get_user_agreement_state(), core::g_core->get_user_has_agreed()); });
        EXPECT_EQ(state, 5u);
        EXPECT_TRUE(agreed);
    }
    EXPECT_TRUE(GetAppConfig().keepUserDesktopEntry());
    {
        QSettings file(data_path() + QStringLiteral("/app.ini"), QSettings::IniFormat);
        EXPECT_FALSE(file.contains(QStringLiteral("old/unknown")));
        EXPECT_FALSE(file.contains(QStringLiteral("keep_user_desktop_entry")));
        EXPECT_TRUE(file.contains(QStringLiteral("dev/autoupdates")));
        EXPECT_TRUE(file.value(QStringLiteral("migration/migrated")).toBool());
        // A migrated file is left alone, unknown keys included.
        file.setValue(QStringLiteral("old/unknown"), 2);
    }
    service_core again;
    again.unlink();
    QSettings file(data_path() + QStringLiteral("/app.ini"), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("old/unknown")).toInt(), 2);
}

TEST_F(ServicesSettings, LoginAndLogoutCompletion)
{
    log_capture logs;
    service_core core;
    on_core([] {
        core::g_core->on_logout_complete();
        core::g_core->on_login_complete();
        core::g_core->on_login_complete();
    });
    on_core([] { core::g_core->on_logout_complete(); });
    on_core([] { core::g_core->on_logout_complete(); });

    std::vector<std::string> completions;
    for (const auto& name : core.gui.names())
        if (name == "login/complete" || name == "logout/complete")
            completions.push_back(name);
    EXPECT_EQ(completions, (std::vector<std::string>{ "login/complete", "login/complete", "logout/complete" }));
    EXPECT_EQ(logs.count(QStringLiteral("login completed")), 1);
    EXPECT_EQ(logs.count(QStringLiteral("logout completed")), 1);
}

TEST_F(ServicesSettings, LocaleSwitchRemembersTheFirstStoredLocale)
{
    service_core core({}, { 24, QStringLiteral("os"), QStringLiteral("en-us") });
    const auto changed = on_core([] {
        std::vector<bool> r;
        const auto settings = core::g_core->get_core_settings();
        core::g_core->set_locale(QStringLiteral("de-de"));
        r.push_back(settings->get_locale_was_changed());
        core::g_core->set_locale(QStringLiteral("en-us"));
        r.push_back(settings->get_locale_was_changed());
        r.push_back(settings->get_locale() == QStringLiteral("en-us"));
        return r;
    });
    EXPECT_EQ(changed, (std::vector<bool>{ true, false, true }));
}

TEST_F(ServicesSettings, ProfilerMarksFromTheGui)
{
    log_capture logs;
    {
        service_core core;
        core::profiler::set_enabled(true);
        const auto start = [&](int64_t id, std::string name, int64_t ts) {
            send(core, "profiler/proc/start", [=](coll_helper& c) {
                c.set_value_as_string("name", std::string_view(name));
                c.set_value_as_int64("id", id);
                c.set_value_as_int64("ts", ts);
            });
        };
        const auto stop = [&](int64_t id, int64_t ts) {
            send(core, "profiler/proc/stop", [=](coll_helper& c) {
                c.set_value_as_int64("id", id);
                c.set_value_as_int64("ts", ts);
            });
        };
        start(1, "open", 100);
        start(1, "other", 150); // a second start under the same id keeps the first
        stop(1, 105);
        start(2, "open", 200);
        stop(2, 210);
        start(3, "open", 300);
        stop(3, 330);
        stop(99, 400); // never started
        on_core([] {});
    }
    // The dispatcher's destruction reported the measurements.
    EXPECT_TRUE(logs.contains(
        QStringLiteral("process stats name = <open> times-hit = <3> min-duration=<5> max-duration=<30> avg-duration=<15> overall-duration=<45>")));
    EXPECT_EQ(logs.count(QStringLiteral("process stats name")), 1);
    core::profiler::flush_process_stats();
    EXPECT_EQ(logs.count(QStringLiteral("process stats name")), 1) << "flushing forgets the measurements";

    core::profiler::set_enabled(false);
    EXPECT_EQ(core::profiler::start_process("off"), -1);
}

TEST_F(ServicesSettings, FeedbackFormIsPostedAndItsResultReported)
{
    int status = 200;
    test_support::test_http_server server({}, [&status](const test_support::http_request&) { return test_support::http_response::text(status, "ok"); });
    server.start();
    write_file(data_path() + QStringLiteral("/shot.png"), "PNGDATA");
    write_file(data_path() + QStringLiteral("/logs.zip"), "ZIPDATA");

    service_core core;
    const auto post_form = [&](int64_t seq) {
        send(
            core, "feedback/send/form",
            [&](coll_helper& c) {
                c.set_value_as_qstring("url", QString::fromStdString(server.base_url() + "/form"));
                c.set_value_as_string("aimid", std::string_view("user@example.org"));
                c.set_value_as_string("user_name", std::string_view("User"));
                c.set_value_as_qstring("logs_zip_path", data_path() + QStringLiteral("/logs.zip"));
                core::ibase_ptr<core::iarray> files(c->create_array());
                for (const QString& path : { data_path() + QStringLiteral("/shot.png"), data_path() + QStringLiteral("/missing.png") })
                {
                    core::ibase_ptr<core::ivalue> value(c->create_value());
                    value->set_as_string(path);
                    files->push_back(value.get());
                }
                c.set_value_as_array("attachment", files.get());
            },
            seq);
    };

    post_form(5);
    ASSERT_TRUE(core.gui.wait_for("feedback/sent"));
    const auto sent = core.gui.find("feedback/sent");
    EXPECT_EQ(sent.seq, 5);
    EXPECT_TRUE(coll_helper(sent.collection, false).get_value_as_bool("succeeded"));

    const auto body = server.requests().front().body;
    EXPECT_NE(body.find("name=\"fb.question.53730\"\r\n\r\nuser@example.org"), std::string::npos);
    EXPECT_NE(body.find("name=\"attachements_count\"\r\n\r\n3"), std::string::npos);
    EXPECT_NE(body.find("PNGDATA"), std::string::npos);
    EXPECT_NE(body.find("ZIPDATA"), std::string::npos);
    EXPECT_EQ(body.find("fb.message"), std::string::npos) << "empty fields are left out";

    core.gui.clear();
    status = 500;
    post_form(6);
    ASSERT_TRUE(core.gui.wait_for("feedback/sent"));
    EXPECT_FALSE(coll_helper(core.gui.find("feedback/sent").collection, false).get_value_as_bool("succeeded", true));
}
