#include "gui/utils/text_formatting.h"

using core::data::format_type;

namespace
{
    constexpr QChar rtlOverride(0x202E);
}

namespace Utils
{
    void removeRightToLeftOverride(QString& text)
    {
        text.remove(rtlOverride);
    }

    void removeRightToLeftOverride(Data::FString& text)
    {
        if (!text.contains(rtlOverride))
            return;
        for (qsizetype i = text.size() - 1; i >= 0; --i)
        {
            if (text.at(i) == rtlOverride)
                text.remove(i, 1);
        }
    }

    QString mentionIdFromText(QStringView text)
    {
        if (text.size() >= 3 && text.startsWith(u"@[") && text.endsWith(u']'))
            return text.mid(2, text.size() - 3).toString();
        return {};
    }

    QString replaceMentions(const QString& text, const MentionsMap& mentions)
    {
        if (mentions.isEmpty() || !text.contains(u"@["))
            return text;
        QString result;
        result.reserve(text.size());
        qsizetype position = 0;
        while (position < text.size())
        {
            const auto open = text.indexOf(u"@[", position);
            if (open < 0)
                break;
            const auto close = text.indexOf(u']', open + 2);
            if (close < 0)
                break;
            result += QStringView(text).mid(position, open - position);
            const QString id = text.mid(open + 2, close - open - 2);
            const auto it = mentions.constFind(id);
            if (it != mentions.cend())
                result += it.value();
            else
                result += QStringView(text).mid(open, close - open + 1);
            position = close + 1;
        }
        result += QStringView(text).mid(position);
        return result.isEmpty() ? text : result;
    }

    void transformMentions(Data::FString& text, const std::function<Data::FString(Data::FStringView)>& replace)
    {
        const Data::FString source = text;
        Data::FString result;
        qsizetype position = 0;
        for (const auto& r : source.formats())
        {
            if (r.type != format_type::mention || r.range.offset < position || qsizetype(r.range.offset) + r.range.length > source.size())
                continue;
            result += Data::FStringView(source, position, r.range.offset - position).toFString();
            result += replace(Data::FStringView(source, r.range.offset, r.range.length));
            position = qsizetype(r.range.offset) + r.range.length;
        }
        result += Data::FStringView(source, position).toFString();
        text = std::move(result);
    }

    void convertMentions(Data::FString& text, const MentionsMap& mentions)
    {
        if (mentions.isEmpty() || text.isEmpty())
            return;
        if (!text.hasFormats())
            text = Data::FString(replaceMentions(text.string(), mentions));
        transformMentions(text, [&mentions](Data::FStringView view)
        {
            const auto it = mentions.constFind(mentionIdFromText(view.string()));
            if (it == mentions.cend())
                return view.toFString();
            return view.replaceByString(it.value(), true);
        });
    }

    void convertMarkupToFormat(Data::FString& text, QStringView marker, format_type type)
    {
        const Data::FString source = text;
        const QString& s = source.string();
        const qsizetype m = marker.size();
        Data::FString result;
        qsizetype position = 0;
        bool found = false;
        while (true)
        {
            const auto open = s.indexOf(marker, position);
            if (open < 0)
                break;
            const auto close = s.indexOf(marker, open + m);
            if (close < 0)
                break;
            found = true;
            const Data::FStringView inner(source, open + m, close - open - m);
            const Data::FStringView span(source, open, close + m - open);
            if (!inner.isEmpty() && !span.containsFormat(format_type::inline_code) && !span.containsFormat(format_type::pre))
            {
                result += Data::FStringView(source, position, open - position).toFString();
                Data::FString formatted = inner.toFString();
                formatted.addFormat(type);
                result += formatted;
            }
            else
            {
                result += Data::FStringView(source, position, close + m - position).toFString();
            }
            position = close + m;
        }
        if (!found)
            return;
        result += Data::FStringView(source, position).toFString();
        text = std::move(result);
    }
}

namespace Data
{
    void FString::convertCodeMarkup(int mode)
    {
        if (isEmpty() || containsAnyFormatExceptFor(uint32_t(format_type::mention)))
            return;
        if (mode == 2 || mode == 3)
            Utils::convertMarkupToFormat(*this, u"```", format_type::pre);
        if (mode == 1 || mode == 3)
            Utils::convertMarkupToFormat(*this, u"`", format_type::inline_code);
    }
}
