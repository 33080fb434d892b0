#include <gtest/gtest.h>

#include <QVariantMap>

#include "gost_proxy/shared_proxy_config.h"
#include "gost_proxy/tests/message_capture.h"
#include "gost_proxy/user_proxy_settings.h"

namespace {

using Type = UserProxySettings::ProxyType;

TEST(UserProxySettings, TypeIsReadWithoutRegardToCase) {
    struct Case { QVariant type; Type expected; } cases[] = {
        {"http", Type::Http}, {"HTTP", Type::Http}, {"Http", Type::Http}, {"socks4", Type::Socks4},
        {"SOCKS5", Type::Socks5}, {"https", Type::None}, {" http", Type::None}, {"", Type::None}, {QVariant(), Type::None},
    };
    for (const auto& c : cases) {
        QVariantMap map{{"type", c.type}, {"host", "proxy.local"}, {"port", 3128}};
        if (!c.type.isValid()) map.remove("type");
        EXPECT_EQ(UserProxySettings::fromVariantMap(map).type, c.expected) << c.type.toString().toStdString();
    }
}

TEST(UserProxySettings, PortAndTextForm) {
    struct Case { QVariant port; int expected; } cases[] = {
        {8080, 8080}, {8080.0, 8080}, {"3128", 3128}, {"31x", 0}, {QVariantList{}, 0}, {QVariant(), 0},
    };
    for (const auto& c : cases) {
        QVariantMap map{{"type", "socks5"}, {"host", "h"}, {"port", c.port}};
        if (!c.port.isValid()) map.remove("port");
        EXPECT_EQ(UserProxySettings::fromVariantMap(map).port, c.expected) << c.port.toString().toStdString();
    }
    auto socks = UserProxySettings::fromVariantMap({{"type", "socks5"}, {"host", "h"}, {"username", "u"}, {"password", "s3cret"}});
    EXPECT_EQ(socks.toString(), QStringLiteral("socks5://h:0"));
    EXPECT_EQ(socks.password, QStringLiteral("s3cret"));
    EXPECT_FALSE(socks.toString().contains("s3cret"));
    EXPECT_EQ(UserProxySettings::fromVariantMap({{"host", "h"}, {"port", 1}}).toString(), QStringLiteral("no proxy"));
    auto http = UserProxySettings::fromVariantMap({{"type", "http"}, {"host", "p.local"}, {"port", 3128}, {"auth_type", "basic"}});
    EXPECT_EQ(http.toString(), QStringLiteral("http://p.local:3128"));
}

bool Matches(const QRegularExpression& re, const QString& host) {
    return !re.pattern().isEmpty() && re.match(host).hasMatch();
}

TEST(GostHostsRegex, RawHostsAndPatterns) {
    QRegularExpression re = buildGostHostsRegex({"*.gost.test", "exact.test"}, {"api[0-9]+\\.bank\\.test"});
    EXPECT_EQ(re.pattern(), QStringLiteral("^(.*\\.gost.test|exact.test|api[0-9]+\\.bank\\.test)$"));
    struct Case { const char* host; bool gost; } cases[] = {
        {"a.gost.test", true}, {"x.y.gost.test", true}, {"gost.test", false}, {"exact.test", true},
        {"exactxtest", true},  // a raw "." matches any character
        {"EXACT.test", false}, {"api12.bank.test", true}, {"api.bank.test", false}, {"sub.exact.test", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Matches(re, c.host), c.gost) << c.host;
}

TEST(GostHostsRegex, EmptyAndInvalidLists) {
    EXPECT_TRUE(buildGostHostsRegex({}, {}).pattern().isEmpty());
    // With one list empty its alternative only matches an empty host name.
    QRegularExpression rawOnly = buildGostHostsRegex({"a.test"}, {});
    EXPECT_TRUE(Matches(rawOnly, "a.test"));
    EXPECT_TRUE(Matches(rawOnly, ""));
    EXPECT_FALSE(Matches(rawOnly, "b.test"));

    MessageCapture messages;
    QRegularExpression invalid = buildGostHostsRegex({"a.test"}, {"(unclosed"});
    EXPECT_TRUE(invalid.pattern().isEmpty());
    EXPECT_FALSE(Matches(invalid, "a.test"));  // no host needs GOST, the raw hosts included
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages()[0].startsWith("C gost hosts regex \"^(a.test|(unclosed)$\" is not valid: "));
}

TEST(DebugHostsRegex, AnchoredListAndInvalidPattern) {
    QRegularExpression re = buildDebugHostsRegex({"debug\\.test", "trace.*"});
    EXPECT_TRUE(re.match("debug.test").hasMatch());
    EXPECT_TRUE(re.match("trace.anything").hasMatch());
    EXPECT_FALSE(re.match("debug.test:443").hasMatch());
    QRegularExpression empty = buildDebugHostsRegex({});
    EXPECT_TRUE(empty.match("").hasMatch());
    EXPECT_FALSE(empty.match("host").hasMatch());

    MessageCapture messages;
    QRegularExpression invalid = buildDebugHostsRegex({"[x"});
    EXPECT_FALSE(invalid.match("[x").hasMatch());
    EXPECT_TRUE(messages.contains("D debug hosts regex is not valid: ^([x)$"));
}

TEST(SharedProxyConfig, PublishReplacesEveryField) {
    EXPECT_FALSE(SharedProxyConfig::instance().gostSupported);
    SharedProxyConfig config;
    config.gostSupported = true;
    config.gostHostsRegex = buildGostHostsRegex({"g.test"}, {});
    config.upstreamProxy = UserProxySettings::fromVariantMap({{"type", "http"}, {"host", "p"}, {"port", 1}});
    SharedProxyConfig::publish(config);
    EXPECT_TRUE(SharedProxyConfig::instance().gostSupported);
    EXPECT_EQ(SharedProxyConfig::instance().upstreamProxy.toString(), QStringLiteral("http://p:1"));
    SharedProxyConfig::publish(SharedProxyConfig{});
    EXPECT_TRUE(SharedProxyConfig::instance().gostHostsRegex.pattern().isEmpty());
}

}  // namespace
