#pragma once
// How the rich text edit keeps formats in Qt text formats, and the clipboard data it writes.
// User property n is QTextFormat::UserProperty + n.

#include "gui/data/fstring.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtGui/QTextBlock>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCharFormat>

#include <optional>
#include <string>

class QMimeData;

namespace Utils
{
    namespace FormatProperty
    {
        constexpr int Bold = QTextFormat::UserProperty + 1;
        constexpr int Underline = QTextFormat::UserProperty + 2;
        constexpr int Monospace = QTextFormat::UserProperty + 3;
        constexpr int FirstInGroup = QTextFormat::UserProperty + 0x11;
        constexpr int LastInGroup = QTextFormat::UserProperty + 0x12;
        constexpr int Quote = QTextFormat::UserProperty + 0x20;
        constexpr int CodeBlock = QTextFormat::UserProperty + 0x21;
        constexpr int UnorderedList = QTextFormat::UserProperty + 0x22;
        constexpr int OrderedList = QTextFormat::UserProperty + 0x23;
    }

    // "@[" ... "]".
    bool isMentionHref(const QString& href);

    // The paragraph type: the first of quote, code block, unordered list, ordered list set, else none.
    core::data::format_type paragraphType(const QTextBlockFormat& format);
    core::data::format_type paragraphType(const QTextBlock& block);
    bool isFirstInGroup(const QTextBlockFormat& format);
    bool isLastInGroup(const QTextBlockFormat& format);
    void setFirstLastFlags(QTextBlockFormat& format, bool first, bool last, bool updateMargins = true);
    QTextBlockFormat makeParagraphFormat(core::data::format_type type, bool first, bool last);
    // Margins of a paragraph of the type with the group flags, read from the flags in the format.
    void setParagraphMargins(QTextBlockFormat& format);
    bool isListType(core::data::format_type type);

    struct CharFormatTypeResult
    {
        bool present = false;
        std::optional<std::string> data; // the URL of a link, the href of a mention
    };
    CharFormatTypeResult charFormatType(const QTextCharFormat& format, core::data::format_type type);
    // Bold, italic, underline, strike-through, monospace, link and mention; other types are ignored.
    // data is the URL of a link or the "@[" id "]" of a mention.
    void setCharFormatType(QTextCharFormat& format, core::data::format_type type, bool on, const QString& data = {});
    void setCodeFont(QTextCharFormat& format, bool on);

    // The file placeholders of the text replaced by their values; the ranges follow.
    void replaceFilesPlaceholders(Data::FString& text, const QMap<QString, QString>& files);

    // The edit's clipboard data: plain text with mentions and files resolved, the raw text, its
    // ranges and the two maps.
    QMimeData* makeClipboardData(const Data::FString& text, const QMap<QString, QString>& mentions, const QMap<QString, QString>& files);
    QByteArray serializeClipboardMap(const QMap<QString, QString>& map);
}
