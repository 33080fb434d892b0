// Host lookup by id and the service URLs built on it.

#include "core/hosts/external_url_config.h"
#include "core/tests/configuration_support.h"
#include "core/urls/service_urls.h"
#include "common/files/product_folders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <optional>

#include <gtest/gtest.h>

using config::hosts::external_url_config;

namespace
{
    class hosts_test : public ::testing::Test
    {
    protected:
        void TearDown() override { external_url_config::instance().clear(); }
        transport_testing::configuration_scope scope;
    };
}

TEST_F(hosts_test, builtin_table_follows_the_product_urls)
{
    const auto& hosts = config::hosts::builtin_hosts();
    std::vector<int32_t> ids;
    for (const auto& h : hosts)
        ids.push_back(h.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 6, 10, 11, 12, 13, 15, 16, 17, 18, 19, 25}));
    EXPECT_EQ(hosts[0].host, config::get().url(config::urls::base));
    EXPECT_EQ(hosts[2].host, config::get().url(config::urls::files_parser_url));
}

TEST_F(hosts_test, installed_configuration_answers_lookups)
{
    ASSERT_TRUE(config::get().is_on(config::features::external_url_config));
    // Nothing installed: every lookup is empty.
    EXPECT_TRUE(core::tools::get_host_url(0).isEmpty());
    EXPECT_TRUE(config::hosts::get_host_urls(2).isEmpty());
    EXPECT_FALSE(config::hosts::is_host_config_loaded());
    EXPECT_TRUE(external_url_config::instance().get_main_hosts().empty());
    EXPECT_EQ(external_url_config::instance().get_named_hosts(), nullptr);
    EXPECT_EQ(core::tools::make_url(0, true), "https:///api/v151/wim/");

    auto record = std::make_shared<external_url_config::config_p>();
    record->hosts = {{0, "api.org.example"}, {1, "files.org.example"}, {0, "second.org.example"}};
    record->supplementary = {{2, "links-a.org.example"}, {2, "links-b.org.example"}, {1, "files2.org.example"}};
    external_url_config::instance().install(record);

    EXPECT_TRUE(config::hosts::is_host_config_loaded());
    EXPECT_EQ(core::tools::get_host_url(0), QStringLiteral("api.org.example")); // the first of an id counts
    EXPECT_EQ(config::hosts::get_host_urls(1), QStringList({"files.org.example", "files2.org.example"}));
    EXPECT_EQ(config::hosts::get_host_urls(2), QStringList({"links-a.org.example", "links-b.org.example"}));
    EXPECT_TRUE(core::tools::get_host_url(7).isEmpty());

    EXPECT_EQ(core::tools::make_url(0, true), "https://api.org.example/api/v151/wim/");
    EXPECT_EQ(core::tools::make_url(16, false), "files.org.example/api/v151/files/avatar");
    EXPECT_EQ(core::tools::make_url(19, true), "https://files.org.example/images/wallpapers/"); // no version
    EXPECT_EQ(core::tools::make_url(12, true), "https://"); // a bare host, here none
    EXPECT_EQ(core::tools::make_url(99, true), ""); // unknown service
}

TEST(client_api_version, effective_is_the_smaller_but_at_least_71)
{
    EXPECT_EQ(core::effective_api_version(150, 140), 140);
    EXPECT_EQ(core::effective_api_version(71, 60), 71);
    EXPECT_EQ(core::effective_api_version(151, 151), 151);
}

// The core's start installs the document that the last download saved in the product data
// folder; anything else there leaves the hosts as they were.
TEST_F(hosts_test, saved_configuration_is_installed_at_start)
{
    const QString path = Utils::getExternalConfigPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto save = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    struct refused_case
    {
        const char* what;
        std::optional<QByteArray> bytes;
    };
    const refused_case refused[] = {
        {"no file", std::nullopt},
        {"empty file", QByteArray()},
        {"not JSON", QByteArray("{\"api-urls\": ")},
        {"JSON of the wrong shape", QByteArray("[1, 2]")},
        {"no binary host", QByteArray(R"({"api-urls": {"main-api": "https://api.org.example"}})")},
    };
    for (const auto& c : refused)
    {
        QFile::remove(path);
        if (c.bytes)
            save(*c.bytes);
        EXPECT_FALSE(config::hosts::load_saved_config()) << c.what;
        EXPECT_FALSE(config::hosts::is_host_config_loaded()) << c.what;
    }

    save(R"({"api-urls": {"main-api": "https://127.0.0.1:4443", "main-binary-api": "https://127.0.0.1:4443"},
             "templates-urls": {"files-parsing": "https://127.0.0.1:4443/files",
                                "stickerpack-sharing": "https://127.0.0.1:4443/stickers",
                                "profile": "https://127.0.0.1:4443/profile"}})");
    EXPECT_TRUE(config::hosts::load_saved_config());
    EXPECT_TRUE(config::hosts::is_host_config_loaded());
    EXPECT_EQ(core::tools::get_host_url(0), QStringLiteral("127.0.0.1:4443"));
    EXPECT_EQ(core::tools::make_url(0, true), "https://127.0.0.1:4443/api/v151/wim/");
    QFile::remove(path);
}
