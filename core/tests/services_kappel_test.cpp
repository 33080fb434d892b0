#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

#include "common/app_config/app_config.h"
#include "core/archive/storage.h"
#include "core/collection_helper.h"
#include "core/wim/im.h"
#include "configuration_support.h"
#include "libkappel/src/kappel_impl/kappel_impl.h"
#include "services_test_support.h"

using core::coll_helper;
using namespace core::testing;

namespace
{
    core::im_container::im_factory signed_in()
    {
        return core::testing::engine_factory<signed_in_engine>(std::make_shared<std::vector<std::string>>());
    }

    void set_download_interval(int seconds) { GetAppConfig().setValue(QStringLiteral("dev/configs_download_interval_secs"), seconds); }

    class ServicesKappel : public core::testing::product_folders_test
    {
    protected:
        void TearDown() override
        {
            if (core::g_core)
                on_core([] { core::g_core->stop_kappel_service(); });
            set_download_interval(0);
        }

        transport_testing::configuration_scope scope;
    };
}

TEST_F(ServicesKappel, StartsOnceWithItsParametersAndRefreshInterval)
{
    for (const auto& [seconds, expected] : { std::pair{ 30, 30000 }, std::pair{ 0, 3600000 } })
    {
        set_download_interval(seconds);
        service_core core(signed_in());
        log_capture logs;
        on_core([] {
            core::g_core->start_kappel_service();
            core::g_core->start_kappel_service();
        });
        EXPECT_EQ(logs.count(QStringLiteral("start kappel service (distribution: Release)")), 1);
        EXPECT_EQ(on_core([] { return core::g_core->get_kappel_refresh_interval().count(); }), expected);

        const QUrlQuery query(QUrl(QString::fromStdString(kappellib::kappel_impl::instance().make_url())));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("platform")), QStringLiteral("windows"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("arch")), QStringLiteral("x64"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("lang")), QStringLiteral("en-us"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("device_id")).toStdString(), on_core([] { return core::g_core->get_device_id(); }));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("account"), QUrl::FullyDecoded), QStringLiteral("user@example.org"));
        on_core([] { core::g_core->stop_kappel_service(); });
    }
}

TEST_F(ServicesKappel, WithoutAnAccountNoUpdateIsAsked)
{
    service_core core;
    log_capture logs;
    on_core([] { core::g_core->start_kappel_service(); });
    EXPECT_TRUE(logs.contains(QStringLiteral("no account available, kappel will not be updated")));
}

TEST_F(ServicesKappel, TheCachedConfigurationIsReadWithItsKey)
{
    // A cache written by an earlier run, encrypted with the hex SHA-256 of the application key.
    const std::string key = QCryptographicHash::hash(QByteArrayLiteral("7b3e1c55-9a60-4d2f-b817-e5a90c2f46d1"), QCryptographicHash::Sha256).toHex().toStdString();
    const std::string cached = R"({"config_v":1,"cond_s":"c","config":{"cached_key":true}})";
    core::tools::binary_stream bytes;
    bytes.write(std::string_view(cached));
    QDir().mkpath(settings_path());
    ASSERT_TRUE(core::archive::storage::write_file((settings_path() + QStringLiteral("/kappel.stg")).toStdWString(), bytes,
                                                   core::archive::encryption::custom_key, key));

    service_core core;
    on_core([] { core::g_core->start_kappel_service(); });
    ASSERT_TRUE(core.gui.wait_for("kappel/update/data"));
    EXPECT_NE(core::testing::stream_bytes(coll_helper(core.gui.find("kappel/update/data").collection, false), "data").find("cached_key"),
              std::string::npos);
    EXPECT_TRUE(kappellib::get_bool("cached_key", false));

    // Stopping resets the client and keeps the cache.
    on_core([] { core::g_core->stop_kappel_service(); });
    EXPECT_FALSE(on_core([] { return core::g_core->is_kappel_service_started(); }));
    EXPECT_TRUE(QFileInfo::exists(settings_path() + QStringLiteral("/kappel.stg")));
}

TEST_F(ServicesKappel, ANewConfigurationIsAppliedOnCoreMain)
{
    service_core core(signed_in());

    const std::string first = R"({"encryption_enabled": true, "notify_network_change": false})";
    transport_testing::set_remote_config(first);
    on_core([] {}); // a client reset still tells the earlier owner
    core.gui.clear();
    core::g_core->on_kappel_updated(first);
    on_core([] {});
    const coll_helper update(core.gui.find("kappel/update/data").collection, false);
    EXPECT_EQ(core::testing::stream_bytes(update, "data"), first);
    EXPECT_TRUE(on_core([] { return core::g_core->is_encryption_enabled(); }));
    EXPECT_FALSE(on_core([] { return core::g_core->has_network_change_observer(); }));

    transport_testing::set_remote_config(R"({"encryption_enabled": false})");
    on_core([] {});
    core.gui.clear();
    core::g_core->on_kappel_updated({});
    on_core([] {});
    EXPECT_FALSE(coll_helper(core.gui.find("kappel/update/data").collection, false).is_value_exist("data"));
    EXPECT_FALSE(on_core([] { return core::g_core->is_encryption_enabled(); }));
    EXPECT_TRUE(on_core([] { return core::g_core->has_network_change_observer(); })) << "the switch defaults to on";
}

TEST_F(ServicesKappel, SyncAfterAnExternalConfigurationStartsOrStopsTheService)
{
    service_core core(signed_in());
    log_capture logs;

    transport_testing::set_product_overrides({ { { config::features::kappel_enabled, true } }, {} });
    on_core([] { core::g_core->on_external_config_loaded(); });
    EXPECT_TRUE(on_core([] { return core::g_core->is_kappel_service_started(); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("sync kappel service. enabled = 1, was started = 0")));

    transport_testing::set_product_overrides({ { { config::features::kappel_enabled, false } }, {} });
    on_core([] { core::g_core->on_external_config_loaded(); });
    EXPECT_FALSE(on_core([] { return core::g_core->is_kappel_service_started(); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("sync kappel service. enabled = 0, was started = 1")));

    core::g_core->on_external_config_loaded();
    EXPECT_TRUE(logs.contains(QStringLiteral("wrong thread")));
}
