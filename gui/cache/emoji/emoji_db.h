#pragma once

#include "gui/cache/emoji/emoji_code.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

namespace Emoji
{
    // One row of the emoji table.
    struct EmojiRecord
    {
        QString category;
        QString baseName;
        QString shortName;
        QString comment;
        int32_t pos = -1;
        EmojiCode baseCode;
        EmojiCode fullCode;
    };
    using EmojiRecordVec = QList<EmojiRecord>;

    // Builds the table from the resource ":/emoji/emoji_list"; a second run starts afresh.
    void buildTable();

    const EmojiRecord& findRecord(const EmojiCode& code);
    bool isValidRecord(const EmojiRecord& record);
    const EmojiRecord& invalidRecord();
    bool isKnownCode(const EmojiCode& code);
    // The categories that have picker records, in picker order.
    const QStringList& categories();
    const EmojiRecordVec& recordsOfCategory(const QString& category);
    const EmojiCode& codeByShortName(const QString& shortName);
    // The longest known emoji starting at the position (advanced past it), or an empty code.
    EmojiCode readEmojiAt(const QChar* text, qsizetype length, qsizetype& position);

    EmojiRecordVec loadEmojiList();
    EmojiCode codeFromHexList(const QVariantList& list);
}

Q_DECLARE_METATYPE(Emoji::EmojiRecord)
