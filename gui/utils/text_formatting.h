#pragma once

#include "gui/data/fstring.h"

#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>

// Conversions of a message text's machine forms: right-to-left overrides, mentions, code markup.
namespace Utils
{
    using MentionsMap = QMap<QString, QString>;

    void removeRightToLeftOverride(QString& text);
    // Removes every U+202E; the format ranges shrink or move to match.
    void removeRightToLeftOverride(Data::FString& text);

    // The id of a whole mention ("@[" id "]"), else an empty text.
    QString mentionIdFromText(QStringView text);
    // Every "@[" id "]" whose id is in the map becomes the display name.
    QString replaceMentions(const QString& text, const MentionsMap& mentions);
    // Walks the mention ranges, replacing each by what the callback gives.
    void transformMentions(Data::FString& text, const std::function<Data::FString(Data::FStringView)>& replace);
    // Mentions of known ids become their display names, still formatted as mentions.
    void convertMentions(Data::FString& text, const MentionsMap& mentions);

    // Text between pairs of the marker gets the format; the markers are dropped.
    void convertMarkupToFormat(Data::FString& text, QStringView marker, core::data::format_type type);
}
