#include "gui/data/kappel_mirror.h"
#include "gui/url_config.h"
#include "gui/utils/text_formatting.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>

TEST(TextFormatting, SizesCountersDurations)
{
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {5368709120, "5.0 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(Utils::formatFileSize(bytes), QLatin1String(text)) << bytes;

    const std::pair<int, const char*> counters[] = {{-1, ""}, {0, ""}, {1, "1"}, {999, "999"}, {1000, "1k"}, {1500, "1k"}, {9999, "9k"}, {10000, "9k+"}};
    for (const auto& [count, text] : counters)
        EXPECT_EQ(Utils::formatUnreadsCounter(count), QLatin1String(text)) << count;

    EXPECT_EQ(Utils::formatDurationMs(3725120), QStringLiteral("02:05,12"));
    EXPECT_EQ(Utils::formatDurationMs(0), QStringLiteral("00:00,00"));
    EXPECT_EQ(Utils::formatMembersCount(1, false), QStringLiteral("1 member"));
    EXPECT_EQ(Utils::formatMembersCount(5, true), QStringLiteral("5 subscribers"));
    EXPECT_EQ(Utils::getFileTypeName(6), QStringLiteral("PDF"));
    EXPECT_EQ(Utils::getFileTypeName(12), QStringLiteral("File"));
    EXPECT_EQ(Utils::getFileTypeName(-3), QStringLiteral("File"));
    EXPECT_EQ(Utils::getDeliveryStateName(6), QStringLiteral("DLPCheckInProgress"));
    EXPECT_EQ(Utils::getDeliveryStateName(0), QString());
    EXPECT_EQ(Utils::getDeliveryStateName(7), QString());
    EXPECT_EQ(Utils::getMessageIdDebugText(-5), QStringLiteral("msg id: -5"));
}

TEST(TextFormatting, DaysAndScheduleTimes)
{
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    EXPECT_EQ(Utils::formatDayAndTime(midnight.toSecsSinceEpoch()), QStringLiteral("Today at 00:00"));
    EXPECT_EQ(Utils::formatDayAndTime(midnight.addDays(-1).addSecs(3600 * 13 + 60 * 5).toSecsSinceEpoch()), QStringLiteral("Yesterday at 13:05"));
    const QDateTime lastYear(QDate(QDate::currentDate().year() - 1, 3, 4), QTime(8, 9));
    EXPECT_TRUE(Utils::formatDayAndTime(lastYear.toSecsSinceEpoch()).endsWith(QStringLiteral(" %1 at 08:09").arg(lastYear.date().year())));

    const QDate day(2026, 5, 12);
    EXPECT_EQ(Utils::defaultScheduleTime(QDateTime(day, QTime(8, 59))), QDateTime(day, QTime(9, 0)));
    EXPECT_EQ(Utils::defaultScheduleTime(QDateTime(day, QTime(17, 59, 30))), QDateTime(day, QTime(18, 0)));
    EXPECT_EQ(Utils::defaultScheduleTime(QDateTime(day, QTime(18, 0))), QDateTime(day.addDays(1), QTime(9, 0)));
    EXPECT_EQ(Utils::defaultScheduleTime(QDateTime(day, QTime(9, 0))), QDateTime(day, QTime(10, 0)));
}

TEST(TextFormatting, CharacterTestsAndShortening)
{
    EXPECT_TRUE(Utils::isLineBreak(QChar(0x2028)));
    EXPECT_FALSE(Utils::isLineBreak(u' '));
    EXPECT_TRUE(Utils::isTildeWrapped(u"~a~"));
    EXPECT_TRUE(Utils::isTildeWrapped(u"~"));
    EXPECT_FALSE(Utils::isTildeWrapped(u""));
    EXPECT_TRUE(Utils::isAllDigits(QStringLiteral("١٢3")));
    EXPECT_FALSE(Utils::isAllDigits(QString()));
    EXPECT_TRUE(Utils::isEmail(QStringLiteral("a.b+c@host.example")));
    EXPECT_FALSE(Utils::isEmail(QStringLiteral("a@b")));
    EXPECT_TRUE(Utils::startsWithCyrillic(QStringLiteral("Яна")));
    EXPECT_TRUE(Utils::startsWithNonLetter(QStringLiteral("1a")));
    EXPECT_FALSE(Utils::startsWithNonLetter(QString()));

    QString line = QStringLiteral("a\r\nb\n");
    Utils::toSingleLine(line);
    EXPECT_EQ(line, QStringLiteral("a b"));
    line = QStringLiteral("a \n");
    Utils::toSingleLine(line);
    EXPECT_EQ(line, QStringLiteral("a ")) << "only the blank the line break became is dropped";

    int start = -1, end = -1;
    EXPECT_EQ(Utils::trimmedWithPositions(QStringLiteral("  ab "), &start, &end), QStringLiteral("ab"));
    EXPECT_EQ(std::pair(start, end), std::pair(2, 4));
    EXPECT_EQ(Utils::trimmedWithPositions(QStringLiteral("   "), &start, &end), QString());
    EXPECT_EQ(std::pair(start, end), std::pair(3, 3));

    QString text = QStringLiteral("abcdef");
    Utils::truncateWithEllipsis(text, 3);
    EXPECT_EQ(text, QStringLiteral("abc..."));
    Utils::truncateWithEllipsis(text, 100);
    EXPECT_EQ(text, QStringLiteral("abc..."));

    const QString folder = QStringLiteral("/123456789");
    const QString longPath = folder + u'/' + QString(285, u'n') + QStringLiteral(".pdf");
    ASSERT_EQ(longPath.size(), 300);
    const QString cut = Utils::truncateFileName(longPath);
    EXPECT_EQ(cut, folder + u'/' + QString(233, u'n') + QStringLiteral(".pdf"));
    const QString noDot = folder + u'/' + QString(300, u'x');
    EXPECT_TRUE(Utils::truncateFileName(noDot).endsWith(u'.'));
    EXPECT_EQ(Utils::truncateFileName(QStringLiteral("/a/b.txt")), QStringLiteral("/a/b.txt"));

    QString rtl = QStringLiteral("a\u202Eb\u202E");
    Utils::removeRightToLeftOverride(rtl);
    EXPECT_EQ(rtl, QStringLiteral("ab"));
}

TEST(TextFormatting, MentionsAndFilePlaceholders)
{
    EXPECT_EQ(Utils::mentionIdFromText(u"@[id]"), QStringLiteral("id"));
    EXPECT_EQ(Utils::mentionIdFromText(u"@[]"), QString());
    EXPECT_EQ(Utils::mentionIdFromText(u"@[id"), QString());

    const Utils::MentionsMap names = {{QStringLiteral("a@x"), QStringLiteral("Ann")}, {QStringLiteral("e@x"), QString()}};
    EXPECT_EQ(Utils::replaceMentions(QStringLiteral("hi @[a@x] and @[b@x]!"), names), QStringLiteral("hi Ann and @[b@x]!"));
    EXPECT_EQ(Utils::replaceMentions(QStringLiteral("@[a@x] @[open"), names), QStringLiteral("Ann @[open"));
    EXPECT_EQ(Utils::replaceMentions(QStringLiteral("@[e@x]"), names), QStringLiteral("@[e@x]")) << "an empty result gives the text back";
    EXPECT_EQ(Utils::replaceMentions(QStringLiteral("@[a@x]"), {}), QStringLiteral("@[a@x]"));

    Ui::getUrlConfig().updateUrls(QJsonObject{{"files", "files.tessary.example"}});
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"fs_id_length": 5})"));
    const auto files = Utils::parseFilesPlaceholders(QStringLiteral("see [Photo: abcde] [Photo: abcd] [Nope: abcde] [PDF: a cde] [File: 12345]"), {});
    EXPECT_EQ(files, (Utils::FilesMap{
        {QStringLiteral("[Photo: abcde]"), QStringLiteral("https://files.tessary.example/abcde")},
        {QStringLiteral("[File: 12345]"), QStringLiteral("https://files.tessary.example/12345")},
    }));
    EXPECT_EQ(Utils::replaceFilesPlaceholders(QStringLiteral("x [Photo: abcde] [y] [Photo: abcde"), files),
              QStringLiteral("x https://files.tessary.example/abcde [y] [Photo: abcde"));
    EXPECT_EQ(Utils::replaceByMap(QStringLiteral("a-b-a"), {{QStringLiteral("a"), QStringLiteral("1")}, {QString(), QStringLiteral("z")}}), QStringLiteral("1-b-1"));
    Utils::KappelMirror::instance().clear();
    Ui::getUrlConfig().clear();
}
