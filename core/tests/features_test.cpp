// The core's switches combine the product configuration, its downloaded overrides, the remote
// configuration and the client API version.

#include "core/configuration/features.h"
#include "core/tests/configuration_support.h"
#include "core/urls/service_urls.h"

#include <gtest/gtest.h>

using namespace transport_testing;
using config::features;
using config::values;

namespace
{
    class features_test : public ::testing::Test
    {
    protected:
        configuration_scope scope;
    };
}

TEST_F(features_test, without_remote_configuration_switches_take_their_defaults)
{
    EXPECT_TRUE(core::is_encryption_enabled());
    EXPECT_FALSE(core::is_gost_proxy_forced());
    EXPECT_TRUE(core::is_notify_network_change_enabled());
    EXPECT_EQ(core::is_dns_workaround_enabled(), config::get().is_on(features::dns_workaround_enabled));
    EXPECT_EQ(core::is_threads_enabled(), config::get().is_on(features::threads_enabled));
    EXPECT_EQ(core::get_cleanup_period_min(), 10); // 600 s
    EXPECT_EQ(core::get_wim_parallel_packets_count(), 10);
    EXPECT_EQ(core::get_zstd_compression_level(), 3);
    EXPECT_FALSE(core::get_alt_domains().has_value());
    // The dictionary addresses default to the built-in names while the product has no URL.
    EXPECT_EQ(core::get_zstd_dict_request(), "im-zstd-dict-desktop-request-210720.zdict");
    EXPECT_EQ(core::get_zstd_dict_response(), "im-zstd-dict-desktop-response-210720.zdict");
}

TEST_F(features_test, remote_switch_cannot_turn_off_a_feature_the_host_configuration_sets)
{
    struct
    {
        const char* remote;
        std::optional<bool> product_override;
        bool threads;
        bool restricted_files_disabled;
    } cases[] = {
        {R"({"threads_enabled":false,"restricted_files_enabled":false})", true, true, false},
        {R"({"threads_enabled":false,"restricted_files_enabled":false})", std::nullopt, false, true},
        {R"({"threads_enabled":true,"restricted_files_enabled":true})", std::nullopt, true, false},
        {R"({"threads_enabled":true,"restricted_files_enabled":true})", false, true, false},
        {R"({})", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.remote) + " override " + (c.product_override ? (*c.product_override ? "on" : "off") : "none"));
        product_overrides overrides;
        if (c.product_override) {
            overrides.features.emplace_back(features::threads_enabled, *c.product_override);
            overrides.features.emplace_back(features::restricted_files_enabled, *c.product_override);
        }
        set_product_overrides(overrides);
        set_remote_config(c.remote);
        EXPECT_EQ(core::is_threads_enabled(), c.threads);
        EXPECT_EQ(core::is_restricted_files_disabled(), c.restricted_files_disabled);
    }
}

TEST_F(features_test, numbers_fall_back_and_round_as_specified)
{
    struct
    {
        const char* remote;
        int64_t cleanup_minutes;
        int64_t parallel_packets;
        int64_t delete_hours;
    } cases[] = {
        {R"({"cleanup_period_sec":"120","wim_parallel_packets_count":"3"})", 10, 10, 168}, // text counts as missing
        {R"({"cleanup_period_sec":59,"wim_parallel_packets_count":0,"delete_files_older_sec":3599})", 10, 10, 168},
        {R"({"cleanup_period_sec":120,"wim_parallel_packets_count":-4,"delete_files_older_sec":7200})", 2, 10, 2},
        {R"({"cleanup_period_sec":3600,"wim_parallel_packets_count":7})", 60, 7, 168},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        set_remote_config(c.remote);
        EXPECT_EQ(core::get_cleanup_period_min(), c.cleanup_minutes);
        EXPECT_EQ(core::get_wim_parallel_packets_count(), c.parallel_packets);
        EXPECT_EQ(core::get_delete_files_older_hours(), c.delete_hours);
    }
}

TEST_F(features_test, client_api_version_gates_switches)
{
    set_remote_config(R"({"message-send-api-enabled":true,"message-about-enabled":true,"message-about-settings-enabled":true})");
    EXPECT_TRUE(core::is_message_send_api_enabled());
    EXPECT_TRUE(core::is_message_about_enabled());

    set_product_overrides({{}, {{values::api_version, int64_t(128)}}});
    EXPECT_EQ(core::get_client_api_versions().effective(), 128);
    EXPECT_FALSE(core::is_message_send_api_enabled());
    EXPECT_FALSE(core::is_message_about_enabled());
    EXPECT_NE(core::tools::make_url(0, false).find("/api/v128/wim/"), std::string::npos);

    set_product_overrides({{}, {{values::api_version, int64_t(60)}}});
    EXPECT_EQ(core::get_client_api_versions().effective(), 71); // never below 71
    EXPECT_EQ(core::is_drafts_enabled(), config::get().is_on(features::draft_enabled)); // 71 is above 51
}

TEST_F(features_test, remote_objects)
{
    set_remote_config(R"({
        "scheduled-messages":{"enabled":true,"config":{"options":[]}},
        "integrations":{"dlp":{"enabled":true,"config":{"ui-file-statuses-v1-enabled":true,"ui-file-statuses-resub-delay":45}}},
        "vuzi-desktop":{"database":{"encryption_enabled":true}},
        "alt-domains-enabled":true,"alt-domains":{"api.example":"api.alt.example"},
        "gost-hosts-regexes":[".*\\.gov\\.example","mail\\.example"],
        "message-reactions":{"enabled":true,"indicators":{"enabled":true}}
    })");
    EXPECT_EQ(core::is_scheduled_messages_enabled(), config::get().is_on(features::scheduled_messages_enabled)); // empty options
    EXPECT_TRUE(core::is_dlp_enabled());
    EXPECT_TRUE(core::is_dlp_file_statuses_enabled());
    EXPECT_EQ(core::get_file_statuses_resub_delay(), 45);
    EXPECT_TRUE(core::is_vuzi_offline_db_encryption_enabled());
    const auto alt = core::get_alt_domains();
    ASSERT_TRUE(alt.has_value());
    EXPECT_EQ(alt->value("api.example"), QStringLiteral("api.alt.example"));
    EXPECT_EQ(core::get_gost_hosts_regexes(), QStringList({QStringLiteral(".*\\.gov\\.example"), QStringLiteral("mail\\.example")}));
    const auto reactions = core::get_reactions_config();
    EXPECT_TRUE(reactions.valid);
    EXPECT_TRUE(reactions.enabled);
    EXPECT_TRUE(reactions.indicatorsEnabled); // client API version 151

    set_remote_config(R"({"scheduled-messages":{"enabled":true,"config":{"options":[{"d":1}]}},"gost-hosts-regexes":{"a":1}})");
    EXPECT_TRUE(core::is_scheduled_messages_enabled());
    EXPECT_TRUE(core::get_gost_hosts_regexes().isEmpty()); // not an array
    EXPECT_EQ(core::get_file_statuses_resub_delay(), 300);
    EXPECT_FALSE(core::is_vuzi_offline_db_encryption_enabled());
}

TEST(reactions_config, parsing)
{
    const Utils::ReactionsConfig defaults;
    const auto empty = Utils::parseReactionsConfig({}, 151);
    EXPECT_TRUE(defaults.valid);
    EXPECT_FALSE(empty.valid);
    EXPECT_TRUE(empty.recentReactionsEnabled);
    EXPECT_EQ(empty.reactionsSubscriptionTtl, 300);
    EXPECT_EQ(empty.indicatorsSubscriptionTtl, 86400);

    const QVariantMap on{{"enabled", true}, {"indicators", QVariantMap{{"enabled", true}, {"show-scroll-to-message-button", true}}}};
    struct
    {
        int version;
        bool indicators;
        bool scroll_button;
    } cases[] = {{146, false, false}, {147, true, false}, {148, true, false}, {149, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const auto parsed = Utils::parseReactionsConfig(on, c.version);
        EXPECT_EQ(parsed.indicatorsEnabled, c.indicators);
        EXPECT_EQ(parsed.scrollToMessageButtonEnabled, c.scroll_button);
    }
    auto off = on;
    off["enabled"] = false;
    EXPECT_FALSE(Utils::parseReactionsConfig(off, 151).indicatorsEnabled);
    const auto bad = Utils::parseReactionsConfig({{"enabled", true}, {"config", QVariantMap{{"reactions-subscription-ttl", "soon"}}}}, 151);
    EXPECT_EQ(bad.reactionsSubscriptionTtl, 0); // present but no number
}
