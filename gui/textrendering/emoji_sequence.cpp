#include "gui/textrendering/emoji_sequence.h"

#include <QtCore/QString>

namespace Ui::TextRendering::EmojiByProperties
{
    namespace
    {
        constexpr char32_t zwj = 0x200D;
        constexpr char32_t vs16 = 0xFE0F;
        constexpr char32_t keycap = 0x20E3;

        bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
        bool isSkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
        bool isTagChar(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }

        // Code points shown as emoji by default (pictographic blocks of the emoji charts).
        bool isPictographic(char32_t c)
        {
            return (c >= 0x1F000 && c <= 0x1FAFF && !isRegionalIndicator(c) && !isSkinTone(c))
                || (c >= 0x2600 && c <= 0x27BF)
                || (c >= 0x2B05 && c <= 0x2B07) || c == 0x2B1B || c == 0x2B1C || c == 0x2B50 || c == 0x2B55
                || (c >= 0x2194 && c <= 0x21AA) || (c >= 0x231A && c <= 0x23FF)
                || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139
                || c == 0x24C2 || (c >= 0x25AA && c <= 0x25FE) || c == 0x2934 || c == 0x2935
                || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
        }

        // Code points that are emoji only when a presentation selector or keycap follows.
        bool isKeycapBase(char32_t c) { return (c >= u'0' && c <= u'9') || c == u'#' || c == u'*'; }

        char32_t codePointAt(QStringView text, qsizetype i, int& len)
        {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            {
                len = 2;
                return QChar::surrogateToUcs4(c, text.at(i + 1));
            }
            len = 1;
            return c.unicode();
        }
    }

    bool parseEmojiAt(QStringView text, qsizetype& position, EmojiCode& code)
    {
        if (position < 0 || position >= text.size())
            return false;

        EmojiCode result{};
        int count = 0;
        auto push = [&result, &count](char32_t c) {
            if (count < int(result.size()))
                result[count++] = c;
        };

        qsizetype i = position;
        int len = 0;
        const char32_t first = codePointAt(text, i, len);
        auto peek = [&text](qsizetype at, int& l) -> char32_t { return at < text.size() ? codePointAt(text, at, l) : 0; };

        if (isRegionalIndicator(first))
        {
            int l2 = 0;
            const char32_t second = peek(i + len, l2);
            if (!isRegionalIndicator(second))
                return false;
            push(first);
            push(second);
            i += len + l2;
        }
        else if (isKeycapBase(first))
        {
            qsizetype j = i + len;
            int l = 0;
            char32_t next = peek(j, l);
            if (next == vs16)
            {
                j += l;
                next = peek(j, l);
            }
            if (next != keycap)
                return false;
            push(first);
            push(vs16);
            push(keycap);
            i = j + l;
        }
        else if (isPictographic(first))
        {
            push(first);
            i += len;
            // Modifiers, presentation selector, tag sequences and joined components.
            while (i < text.size())
            {
                int l = 0;
                const char32_t next = codePointAt(text, i, l);
                if (next == vs16 || isSkinTone(next) || isTagChar(next))
                {
                    push(next);
                    i += l;
                    continue;
                }
                if (next == zwj)
                {
                    int l2 = 0;
                    const char32_t joined = peek(i + l, l2);
                    if (!isPictographic(joined))
                        break;
                    push(next);
                    push(joined);
                    i += l + l2;
                    continue;
                }
                break;
            }
        }
        else
        {
            return false;
        }

        position = i;
        code = result;
        return true;
    }

    QString codeToString(const EmojiCode& code)
    {
        QString s;
        for (char32_t c : code)
        {
            if (c == 0)
                break;
            s += QString::fromUcs4(&c, 1);
        }
        return s;
    }
}
