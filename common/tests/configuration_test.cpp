#include "common/config/config_keys.h"
#include "common/config/configuration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

using config::configuration;
using config::features;
using config::translations;
using config::urls;
using config::values;

namespace
{
std::int64_t integer(const config::value_type& v)
{
    const auto* i = std::get_if<std::int64_t>(&v);
    return i ? *i : -999;
}

std::string text(const char* urlsSection, const char* valuesSection, const char* featuresSection,
                 const char* translationsSection)
{
    std::string s = "{";
    const auto add = [&s](const char* name, const char* body) {
        if (!body)
            return;
        if (s.size() > 1)
            s += ",";
        s += std::string("\"") + name + "\":" + body;
    };
    add("urls", urlsSection);
    add("values", valuesSection);
    add("features", featuresSection);
    add("translations", translationsSection);
    return s + "}";
}

template <std::size_t N>
std::set<std::string> keysOf(const std::array<config::detail::key_row, N>& rows, std::set<std::size_t> absent)
{
    std::set<std::string> keys;
    for (std::size_t i = 0; i < N; ++i)
    {
        if (rows[i].key && !absent.count(i))
            keys.insert(rows[i].key);
    }
    return keys;
}

std::set<std::string> membersOf(const rapidjson::Value& section)
{
    std::set<std::string> names;
    for (auto it = section.MemberBegin(); it != section.MemberEnd(); ++it)
        names.insert(it->name.GetString());
    return names;
}

std::size_t indexOfFeature(const char* key)
{
    for (std::size_t i = 0; i < config::features_count; ++i)
    {
        if (std::string(config::detail::feature_keys[i].key) == key)
            return i;
    }
    return config::features_count;
}
} // namespace

TEST(ProductConfigurationTest, BuiltInTextHoldsEveryKeyOnce)
{
    rapidjson::Document document;
    const std::string_view builtIn = config::builtin_text();
    document.Parse(builtIn.data(), builtIn.size());
    ASSERT_FALSE(document.HasParseError());

    // Rows that the text leaves out on purpose: they read their defaults.
    std::set<std::size_t> absentFeatures;
    for (const char* key : {"kappel_enabled", "url_smb_protocol_allowed", "voip-noise-suppress-enabled",
                            "custom-incoming-sounds-enabled", "chat-members-notifications-managing-enabled",
                            "ulo-calls-enabled", "ulo-calls-ai-summary", "ulo-calls-ai-summary-audio",
                            "ulo-calls-ai-summary-video", "enable-logs-upload-requests"})
        absentFeatures.insert(indexOfFeature(key));
    ASSERT_FALSE(absentFeatures.count(config::features_count));

    EXPECT_EQ(membersOf(document["urls"]), keysOf(config::detail::url_keys, {29, 30, 32, 34}));
    EXPECT_EQ(membersOf(document["values"]), keysOf(config::detail::value_keys, {67, 76, 77, 78, 80, 81}));
    EXPECT_EQ(membersOf(document["features"]), keysOf(config::detail::feature_keys, absentFeatures));
    EXPECT_EQ(membersOf(document["translations"]), keysOf(config::detail::translation_keys, {}));
    EXPECT_EQ(document["features"].MemberCount(), 139u);
}

TEST(ProductConfigurationTest, BuiltInValues)
{
    const configuration& c = config::get();

    int on = 0;
    for (std::size_t i = 0; i < config::features_count; ++i)
        on += c.is_on(features(i)) ? 1 : 0;
    EXPECT_EQ(on, 40);
    EXPECT_TRUE(c.is_on(features::external_url_config));
    EXPECT_TRUE(c.is_on(features::grouping_of_sent_media_enabled));
    EXPECT_FALSE(c.is_on(features::kappel_enabled));

    EXPECT_EQ(integer(c.value(values::client_api_version)), 151);
    EXPECT_EQ(integer(c.value(values::api_version)), 151);
    EXPECT_EQ(integer(c.value(values::message_edit_time_limit)), -10);
    EXPECT_EQ(integer(c.value(values::maximum_history_file_size)), 10485760);
    EXPECT_EQ(integer(c.value(values::miniapp_timeout_load)), 0);
    EXPECT_EQ(integer(c.value(values::desktop_fetch_extra_timeout_secs)), 0);
    EXPECT_TRUE(c.string(values::desktop_leftbar).isEmpty());
    EXPECT_TRUE(c.string(values::draft_max_len).isEmpty());
    EXPECT_TRUE(c.get_std_string(values::draft_max_len).empty());

    EXPECT_EQ(c.string(values::product_name_short), u"tessary");
    EXPECT_EQ(c.get_std_string(values::product_path), "Ulo Tessary");
    EXPECT_EQ(c.string(values::register_url_scheme_csv),
              u"corvex,Ulo Tessary Link,tessary,Ulo Tessary Link,pellum-messenger,Ulo Tessary Link");
    const QRegularExpression guidInBraces(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
    for (auto v : {values::main_instance_mutex_win, values::crossprocess_pipe, values::installer_main_instance_mutex_win})
        EXPECT_TRUE(guidInBraces.match(c.string(v)).hasMatch()) << c.get_std_string(v);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(c.string(values::msi_upgrade_guid))
                    .hasMatch());

    const QJsonArray reactions = QJsonDocument::fromJson(c.string(values::default_reactions_initial_set).toUtf8()).array();
    ASSERT_EQ(reactions.size(), 6);
    EXPECT_EQ(reactions[2].toString(), QString::fromUtf8("\u2764\uFE0F"));

    const QString base = c.url(urls::base);
    EXPECT_FALSE(base.isEmpty());
    EXPECT_EQ(c.url(urls::kappel), base + QStringLiteral("/kappel"));
    EXPECT_TRUE(c.url(urls::update_linux_release).endsWith(u"/linux/x64"));
    EXPECT_TRUE(c.url(urls::privacy_policy_url).startsWith(u"https://"));
    EXPECT_EQ(c.url(urls::dns_cache).split(QLatin1Char(';')).size(), 4);
    EXPECT_TRUE(c.url(urls::update_app_url).isEmpty());
    EXPECT_EQ(c.string(values::external_config_preset_url), base);

    EXPECT_EQ(c.translation(translations::app_title), u"Ulo Tessary");
    EXPECT_EQ(c.translation(translations::gdpr_button), u"Accept and agree");
    EXPECT_FALSE(c.is_debug());
    EXPECT_FALSE(c.is_develop());
}

TEST(ProductConfigurationTest, MembersAreReadOnlyWithTheirExactType)
{
    const struct
    {
        const char* json;
        bool feature;
    } featureCases[] = {
        {"1", true},      {"0", false},          {"4294967295", true}, {"4294967296", false}, {"-2147483648", true},
        {"-2147483649", false}, {"\"true\"", false}, {"1.0", false},     {"true", true},        {"null", false},
    };
    for (const auto& c : featureCases)
    {
        const configuration cfg(text("{}", "{}", (std::string("{\"ssl_verify\":") + c.json + "}").c_str(), "{}"), false);
        EXPECT_EQ(cfg.is_on(features::ssl_verify), c.feature) << c.json;
    }

    const struct
    {
        const char* json;
        std::int64_t value;
    } integerCases[] = {
        {"3", 3},   {"3.0", 0}, {"1e3", 0}, {"\"3\"", 0}, {"9223372036854775808", 0}, {"9223372036854775807", INT64_MAX},
        {"-10", -10}, {"true", 0},
    };
    for (const auto& c : integerCases)
    {
        const configuration cfg(text("{}", (std::string("{\"draft_max_len\":") + c.json + "}").c_str(), "{}", "{}"), false);
        EXPECT_EQ(integer(cfg.value(values::draft_max_len)), c.value) << c.json;
    }

    const configuration texts(text("{\"base\":5}", "{\"product_name\":\"\\u00e9t\\u00e9\",\"product_path\":7}", "{}", "{}"), false);
    EXPECT_TRUE(texts.url(urls::base).isEmpty());
    EXPECT_EQ(texts.string(values::product_name), QString::fromUtf8("\u00e9t\u00e9"));
    EXPECT_TRUE(texts.string(values::product_path).isEmpty());
}

TEST(ProductConfigurationTest, BrokenTextsKeepDefaultsWhereTheyFail)
{
    const std::string full = text("{\"base\":\"b\"}", "{\"client_api_version\":200,\"draft_max_len\":1,\"draft_max_len\":2}",
                                  "{\"ssl_verify\":true}", "{\"app_title\":\"T\"}");

    const configuration plain(full, false);
    EXPECT_EQ(plain.url(urls::base), u"b");
    EXPECT_EQ(integer(plain.value(values::client_api_version)), 200);
    EXPECT_EQ(integer(plain.value(values::api_version)), 200);
    EXPECT_EQ(integer(plain.value(values::draft_max_len)), 1);
    EXPECT_TRUE(plain.is_on(features::ssl_verify));
    EXPECT_EQ(plain.translation(translations::app_title), u"T");

    const configuration withBom("\xEF\xBB\xBF" + full, true);
    EXPECT_EQ(withBom.url(urls::base), u"b");
    EXPECT_EQ(withBom.translation(translations::app_title), u"T");
    EXPECT_TRUE(withBom.is_debug());

    const configuration trailing(full + " x", false);
    EXPECT_TRUE(trailing.url(urls::base).isEmpty());
    const configuration comment(full + " // note", false);
    EXPECT_TRUE(comment.url(urls::base).isEmpty());
    const configuration notAnObject("[1,2]", false);
    EXPECT_FALSE(notAnObject.is_on(features::ssl_verify));
    EXPECT_TRUE(notAnObject.string(values::product_name).isEmpty());
    EXPECT_EQ(integer(notAnObject.value(values::draft_max_len)), 0);

    const configuration noFeatures(text("{\"base\":\"b\"}", "{\"draft_max_len\":4}", nullptr, "{\"app_title\":\"T\"}"), false);
    EXPECT_EQ(noFeatures.url(urls::base), u"b");
    EXPECT_EQ(integer(noFeatures.value(values::draft_max_len)), 4);
    EXPECT_FALSE(noFeatures.is_on(features::ssl_verify));
    EXPECT_TRUE(noFeatures.translation(translations::app_title).isEmpty());

    const configuration featuresArray(text("{}", "{}", "[true]", "{\"app_title\":\"T\"}"), false);
    EXPECT_FALSE(featuresArray.is_on(features::feedback_selected));
    EXPECT_EQ(featuresArray.translation(translations::app_title), u"T");

    const configuration withExtras(
        "{\"urls\":{\"base\":\"b\",\"unknown\":\"u\"},\"values\":{\"nope\":1},\"features\":{\"ssl_verify\":true},"
        "\"translations\":{\"app_title\":\"T\"},\"build_settings\":{\"base\":\"other\"},\"more\":[]}",
        false);
    EXPECT_EQ(withExtras.url(urls::base), u"b");
    EXPECT_TRUE(withExtras.is_on(features::ssl_verify));
}

TEST(ProductConfigurationTest, OverridesReplaceFeaturesAndValuesOnly)
{
    configuration c(config::builtin_text(), false);
    auto overrides = std::make_shared<config::external_configuration>();
    overrides->features = {{features::threads_enabled, false},
                           {features::threads_enabled, true},
                           {features::external_url_config, false},
                           {features::ssl_verify, false}};
    overrides->values = {{values::max_display_snackbar, QStringLiteral("7")}, {values::draft_max_len, std::int64_t(5)}};
    c.set_external_configuration(overrides, true);

    EXPECT_FALSE(c.is_on(features::threads_enabled)); // the first entry counts
    EXPECT_TRUE(c.is_external(features::threads_enabled));
    EXPECT_FALSE(c.is_on(features::ssl_verify));
    EXPECT_TRUE(c.is_on(features::external_url_config));
    EXPECT_FALSE(c.is_external(features::external_url_config));
    EXPECT_FALSE(c.is_external(features::smartreplies));

    // A text override of an integer entry replaces the whole value.
    EXPECT_EQ(std::get<QString>(c.value(values::max_display_snackbar)), u"7");
    EXPECT_EQ(c.string(values::max_display_snackbar), u"7");
    EXPECT_EQ(integer(c.value(values::draft_max_len)), 5);
    EXPECT_TRUE(c.is_external(values::draft_max_len));
    EXPECT_TRUE(c.external_flag());

    const QString base = c.url(urls::base);
    EXPECT_EQ(c.translation(translations::app_title), u"Ulo Tessary");

    c.reset_external_configuration();
    EXPECT_FALSE(c.external_flag());
    EXPECT_TRUE(c.is_on(features::ssl_verify));
    EXPECT_FALSE(c.is_external(features::threads_enabled));
    EXPECT_FALSE(c.is_external(values::draft_max_len));
    EXPECT_EQ(integer(c.value(values::max_display_snackbar)), 3);
    EXPECT_EQ(c.url(urls::base), base);
}

TEST(ProductConfigurationTest, OverridesAreIgnoredWhileTheSwitchIsOff)
{
    configuration c(text("{}", "{\"draft_max_len\":9}", "{\"external_url_config\":false,\"ssl_verify\":true}", "{}"), false);
    auto overrides = std::make_shared<config::external_configuration>();
    overrides->features = {{features::ssl_verify, false}};
    overrides->values = {{values::draft_max_len, std::int64_t(1)}};
    c.set_external_configuration(overrides, true);

    EXPECT_TRUE(c.is_on(features::ssl_verify));
    EXPECT_EQ(integer(c.value(values::draft_max_len)), 9);
    EXPECT_FALSE(c.is_external(features::ssl_verify));
    EXPECT_FALSE(c.is_external(values::draft_max_len));
    EXPECT_TRUE(c.external_flag());
}

TEST(ProductConfigurationTest, ReadersSeeWholeOverridesWhileTheyAreReplaced)
{
    configuration c(config::builtin_text(), false);
    auto first = std::make_shared<config::external_configuration>();
    first->values = {{values::product_name, QStringLiteral("first")}};
    auto second = std::make_shared<config::external_configuration>();
    second->values = {{values::product_name, QStringLiteral("second")}};

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
    {
        readers.emplace_back([&] {
            while (!stop)
            {
                const QString name = c.string(values::product_name);
                if (name != u"first" && name != u"second" && name != u"Ulo Tessary")
                    ++unexpected;
            }
        });
    }
    for (int i = 0; i < 20000; ++i)
    {
        if (i % 3 == 2)
            c.reset_external_configuration();
        else
            c.set_external_configuration(i % 3 ? second : first, false);
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(unexpected, 0);
}

TEST(ProductConfigurationTest, ProcessConfigurationTakesOverridesUntilReset)
{
    auto overrides = std::make_shared<config::external_configuration>();
    overrides->features = {{features::archive_enabled, true}};
    config::set_external_configuration(overrides, false);
    EXPECT_TRUE(config::get().is_on(features::archive_enabled));
    EXPECT_TRUE(config::is_external(features::archive_enabled));

    config::reset_external_configuration();
    EXPECT_FALSE(config::get().is_on(features::archive_enabled));

    config::set_external_configuration(overrides, false);
    config::reset();
    EXPECT_FALSE(config::get().is_on(features::archive_enabled));
}
