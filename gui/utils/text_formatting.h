#pragma once
// Numbers, times and message texts as the GUI shows them.

#include "gui/data/fstring.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>
#include <map>

namespace Utils
{
    using MentionsMap = std::map<QString, QString>;
    using FilesMap = std::map<QString, QString>;

    QString formatFileSize(qint64 bytes);
    QString formatDayAndTime(qint64 secondsSinceEpoch);
    QDateTime defaultScheduleTime();
    // The same with "now" given.
    QDateTime defaultScheduleTime(const QDateTime& now);
    QString formatUnreadsCounter(int count);
    QString formatDurationMs(qint64 milliseconds);
    QString formatMembersCount(int count, bool isChannel);
    // The kind of a file by its type code: 8 Audio, 10 Word, 1 Excel, 7 Presentation, 11 APK,
    // 6 PDF, 4 Numbers, 5 Pages; anything else "File".
    QString getFileTypeName(int fileType);
    QString getDeliveryStateName(int state);
    QString getMessageIdDebugText(qint64 id);

    bool isLineBreak(QChar c);
    bool isTildeWrapped(QStringView text);
    bool isAllDigits(const QString& text);
    bool isEmail(const QString& text);
    bool startsWithCyrillic(const QString& text);
    bool startsWithNonLetter(const QString& text);

    void toSingleLine(QString& text);
    QString trimmedWithPositions(const QString& text, int* start = nullptr, int* end = nullptr);
    void removeRightToLeftOverride(QString& text);
    void truncateWithEllipsis(QString& text, int maxLength);
    QString truncateFileName(const QString& path);

    // The file placeholders' prefixes ("[Photo: ", ...), in their fixed order.
    const QStringList& filePlaceholderPrefixes();

    QString mentionIdFromText(QStringView text);
    QString replaceMentions(const QString& text, const MentionsMap& mentions);
    FilesMap parseFilesPlaceholders(const QString& text, const FilesMap& files);
    QString replaceFilesPlaceholders(const QString& text, const FilesMap& files);
    QString replaceByMap(const QString& text, const std::map<QString, QString>& map);

    // Formatted texts: every U+202E removed with the format ranges kept in step; mentions walked
    // and replaced; code markup turned into formats.
    void removeRightToLeftOverride(Data::FString& text);
    void transformMentions(Data::FString& text, const std::function<Data::FString(Data::FStringView)>& replace);
    // Mentions of known ids become their display names, still formatted as mentions.
    void convertMentions(Data::FString& text, const MentionsMap& mentions);
    // Text between pairs of the marker gets the format; the markers are dropped.
    void convertMarkupToFormat(Data::FString& text, QStringView marker, core::data::format_type type);
}
