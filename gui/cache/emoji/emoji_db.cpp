#include "gui/cache/emoji/emoji_db.h"

#include "gui/cache/emoji/emoji_images.h"
#include "gui/gui_settings.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>

#include <algorithm>
#include <array>

namespace
{
    using Emoji::EmojiCode;
    using Emoji::EmojiRecord;

    const QStringList categoryOrder = {
        QStringLiteral("people"), QStringLiteral("nature"), QStringLiteral("food"), QStringLiteral("activity"),
        QStringLiteral("travel"), QStringLiteral("objects"), QStringLiteral("symbols"), QStringLiteral("flags"),
        QStringLiteral("modifier"), QStringLiteral("regional"),
    };

    // Short names are compared without case.
    struct NoCaseLess
    {
        bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
    };

    struct Table
    {
        Emoji::EmojiRecordVec records;
        QHash<EmojiCode, qsizetype> byFullCode;
        QHash<EmojiCode, qsizetype> byBaseCode;
        QMap<QString, Emoji::EmojiRecordVec> byCategory;
        std::map<QString, EmojiCode, NoCaseLess> byShortName;
        QStringList shownCategories;
    };

    Table& table()
    {
        static Table t;
        return t;
    }

    EmojiCode fromHex(std::initializer_list<char32_t> points)
    {
        EmojiCode code;
        for (const char32_t c : points)
            code = code.withCodePoint(c);
        return code;
    }

    // Sequences that are recognised in text but get no picker cell.
    const QList<EmojiCode>& pickerExcluded()
    {
        static const QList<EmojiCode> list = {
            fromHex({0x1F3F3, 0xFE0F, 0x200D, 0x1F308}), fromHex({0x1FAC3}), fromHex({0x1FAC4}), fromHex({0x1F46D}),
            fromHex({0x1F46C}), fromHex({0x1F491}), fromHex({0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F469}),
            fromHex({0x1F468, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F468}), fromHex({0x1F48F}),
            fromHex({0x1F469, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F48B, 0x200D, 0x1F469}),
            fromHex({0x1F468, 0x200D, 0x2764, 0xFE0F, 0x200D, 0x1F48B, 0x200D, 0x1F468}), fromHex({0x1F46A}),
            fromHex({0x1F469, 0x200D, 0x1F469, 0x200D, 0x1F466}), fromHex({0x1F469, 0x200D, 0x1F469, 0x200D, 0x1F467}),
            fromHex({0x1F469, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466}),
            fromHex({0x1F469, 0x200D, 0x1F469, 0x200D, 0x1F466, 0x200D, 0x1F466}),
            fromHex({0x1F469, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F467}),
            fromHex({0x1F468, 0x200D, 0x1F468, 0x200D, 0x1F466}), fromHex({0x1F468, 0x200D, 0x1F468, 0x200D, 0x1F467}),
            fromHex({0x1F468, 0x200D, 0x1F468, 0x200D, 0x1F467, 0x200D, 0x1F466}),
            fromHex({0x1F468, 0x200D, 0x1F468, 0x200D, 0x1F466, 0x200D, 0x1F466}),
            fromHex({0x1F468, 0x200D, 0x1F468, 0x200D, 0x1F467, 0x200D, 0x1F467}),
            fromHex({0x1F470, 0x200D, 0x2642, 0xFE0F}), fromHex({0x1F3F3, 0xFE0F, 0x200D, 0x26A7, 0xFE0F}),
            fromHex({0x26A7, 0xFE0F}),
        };
        return list;
    }

    // A lone digit, '#' or '*' is plain text, although its keycap forms are emoji.
    bool isKeycapBase(const EmojiCode& code)
    {
        if (code.size() != 1)
            return false;
        const char32_t c = code.at(0);
        return (c >= U'0' && c <= U'9') || c == U'#' || c == U'*';
    }

    bool hasSkinTone(const EmojiCode& code)
    {
        for (int i = 0; i < code.size(); ++i)
            if (code.at(i) >= 0x1F3FB && code.at(i) <= 0x1F3FF)
                return true;
        return false;
    }

    bool shownInPicker(const EmojiRecord& r, const QHash<EmojiCode, qsizetype>& byBaseCode)
    {
        const EmojiCode& base = r.baseCode;
        if (isKeycapBase(base) || hasSkinTone(base))
            return false;
        if (base.size() < EmojiCode::maxSize
            && (byBaseCode.contains(base.withCodePoint(0x2640)) || byBaseCode.contains(base.withCodePoint(0x2642)) || base.contains(0x1F9D1)))
            return false;
        if (base.size() <= 1 && base.at(0) >= 0x1F9B0 && base.at(0) <= 0x1F9B3)
            return false;
        if (pickerExcluded().contains(r.fullCode))
            return false;
        if (r.category.isEmpty())
            return false;
        return Emoji::hasOwnImage(r.baseName, r.fullCode);
    }

    QHash<EmojiCode, qsizetype> indexBy(const Emoji::EmojiRecordVec& records, EmojiCode EmojiRecord::*field)
    {
        QHash<EmojiCode, qsizetype> index;
        for (qsizetype i = 0; i < records.size(); ++i)
        {
            const EmojiRecord& r = records.at(i);
            if (isKeycapBase(r.baseCode))
                continue;
            if (!index.contains(r.*field))
                index.insert(r.*field, i);
        }
        return index;
    }
}

namespace Emoji
{
    EmojiCode codeFromHexList(const QVariantList& list)
    {
        EmojiCode code;
        for (const auto& item : list)
        {
            if (code.size() == EmojiCode::maxSize)
                break;
            bool ok = false;
            const uint value = item.toString().toUInt(&ok, 16);
            if (ok && value != 0 && value <= 0x10FFFF)
                code = code.withCodePoint(char32_t(value));
        }
        return code;
    }

    EmojiRecordVec loadEmojiList()
    {
        EmojiRecordVec result;
        QFile file(QStringLiteral(":/emoji/emoji_list"));
        if (!file.open(QIODevice::ReadOnly))
        {
            qWarning("failed to open '%s' for reading: %s", qUtf8Printable(file.fileName()), qUtf8Printable(file.errorString()));
            return result;
        }
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QVariantList list = document.array().toVariantList();
        const bool russian = Ui::get_gui_settings()->getValue<QString>("language", QString()) == u"ru";
        result.reserve(list.size());
        for (const auto& element : list)
        {
            const QVariantMap map = element.toMap();
            EmojiRecord r;
            r.baseCode = codeFromHexList(map.value(QStringLiteral("emoji_code_base")).toList());
            const QVariantList full = map.value(QStringLiteral("emoji_code_full")).toList();
            r.fullCode = full.isEmpty() ? r.baseCode : codeFromHexList(full);
            r.comment = map.value(russian ? QStringLiteral("comment_ru") : QStringLiteral("comment")).toString();
            r.pos = map.value(QStringLiteral("pos")).toInt();
            r.shortName = map.value(QStringLiteral("short_name")).toString();
            r.baseName = map.value(QStringLiteral("base")).toString();
            r.category = map.value(QStringLiteral("category")).toString();
            result.push_back(r);
        }
        return result;
    }

    void buildTable()
    {
        Table fresh;
        fresh.records = loadEmojiList();
        fresh.byFullCode = indexBy(fresh.records, &EmojiRecord::fullCode);
        fresh.byBaseCode = indexBy(fresh.records, &EmojiRecord::baseCode);
        for (const auto& r : std::as_const(fresh.records))
        {
            if (!shownInPicker(r, fresh.byBaseCode))
                continue;
            fresh.byCategory[r.category].push_back(r);
            if (!r.shortName.isEmpty())
                fresh.byShortName.insert_or_assign(r.shortName, r.fullCode);
        }
        for (const auto& name : categoryOrder)
            if (!fresh.byCategory.value(name).isEmpty())
                fresh.shownCategories.push_back(name);
        table() = std::move(fresh);
    }

    const EmojiRecord& invalidRecord()
    {
        static const EmojiRecord invalid;
        return invalid;
    }

    bool isValidRecord(const EmojiRecord& record)
    {
        return record.pos >= 0;
    }

    const EmojiRecord& findRecord(const EmojiCode& code)
    {
        const Table& t = table();
        if (const auto it = t.byFullCode.constFind(code); it != t.byFullCode.cend())
            return t.records.at(*it);
        if (const auto it = t.byBaseCode.constFind(code); it != t.byBaseCode.cend())
            return t.records.at(*it);
        return invalidRecord();
    }

    bool isKnownCode(const EmojiCode& code)
    {
        const Table& t = table();
        return t.byFullCode.contains(code) || t.byBaseCode.contains(code);
    }

    const QStringList& categories()
    {
        return table().shownCategories;
    }

    const EmojiRecordVec& recordsOfCategory(const QString& category)
    {
        static const EmojiRecordVec empty;
        const Table& t = table();
        const auto it = t.byCategory.constFind(category);
        return it == t.byCategory.cend() ? empty : *it;
    }

    const EmojiCode& codeByShortName(const QString& shortName)
    {
        static const EmojiCode empty;
        const Table& t = table();
        const auto it = t.byShortName.find(shortName);
        return it == t.byShortName.end() ? empty : it->second;
    }

    EmojiCode readEmojiAt(const QChar* text, qsizetype length, qsizetype& position)
    {
        if (position < 0 || !text)
            return {};
        const qsizetype start = position;
        std::array<qsizetype, EmojiCode::maxSize> begins{};
        EmojiCode candidate;
        int n = 0;
        while (n < EmojiCode::maxSize && position < length)
        {
            const qsizetype begin = position;
            char32_t codePoint = text[position].unicode();
            if (text[position].isHighSurrogate() && position + 1 < length && text[position + 1].isLowSurrogate())
            {
                codePoint = QChar::surrogateToUcs4(text[position], text[position + 1]);
                position += 2;
            }
            else
            {
                ++position;
            }
            if (codePoint == 0)
            {
                position = begin;
                break;
            }
            begins[size_t(n)] = begin;
            candidate = candidate.withCodePoint(codePoint);
            ++n;
        }
        // Shorten the candidate from its end until the table knows it.
        while (n > 0)
        {
            if (isKnownCode(candidate))
                return candidate;
            --n;
            position = begins[size_t(n)];
            EmojiCode shorter;
            for (int i = 0; i < n; ++i)
                shorter = shorter.withCodePoint(candidate.at(i));
            candidate = shorter;
        }
        position = start;
        return {};
    }
}
