#include "gui/controls/textinput/text_edit_formats.h"

#include "gui/styles/fonts.h"
#include "gui/styles/theme_colors.h"
#include "gui/utils/text_formatting.h"
#include "gui/utils/utils.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QtCore/QMimeData>

namespace Utils
{
    using core::data::format_type;

    bool isMentionHref(const QString& href)
    {
        return href.startsWith(u"@[") && href.endsWith(u']');
    }

    format_type paragraphType(const QTextBlockFormat& format)
    {
        if (format.boolProperty(FormatProperty::Quote))
            return format_type::quote;
        if (format.boolProperty(FormatProperty::CodeBlock))
            return format_type::pre;
        if (format.boolProperty(FormatProperty::UnorderedList))
            return format_type::unordered_list;
        if (format.boolProperty(FormatProperty::OrderedList))
            return format_type::ordered_list;
        return format_type::none;
    }

    format_type paragraphType(const QTextBlock& block)
    {
        return paragraphType(block.blockFormat());
    }

    bool isFirstInGroup(const QTextBlockFormat& format)
    {
        return format.boolProperty(FormatProperty::FirstInGroup);
    }

    bool isLastInGroup(const QTextBlockFormat& format)
    {
        return format.boolProperty(FormatProperty::LastInGroup);
    }

    bool isListType(format_type type)
    {
        return type == format_type::ordered_list || type == format_type::unordered_list;
    }

    void setParagraphMargins(QTextBlockFormat& format)
    {
        const auto type = paragraphType(format);
        const bool first = isFirstInGroup(format);
        const bool last = isLastInGroup(format);
        const int d = Utils::scaleValue(6);
        const int codeExtra = type == format_type::pre ? Utils::scaleValue(4) : 0;
        int left = 0;
        int right = 0;
        if (type == format_type::quote)
        {
            left = Utils::scaleValue(16);
        }
        else if (type == format_type::pre)
        {
            left = Utils::scaleValue(12);
            right = Utils::scaleValue(12);
        }
        else if (isListType(type))
        {
            left = Utils::scaleValue(32);
        }
        if (type == format_type::none)
        {
            format.setTopMargin(0);
            format.setBottomMargin(0);
        }
        else
        {
            format.setTopMargin(first ? d + codeExtra : 0);
            format.setBottomMargin(last ? d + codeExtra : 0);
        }
        format.setLeftMargin(left);
        format.setRightMargin(right);
    }

    void setFirstLastFlags(QTextBlockFormat& format, bool first, bool last, bool updateMargins)
    {
        format.setProperty(FormatProperty::FirstInGroup, first);
        format.setProperty(FormatProperty::LastInGroup, last);
        if (updateMargins)
            setParagraphMargins(format);
    }

    QTextBlockFormat makeParagraphFormat(format_type type, bool first, bool last)
    {
        QTextBlockFormat format;
        switch (type)
        {
            case format_type::quote: format.setProperty(FormatProperty::Quote, true); break;
            case format_type::pre: format.setProperty(FormatProperty::CodeBlock, true); break;
            case format_type::unordered_list: format.setProperty(FormatProperty::UnorderedList, true); break;
            case format_type::ordered_list: format.setProperty(FormatProperty::OrderedList, true); break;
            default: first = last = false; break;
        }
        setFirstLastFlags(format, first, last);
        return format;
    }

    CharFormatTypeResult charFormatType(const QTextCharFormat& format, format_type type)
    {
        switch (type)
        {
            case format_type::bold: return {format.boolProperty(FormatProperty::Bold), {}};
            case format_type::italic: return {format.fontItalic(), {}};
            case format_type::underline: return {format.boolProperty(FormatProperty::Underline), {}};
            case format_type::strikethrough: return {format.fontStrikeOut(), {}};
            case format_type::inline_code: return {format.boolProperty(FormatProperty::Monospace), {}};
            case format_type::link:
            {
                const auto href = format.anchorHref();
                if (!href.isEmpty() && !isMentionHref(href))
                    return {true, href.toStdString()};
                return {};
            }
            case format_type::mention:
            {
                const auto href = format.anchorHref();
                if (isMentionHref(href))
                    return {true, href.toStdString()};
                return {};
            }
            default: return {};
        }
    }

    void setCodeFont(QTextCharFormat& format, bool on)
    {
        const auto underline = format.underlineStyle();
        const QFont font = on ? Fonts::monospaceTextFont() : Fonts::defaultTextFont();
        format.setFontFamilies(QStringList{font.family()});
        format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
        format.setUnderlineStyle(underline);
    }

    void setCharFormatType(QTextCharFormat& format, format_type type, bool on, const QString& data)
    {
        switch (type)
        {
            case format_type::bold:
                format.setProperty(FormatProperty::Bold, on);
                format.setFontWeight(on ? 700 : 400);
                break;
            case format_type::italic:
                format.setFontItalic(on);
                break;
            case format_type::underline:
            {
                format.setProperty(FormatProperty::Underline, on);
                const auto href = format.anchorHref();
                format.setFontUnderline(on || (!href.isEmpty() && !isMentionHref(href)));
                break;
            }
            case format_type::strikethrough:
                format.setFontStrikeOut(on);
                break;
            case format_type::inline_code:
            {
                format.setProperty(FormatProperty::Monospace, on);
                const QFont font = on ? Fonts::monospaceTextFont() : Fonts::defaultTextFont();
                format.setFontFamilies(QStringList{font.family()});
                break;
            }
            case format_type::link:
            case format_type::mention:
                if (on && !data.isEmpty())
                {
                    format.setAnchor(true);
                    format.setAnchorHref(data);
                    format.setForeground(Styling::getColor(Styling::StyleVariable::TEXT_PRIMARY));
                    if (type == format_type::link)
                        format.setFontUnderline(true);
                }
                else
                {
                    format.setAnchor(false);
                    format.setAnchorHref(QString());
                    format.setForeground(Styling::getColor(Styling::StyleVariable::TEXT_SOLID));
                    format.setFontUnderline(format.boolProperty(FormatProperty::Underline));
                }
                break;
            default:
                break;
        }
    }

    void replaceFilesPlaceholders(Data::FString& text, const QMap<QString, QString>& files)
    {
        if (files.isEmpty() || text.isEmpty())
            return;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
        {
            if (it.key().isEmpty())
                continue;
            qsizetype pos = 0;
            while ((pos = text.indexOf(it.key(), pos)) >= 0)
            {
                text.replace(pos, it.key().size(), it.value());
                pos += it.value().size();
            }
        }
    }

    QByteArray serializeClipboardMap(const QMap<QString, QString>& map)
    {
        QByteArray result;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
        {
            if (!result.isEmpty())
                result += '\0';
            result += it.key().toUtf8();
            result += ": ";
            result += it.value().toUtf8();
        }
        return result;
    }

    QMimeData* makeClipboardData(const Data::FString& text, const QMap<QString, QString>& mentions, const QMap<QString, QString>& files)
    {
        auto data = new QMimeData;
        const Utils::MentionsMap mentionsMap(mentions.toStdMap());
        const Utils::FilesMap filesMap(files.toStdMap());
        data->setText(Utils::replaceFilesPlaceholders(Utils::replaceMentions(text.string(), mentionsMap), filesMap));
        data->setData(QStringLiteral("zibbo/rawText"), text.string().toUtf8());
        if (text.hasFormats())
        {
            rapidjson::Document doc(rapidjson::kObjectType);
            auto& a = doc.GetAllocator();
            doc.AddMember("format", core::tools::serialize_formatted_text(text.formats(), a), a);
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            doc.Accept(writer);
            data->setData(QStringLiteral("zibbo/textFormat"), QByteArray(buffer.GetString(), qsizetype(buffer.GetSize())));
        }
        if (!mentions.isEmpty())
            data->setData(QStringLiteral("zibbo/mentions"), serializeClipboardMap(mentions));
        if (!files.isEmpty())
            data->setData(QStringLiteral("zibbo/files"), serializeClipboardMap(files));
        return data;
    }
}
