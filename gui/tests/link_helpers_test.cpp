#include "gui/tests/log_capture.h"

#include "gui/data/kappel_mirror.h"
#include "gui/url_config.h"
#include "gui/utils/link_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace
{
    class LinkHelpersTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Ui::getUrlConfig().updateUrls(QJsonObject{
                {"stickersParsing", QJsonArray{"stickers.example/pack/"}},
                {"zmsRoomParsing", QJsonArray{"rooms.example/r/"}},
                {"callsParsing", QJsonArray{"calls.example", "call2.example"}},
                {"templates-url", QJsonObject{{"miniapp-sharing", QJsonArray{"apps.example/share", "apps.example"}}}},
            });
        }

        void TearDown() override
        {
            Ui::getUrlConfig().clear();
            Utils::KappelMirror::instance().clear();
        }
    };
}

TEST_F(LinkHelpersTest, SchemesAndHostPaths)
{
    EXPECT_EQ(Utils::addHttpsScheme(QStringLiteral("https://a.example")), QStringLiteral("https://a.example"));
    EXPECT_EQ(Utils::addHttpsScheme(QStringLiteral("http://a.example")), QStringLiteral("https://http://a.example"));
    EXPECT_EQ(Utils::addHttpsScheme(QStringLiteral("HTTPS://a")), QStringLiteral("https://HTTPS://a"));
    EXPECT_EQ(Utils::addHttpsScheme(QString()), QStringLiteral("https://"));
    EXPECT_EQ(Utils::removeScheme(QStringLiteral("x-y://host/p://q")), QStringLiteral("host/p://q"));
    EXPECT_EQ(Utils::removeScheme(QStringLiteral("host/path")), QStringLiteral("host/path"));
    EXPECT_EQ(Utils::urlToHostPath(QUrl(QStringLiteral("https://host.example/a/b/?q=1#f"))), QStringLiteral("host.example/a/b/#f"));
    EXPECT_EQ(Utils::urlToHostPath(QUrl(QStringLiteral("https://host.example/a/b//?q=1"))), QStringLiteral("host.example/a/b"));
    EXPECT_EQ(Utils::urlToHostPath(QUrl()), QString());
}

TEST_F(LinkHelpersTest, TemplatesMatchWithoutSchemeGlobalFirst)
{
    Ui::getUrlConfig().setLocalTemplates(QStringLiteral("miniapp-sharing"), {QStringLiteral("local.example/x")});
    const auto entry = Ui::getUrlConfig().getMiniAppSharingTemplates();
    EXPECT_EQ(Utils::matchUrlTemplate(QStringLiteral("https://APPS.example/share/1"), entry), QStringLiteral("apps.example/share"));
    EXPECT_EQ(Utils::matchUrlTemplate(QStringLiteral("apps.example/other"), entry), QStringLiteral("apps.example"));
    EXPECT_EQ(Utils::matchUrlTemplate(QStringLiteral("https://local.example/x/y"), entry), QStringLiteral("local.example/x"));
    EXPECT_EQ(Utils::matchUrlTemplate(QStringLiteral("https://evil.example/apps.example"), entry), QString());
    EXPECT_EQ(Utils::matchUrlTemplate(QString(), entry), QString());
}

TEST_F(LinkHelpersTest, MergingQueriesKeepsTheTargetsValues)
{
    struct Case
    {
        const char* url;
        const char* query;
        Utils::UrlQueryMergeMode mode;
        const char* expected;
    };
    const Case cases[] = {
        {"https://h/p?a=1&b=2", "a=9&c=3", Utils::UrlQueryMergeMode::KeepUrl, "https://h/p?a=1&b=2&c=3"},
        {"https://h/p?a=1&b=2", "a=9&c=3", Utils::UrlQueryMergeMode::KeepTarget, "https://h/p?a=9&c=3&b=2"},
        {"https://h/p?a=1", "", Utils::UrlQueryMergeMode::KeepTarget, "https://h/p?a=1"},
        {"https://h/p", "x=%20y", Utils::UrlQueryMergeMode::KeepUrl, "https://h/p?x=%20y"},
    };
    for (const auto& c : cases)
    {
        QUrl url(QString::fromLatin1(c.url));
        Utils::mergeUrlQuery(url, QUrlQuery(QString::fromLatin1(c.query)), c.mode);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected)) << c.url << " + " << c.query;
    }
}

TEST_F(LinkHelpersTest, LinkKindsFollowTheConfiguredPatterns)
{
    EXPECT_TRUE(Utils::isStickerPackLink(QStringLiteral("https://stickers.example/pack/123")));
    EXPECT_FALSE(Utils::isStickerPackLink(QStringLiteral("https://STICKERS.example/pack/123")));
    EXPECT_TRUE(Utils::isZmsRoomLink(QStringLiteral("rooms.example/r/abc")));
    EXPECT_FALSE(Utils::isZmsRoomLink(QStringLiteral("rooms.example/x/abc")));

    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"ulo-calls-enabled": true})"));
    EXPECT_TRUE(Utils::isCallLink(QStringLiteral("https://call2.example/join/1")));
    EXPECT_FALSE(Utils::isCallLink(QStringLiteral("https://other.example/join/1")));
    EXPECT_EQ(Utils::getCallJoinUrlBase(), QStringLiteral("https://calls.example/join/"));

    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"ulo-calls-enabled": false})"));
    EXPECT_FALSE(Utils::isCallLink(QStringLiteral("https://calls.example/join/1")));

    Ui::getUrlConfig().clear();
    EXPECT_FALSE(Utils::isStickerPackLink(QStringLiteral("anything")));
    EXPECT_EQ(Utils::getCallJoinUrlBase(), QString());
}

TEST_F(LinkHelpersTest, MentionsHashtagsAndNicknames)
{
    EXPECT_TRUE(Utils::containsMentionMarkup(QStringLiteral("hi @[a@b] there")));
    EXPECT_FALSE(Utils::containsMentionMarkup(QStringLiteral("] @[a")));
    EXPECT_EQ(Utils::getMentionFromMarkup(QStringLiteral("@[a@b.c]")), QStringLiteral("a@b.c"));
    EXPECT_EQ(Utils::getMentionFromMarkup(QStringLiteral("@[]")), QString());
    EXPECT_EQ(Utils::getMentionFromMarkup(QStringLiteral("@[a]x")), QString());
    EXPECT_EQ(Utils::getMentionFromMarkup(QStringLiteral("x@[a]")), QString());

    struct Case
    {
        QString text;
        bool letterRequired;
        bool digitsAllowed;
    };
    const Case hashtags[] = {
        {QStringLiteral("#123"), false, true},
        {QStringLiteral("#a-b"), false, false},
        {QStringLiteral("#"), false, false},
        {QStringLiteral("#___"), false, false},
        {QStringLiteral("#tag_1"), true, true},
        {QStringLiteral("#тег"), true, true},
        {QStringLiteral("tag"), false, false},
        {QString(), false, false},
    };
    for (const auto& c : hashtags)
    {
        EXPECT_EQ(Utils::isHashtag(c.text, Utils::HashtagMode::LetterRequired), c.letterRequired) << c.text.toStdString();
        EXPECT_EQ(Utils::isHashtag(c.text, Utils::HashtagMode::DigitsAllowed), c.digitsAllowed) << c.text.toStdString();
    }

    EXPECT_TRUE(Utils::isNickname(QStringLiteral("@nick.name_1")));
    EXPECT_FALSE(Utils::isNickname(QStringLiteral("@_nick")));
    EXPECT_FALSE(Utils::isNickname(QStringLiteral("@nick name")));
    EXPECT_FALSE(Utils::isNickname(QStringLiteral("nick")));
    EXPECT_EQ(Utils::addAtPrefix(QStringLiteral("nick")), QStringLiteral("@nick"));
    EXPECT_EQ(Utils::addAtPrefix(QStringLiteral("a@b")), QStringLiteral("a@b"));
    EXPECT_EQ(Utils::addAtPrefix(QString()), QString());
}

TEST_F(LinkHelpersTest, LoggedLinksHideSessionAndClientIds)
{
    LogCapture log;
    Utils::logWithSource(QStringLiteral("signin"), QStringLiteral("open  https://h/x?aimsid=SECRETSESSION1234&client_id=CLIENTSECRET99&k=v\n"));
    const auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1);
    const QString line = lines.first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("source: signin; message: open https://h/x?aimsid="))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("SECRETSESSION1234")));
    EXPECT_FALSE(line.contains(QStringLiteral("CLIENTSECRET99")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("&k=v")));
}
