#include "common/log/log_categories.h"
#include "common/tests/log_test_support.h"

#include <gtest/gtest.h>

using test::ScopedGlobalAppender;

TEST(LogCategoriesTest, DefaultLevelsDecideWhatIsWritten)
{
    ScopedGlobalAppender appender;

    qCDebug(lcHistory) << "history debug";
    qCInfo(lcHistory) << "history info";
    qCInfo(lcCurl) << "curl info";
    qCWarning(lcCurl) << "curl warning";
    qCCritical(lcCurl) << "curl critical";
    qCInfo(lcScheduledMessages) << "scheduled info";
    qCWarning(lcScheduledMessages) << "scheduled warning";
    qCInfo(lcThreePromo) << "promo info";

    EXPECT_EQ(appender->messages(), (QStringList{QStringLiteral("history info"), QStringLiteral("curl critical"),
                                                 QStringLiteral("scheduled warning"), QStringLiteral("promo info")}));
    const auto records = appender->records();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].category, u"history");
    EXPECT_EQ(records[1].category, u"curl");
    EXPECT_EQ(records[1].level, Logger::Error);
    EXPECT_EQ(records[2].category, u"scheduled");
    EXPECT_EQ(records[3].category, u"3promo");
}

TEST(LogCategoriesTest, FilterRulesEnableMoreLevels)
{
    ScopedGlobalAppender appender;
    QLoggingCategory::setFilterRules(QStringLiteral("history.debug=true"));
    qCDebug(lcHistory) << "now visible";
    QLoggingCategory::setFilterRules(QString());
    qCDebug(lcHistory) << "hidden again";

    EXPECT_EQ(appender->messages(), QStringList{QStringLiteral("now visible")});
}

TEST(LogCategoriesTest, MiniappCategoryNames)
{
    const struct
    {
        const char* appId;
        const char* subName;
        const char* expected;
    } cases[] = {
        {"vuzi", "web", "miniapp.web.vuzi"},
        {"vuzi", "", "miniapp.vuzi"},
        {"", "web", "miniapp.web"},
        {"", "", "miniapp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::makeMiniappLogCategory(QString::fromLatin1(c.appId), QString::fromLatin1(c.subName)),
                  QByteArray(c.expected));
}
