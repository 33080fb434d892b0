#include "gui/data/kappel_mirror.h"
#include "gui/url_config.h"
#include "gui/utils/url_parser.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>

namespace
{
    using Type = Utils::UrlParser::UrlType;

    struct Case
    {
        QString text;
        QString raw;                 // empty: no link
        Type type = Type::undefined;
        QString url;
        QString extension;
    };

    class UrlParserTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            Utils::KappelMirror::instance().clear();
            Ui::getUrlConfig().clear();
        }

        void check(const Case& c, bool allowDotComma = false)
        {
            SCOPED_TRACE(c.text.toStdString());
            parser_.process(c.text, allowDotComma);
            EXPECT_EQ(parser_.hasUrl(), !c.raw.isEmpty());
            EXPECT_EQ(parser_.getRawUrl().toStdString(), c.raw.toStdString());
            EXPECT_EQ(parser_.getType(), c.type);
            if (!c.raw.isEmpty())
            {
                EXPECT_EQ(parser_.getUrl().toStdString(), c.url.toStdString());
            }
            EXPECT_EQ(parser_.getFileExtension().toStdString(), c.extension.toStdString());
        }

        Utils::UrlParser parser_;
    };
}

TEST_F(UrlParserTest, FindsClassifiesAndNormalisesTheFirstWord)
{
    const Case cases[] = {
        {"example.com.", "example.com", Type::site, "http://example.com"},
        {"example.com and more words", "example.com", Type::site, "http://example.com"},
        {"words then example.com", ""},
        {"(https://example.com/a_(b))", "https://example.com/a_(b)", Type::site, "https://example.com/a_(b)"},
        {"(example.com/a)", "example.com/a", Type::site, "http://example.com/a"},
        {"text:https://example.com", "https://example.com", Type::site, "https://example.com"},
        {"user@example.com", "user@example.com", Type::email, "mailto:user@example.com"},
        {"user@example.com/path", "user@example.com/path", Type::site, "http://user@example.com/path"},
        {"mailto:user@example.com", "mailto:user@example.com", Type::email, "mailto:user@example.com"},
        {"https://example.com/pic.JPG", "https://example.com/pic.JPG", Type::image, "https://example.com/pic.JPG", "JPG"},
        {"https://example.com/movie.webm?x=1", "https://example.com/movie.webm?x=1", Type::video, "https://example.com/movie.webm?x=1", "webm"},
        {"https://example.com/a.jpgx", "https://example.com/a.jpgx", Type::image, "https://example.com/a.jpgx", "jpgx"},
        {"https://example.com/a.jp", "https://example.com/a.jp", Type::site, "https://example.com/a.jp"},
        {"example.com/pic.jpg", "example.com/pic.jpg", Type::site, "http://example.com/pic.jpg"},
        {"HTTPS://Example.COM/P?q#f", "HTTPS://Example.COM/P?q#f", Type::site, "https://Example.COM/P?q#f"},
        {"10.0.0.1:8080/x", "10.0.0.1:8080/x", Type::site, "http://10.0.0.1:8080/x"},
        {"10.0.0.256", ""},
        {"010.0.0.1", ""},
        {"http://example.com:123456", "http://example.com:123456", Type::site, "http://example.com"},
        {"http://u:p@example.com:8080/", "http://u:p@example.com:8080/", Type::site, "http://u:p@example.com:8080/"},
        {"ssh://example.com", "ssh://example.com", Type::ftp, "ssh://example.com"},
        {"https://", ""},
        {"https://x", "https://x", Type::site, "https://x"},
        {"https:///path", "https:///path", Type::undefined, "https:///path"},
        {"plainword", ""},
        {"word123", ""},
        {"", ""},
        {"   ", ""},
        {"«example.com»", "example.com", Type::site, "http://example.com"},
        {"example.unknowntld", ""},
        {"host.local/x", "host.local/x", Type::site, "http://host.local/x"},
        {"пример.рф", "пример.рф", Type::site, "http://пример.рф"},
        {"example.xn--p1ai", "example.xn--p1ai", Type::site, "http://example.xn--p1ai"},
        {"@[user@example.com]", ""},
        {"https://example.com/@[x]", ""},
        {"unknown://example.com", "example.com", Type::site, "http://example.com"},
    };
    for (const auto& c : cases)
        check(c);
}

TEST_F(UrlParserTest, TrailingDotOrCommaOnlyWhenAllowed)
{
    check({"example.com/a.", "example.com/a", Type::site, "http://example.com/a"});
    parser_.process(u"example.com/a,", true);
    EXPECT_EQ(parser_.getRawUrl(), QStringLiteral("example.com/a,"));
}

TEST_F(UrlParserTest, SchemesFollowTheirSwitches)
{
    check({"ftp://example.com", ""});
    check({"smb://example.com/share", ""});
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"url_ftp_protocols_allowed": true, "url_smb_protocol_allowed": true})"));
    check({"ftp://example.com", "ftp://example.com", Type::ftp, "ftp://example.com"});
    check({"sftp://example.com", "sftp://example.com", Type::ftp, "sftp://example.com"});
    check({"smb://example.com/share", "smb://example.com/share", Type::ftp, "smb://example.com/share"});

    // The own schemes count only when the product registers them; the consumer messenger's does not.
    check({"tessary://chat/abc", "tessary://chat/abc", Type::site, "tessary://chat/abc"});
    check({"zibbo://chat/abc", ""});
    // A product prefix followed by an unmatched bracket falls back to the host after it.
    check({"tessary://)", ""});
    check({"tessary://)example.com", "tessary://", Type::undefined, "tessary://"});
}

TEST_F(UrlParserTest, LinksFromTheOutsideCannotBreakTheParser)
{
    check({QString(4097, u'a') + QStringLiteral(".com"), ""});
    const QString longest = QString(4096 - 4, u'a') + QStringLiteral(".com");
    parser_.process(longest);
    EXPECT_EQ(parser_.getRawUrl(), longest);
    check({QString(5000, u'('), ""});
    // The bracket cuts the link down to its scheme: a link without host, of no kind.
    check({QStringLiteral("https://") + QString(3000, u')'), "https://", Type::undefined, "https://"});
    check({QString::fromUtf16(u"\xD800\xD800.com"), ""});
    parser_.process(QStringView());
    EXPECT_FALSE(parser_.hasUrl());
}

TEST_F(UrlParserTest, FileSharingAndProfilePrefixes)
{
    Ui::getUrlConfig().updateUrls(QJsonObject{{"filesParsing", QJsonArray{"files.example.org/get/"}}});
    Utils::UrlParser parser;
    parser.addDomain(QStringLiteral("people.example/u/"), Type::profile);
    parser.addDomain(QStringLiteral("abc"), Type::profile); // too short: ignored
    parser.addDomain(QStringLiteral("files.example.org/get/"), Type::profile); // already a file prefix

    parser.process(u"https://files.example.org/get/0abcDEF?source=s1");
    EXPECT_EQ(parser.getType(), Type::filesharing);
    auto id = parser.getFileSharingId();
    EXPECT_EQ(id.fileId, QStringLiteral("0abcDEF"));
    EXPECT_EQ(id.sourceId, std::optional<QString>(QStringLiteral("s1")));

    parser.process(u"files.example.org/get/xyz");
    EXPECT_EQ(parser.getType(), Type::filesharing);
    id = parser.getFileSharingId();
    EXPECT_EQ(id.fileId, QStringLiteral("xyz"));
    EXPECT_FALSE(id.sourceId.has_value());

    // The product's additional prefix, case-sensitive.
    parser.process(u"https://files.consumer.example/get/q1");
    EXPECT_EQ(parser.getType(), Type::filesharing);
    parser.process(u"https://FILES.consumer.example/get/q1");
    EXPECT_EQ(parser.getType(), Type::site);

    parser.process(u"https://people.example/u/nick");
    EXPECT_TRUE(parser.isProfile());
    EXPECT_TRUE(parser.getFileSharingId().fileId.isEmpty());

    parser.classifyLink(Utils::UrlParser::Https, u"https://files.example.org/get/id1");
    EXPECT_TRUE(parser.isFileSharing());
    EXPECT_EQ(parser.getRawUrl(), QStringLiteral("https://files.example.org/get/id1"));
    parser.classifyLink(Utils::UrlParser::Https, u"http://files.example.org/get/id1");
    EXPECT_EQ(parser.getType(), Type::undefined) << "the prefix must start the link";
    parser.reset();
    EXPECT_FALSE(parser.hasUrl());
    EXPECT_EQ(parser.schemeIndex(), -1);
}

TEST(UrlParserHelpers, Ipv4TldAndBrackets)
{
    struct Ip
    {
        const char* text;
        bool ipv4;
    };
    const Ip ips[] = {{"10.0.0.1", true}, {"10.0.0.1:80", true}, {"255.255.255.255", true}, {"10.0.0.256", false},
                      {"010.0.0.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"1..2.3", true}, {"", false},
                      {"99999999999999999999.1.1.1", false}};
    for (const auto& ip : ips)
        EXPECT_EQ(Utils::UrlParser::isIpv4(QString::fromLatin1(ip.text)), ip.ipv4) << ip.text;
    EXPECT_FALSE(Utils::UrlParser::isIpv4(u"1.2.3.4", 9));

    EXPECT_TRUE(Utils::UrlParser::hasKnownTld(u"example.com/a.b"));
    EXPECT_TRUE(Utils::UrlParser::hasKnownTld(u"user@EXAMPLE.COM"));
    EXPECT_TRUE(Utils::UrlParser::hasKnownTld(u"example.com:80"));
    EXPECT_FALSE(Utils::UrlParser::hasKnownTld(u"example.comx"));
    EXPECT_FALSE(Utils::UrlParser::hasKnownTld(u"com"));
    EXPECT_FALSE(Utils::UrlParser::hasKnownTld(u""));

    EXPECT_EQ(Utils::UrlParser::balanceBrackets(u"host.local/a_(b)"), 16);
    EXPECT_EQ(Utils::UrlParser::balanceBrackets(u"host.local/a)"), 12);
    EXPECT_EQ(Utils::UrlParser::balanceBrackets(u"a[b)c]"), 3);
}
