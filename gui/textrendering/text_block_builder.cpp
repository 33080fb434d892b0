#include "gui/textrendering/text_block_builder.h"

#include "gui/textrendering/emoji_sequence.h"
#include "gui/utils/link_helpers.h"
#include "gui/utils/url_parser.h"
#include "gui/utils/utils.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

using core::data::format_type;

namespace Ui::TextRendering
{
    namespace
    {
        struct ParagraphRange
        {
            int type = 0;
            int start = 0;
            int length = 0;
            int startIndex = 1;
        };

        struct LinkRange
        {
            int start = 0;
            int length = 0;
        };

        bool isInlineType(format_type t)
        {
            switch (t)
            {
                case format_type::bold:
                case format_type::italic:
                case format_type::underline:
                case format_type::strikethrough:
                case format_type::inline_code:
                case format_type::link:
                case format_type::mention:
                    return true;
                default:
                    return false;
            }
        }

        // URL ranges of a line, one search per white-space separated token.
        std::vector<LinkRange> findUrls(QStringView t)
        {
            std::vector<LinkRange> result;
            Utils::UrlParser parser;
            qsizetype i = 0;
            while (i < t.size())
            {
                while (i < t.size() && t.at(i).isSpace())
                    ++i;
                qsizetype j = i;
                while (j < t.size() && !t.at(j).isSpace())
                    ++j;
                if (j > i)
                {
                    const auto token = t.mid(i, j - i);
                    parser.process(token);
                    if (parser.hasUrl())
                    {
                        const auto at = token.indexOf(parser.getRawUrl());
                        if (at >= 0)
                            result.push_back({int(i + at), int(parser.getRawUrl().size())});
                    }
                }
                i = j;
            }
            return result;
        }

        std::vector<LinkRange> detectLinks(const Data::FStringView& view, WordType defaultType)
        {
            std::vector<LinkRange> result;
            for (const auto& r : view.formats())
            {
                if (r.type == format_type::link)
                    result.push_back({r.range.offset, r.range.length});
            }
            if (defaultType != MENTION)
            {
                const QStringView t = view.string();
                for (const auto& r : findUrls(t))
                {
                    const bool insideMention = r.start >= 2 && r.start + r.length < t.size()
                        && t.mid(r.start - 2, 2) == u"@[" && t.at(r.start + r.length) == u']';
                    if (!insideMention)
                        result.push_back(r);
                }
            }
            std::sort(result.begin(), result.end(), [](const LinkRange& a, const LinkRange& b) { return a.start < b.start; });
            return result;
        }

        bool isPunctuationSplit(QStringView t, qsizetype i, qsizetype p)
        {
            const QChar c = t.at(i);
            if (!c.isPunct())
                return false;
            if ((c == u'#' || c == u'@' || c == u'/') && (i == 0 || !t.at(i - 1).isPunct()))
                return false;
            if (p < i)
            {
                const QChar first = t.at(p);
                if ((first.isLetter() || first == u'#') && (c == u'_' || c == u'-'))
                    return false;
                if (first == u'/' && (c == u'_' || c == u'-' || c == u':'))
                    return false;
                if (first == u'@' && c != u',')
                    return false;
            }
            return true;
        }

        class WordsBuilder
        {
        public:
            WordsBuilder(int parseMode, const Data::FStringView& view, LinksVisibility lv, QList<TextWord>& words, WordType defaultType)
                : parseMode_(parseMode), view_(view), lv_(lv), words_(words), defaultType_(defaultType)
            {
            }

            void addChar(qsizetype at)
            {
                words_.append(TextWord(view_.mid(at, 1), WITHOUT_SPACE_AFTER, defaultType_, lv_, 1));
            }

            void addEmoji(const EmojiCode& code, qsizetype start, qsizetype end)
            {
                words_.append(TextWord(view_.mid(start, end - start), code, WITHOUT_SPACE_AFTER, 0));
            }

            void addText(qsizetype p, qsizetype i)
            {
                const auto view = view_.mid(p, i - p);
                LinksVisibility lv = lv_;
                if (view.isWhollyFormatted(unsigned(format_type::pre)) && view.containsFormat(format_type::pre))
                    lv = DONT_SHOW_LINKS;
                TextWord word(view, WITHOUT_SPACE_AFTER, defaultType_, lv, 1);
                if (!view.isEmpty() && splitNick(word, view))
                    return;
                if (!view.isEmpty() && splitHashtag(word, view))
                    return;
                if (word.getType() == LINK)
                {
                    auto pieces = splitLinkText(word);
                    if (!pieces.isEmpty())
                    {
                        words_.append(pieces);
                        return;
                    }
                }
                if (word.getType() == COMMAND)
                    splitCommand(word);
                else
                    words_.append(std::move(word));
            }

            bool splitNick(const TextWord& word, const Data::FStringView& view)
            {
                const QStringView s = view.string();
                qsizetype at = -1;
                for (qsizetype k = 0; k < s.size(); ++k)
                {
                    if (s.at(k) == u'@' && (k == 0 || s.at(k - 1).isSpace()))
                    {
                        at = k;
                        break;
                    }
                }
                if (at < 0)
                    return false;
                auto nick = view.mid(at);
                while (!nick.isEmpty() && !Utils::isNickname(nick.toString()))
                    nick.chop(1);
                if (nick.isEmpty())
                    return false;
                const auto rest = view.mid(at + nick.size());
                if (rest.string().startsWith(u'@'))
                    return false;
                const auto lv = word.getLinksVisibility();
                if (at > 0)
                    words_.append(TextWord(view.left(at), WITHOUT_SPACE_AFTER, TEXT, lv, 1));
                words_.append(TextWord(nick, rest.isEmpty() ? word.getSpace() : WITHOUT_SPACE_AFTER, lv == SHOW_LINKS ? LINK : TEXT, lv, 1));
                if (!rest.isEmpty())
                {
                    TextWord restWord(rest, word.getSpace(), TEXT, lv, 1);
                    if (!splitNick(restWord, rest))
                        words_.append(std::move(restWord));
                }
                return true;
            }

            bool splitHashtag(const TextWord& word, const Data::FStringView& view)
            {
                const QStringView s = view.string();
                if (s.size() < 2 || s.front() != u'#' || !(s.at(1).isLetterOrNumber() || s.at(1) == u'_'))
                    return false;
                auto tag = view;
                const auto mode = parseMode_ == 1 ? Utils::HashtagMode::DigitsAllowed : Utils::HashtagMode::LetterRequired;
                while (!tag.isEmpty() && !Utils::isHashtag(tag.toString(), mode))
                    tag.chop(1);
                if (tag.isEmpty())
                    return false;
                const auto rest = view.mid(tag.size());
                const bool plain = (word.getFormatFlags() & unsigned(format_type::pre)) != 0;
                const auto lv = word.getLinksVisibility();
                TextWord tagWord(tag, rest.isEmpty() ? word.getSpace() : WITHOUT_SPACE_AFTER, plain ? TEXT : HASHTAG, lv, 1);
                if (!plain)
                    tagWord.setLinkTargetRaw(tag.toString().trimmed());
                words_.append(std::move(tagWord));
                if (!rest.isEmpty())
                    words_.append(TextWord(rest, word.getSpace(), TEXT, lv, 1));
                return true;
            }

            void splitCommand(const TextWord& word)
            {
                const auto v = word.getVisibleView();
                const QString cmd = word.getLinkTarget();
                if (v.size() == cmd.size())
                {
                    words_.append(word);
                    return;
                }
                if (v.size() < cmd.size())
                    qCritical("full word size %d less than command size %lld", int(v.size()), qlonglong(cmd.size()));
                const auto lv = word.getLinksVisibility();
                const qsizetype n = std::min(v.size(), cmd.size());
                words_.append(TextWord(v.left(n), WITHOUT_SPACE_AFTER, COMMAND, lv, 1));
                words_.append(TextWord(v.mid(n), word.getSpace(), TEXT, lv, 1));
            }

        private:
            int parseMode_;
            const Data::FStringView& view_;
            LinksVisibility lv_;
            QList<TextWord>& words_;
            WordType defaultType_;
        };
    }

    core::data::format_type paragraphKindToFormat(ParagraphType kind)
    {
        switch (kind)
        {
            case QUOTE: return format_type::quote;
            case PRE: return format_type::pre;
            case ORDERED_LIST: return format_type::ordered_list;
            case UNORDERED_LIST: return format_type::unordered_list;
            default: return format_type::none;
        }
    }

    ParagraphType formatToParagraphKind(core::data::format_type type)
    {
        switch (type)
        {
            case format_type::quote: return QUOTE;
            case format_type::pre: return PRE;
            case format_type::ordered_list: return ORDERED_LIST;
            case format_type::unordered_list: return UNORDERED_LIST;
            default: return PARAGRAPH_NONE;
        }
    }

    QList<TextWord> splitLinkText(const TextWord& word)
    {
        const QString text = word.getText(0);
        const QString& url = word.getLink();
        if (url.isEmpty())
            return {};
        const auto at = text.indexOf(url);
        if (at < 0)
            return {};
        const auto view = word.getView();
        const auto lv = word.getLinksVisibility();
        QList<TextWord> result;
        if (at > 0)
            result.append(TextWord(view.left(at), WITHOUT_SPACE_AFTER, TEXT, lv, 1));
        const auto afterStart = at + url.size();
        const bool nothingAfter = afterStart >= view.size();
        TextWord link(view.mid(at, url.size()), nothingAfter ? word.getSpace() : WITHOUT_SPACE_AFTER, LINK, lv, 1);
        link.setLinkRaw(url);
        result.append(std::move(link));
        if (!nothingAfter)
            result.append(TextWord(view.mid(afterStart), word.getSpace(), TEXT, lv, 1));
        return result;
    }

    void parseWords(int parseMode, Data::FStringView view, LinksVisibility linksVisibility, QList<TextWord>& words, WordType defaultType)
    {
        const QString t = view.toString();
        words.reserve(words.size() + t.count(u' '));
        const auto links = linksVisibility == SHOW_LINKS ? detectLinks(view, defaultType) : std::vector<LinkRange>();
        WordsBuilder b(parseMode, view, linksVisibility, words, defaultType);

        size_t nextLink = 0;
        qsizetype p = 0;
        qsizetype i = 0;
        auto flush = [&]() {
            if (p < i)
                b.addText(p, i);
        };
        while (i < t.size())
        {
            while (nextLink < links.size() && links[nextLink].start < i)
                ++nextLink;
            if (nextLink < links.size() && links[nextLink].start == i)
            {
                flush();
                const qsizetype end = std::min<qsizetype>(t.size(), i + links[nextLink].length);
                const bool spaceAfter = end < t.size() && t.at(end).isSpace();
                qsizetype emojiEnd = i;
                EmojiCode code;
                if (EmojiByProperties::parseEmojiAt(t, emojiEnd, code) && emojiEnd == end)
                    b.addEmoji(code, i, end);
                else
                    words.append(TextWord(view.mid(i, end - i), WITHOUT_SPACE_AFTER, LINK, linksVisibility, 0));
                if (spaceAfter)
                    b.addChar(end);
                p = i = end + (spaceAfter ? 1 : 0);
                ++nextLink;
                continue;
            }

            const QChar c = t.at(i);
            if (c == QChar(0x2800) || (c.isSpace() && c != QChar(0x00A0)))
            {
                flush();
                b.addChar(i);
                p = i = i + 1;
                continue;
            }
            const bool pendingIsMention = p < i && QStringView(t).mid(p).startsWith(u"@[");
            if ((QStringView(t).mid(i).startsWith(u"@[") && !pendingIsMention) || c == u'#')
            {
                flush();
                p = i;
                i = i + 1;
                continue;
            }
            qsizetype end = i;
            EmojiCode code;
            if (EmojiByProperties::parseEmojiAt(t, end, code))
            {
                flush();
                b.addEmoji(code, i, end);
                if (end < t.size() && t.at(end).isSpace())
                {
                    b.addChar(end);
                    p = i = end + 1;
                }
                else
                {
                    p = i = end;
                }
                continue;
            }
            if (isPunctuationSplit(t, i, p))
            {
                flush();
                b.addChar(i);
                p = i = i + 1;
                continue;
            }
            ++i;
        }
        flush();
    }

    BlocksList parseForBlocks(Data::FStringView view, int parseMode, const Data::MentionMap* mentions, LinksVisibility linksVisibility)
    {
        BlocksList blocks;
        if (view.isEmpty())
            return blocks;
        auto rest = view;
        bool first = true;
        while (!rest.isEmpty())
        {
            const auto lf = rest.indexOf(u'\n');
            if (lf < 0)
                break;
            if (lf > 0)
                blocks.push_back(std::make_unique<TextDrawingBlock>(rest.left(lf), parseMode, linksVisibility));
            else if (!first)
                blocks.push_back(std::make_unique<NewLineBlock>(rest.mid(0, 1)));
            rest = rest.mid(lf + 1);
            first = false;
        }
        if (!rest.isEmpty())
            blocks.push_back(std::make_unique<TextDrawingBlock>(rest, parseMode, linksVisibility));
        if (mentions && !mentions->isEmpty())
        {
            for (auto& b : blocks)
                b->applyMentionsForView(*mentions);
        }
        return blocks;
    }

    BlocksList parseForParagraphs(const Data::FString& text, int parseMode, const Data::MentionMap* mentions, LinksVisibility linksVisibility)
    {
        BlocksList result;
        if (text.isEmpty())
            return result;

        std::vector<ParagraphRange> ranges;
        for (const auto& r : text.formats())
        {
            if (r.type == format_type::none || isInlineType(r.type))
                continue;
            ranges.push_back({int(r.type), r.range.offset, r.range.length, r.range.start_index});
        }
        std::sort(ranges.begin(), ranges.end(), [](const ParagraphRange& a, const ParagraphRange& b) { return a.start < b.start; });
        std::vector<ParagraphRange> all;
        int pos = 0;
        for (const auto& r : ranges)
        {
            if (r.start > pos)
                all.push_back({0, pos, r.start - pos, 1});
            all.push_back(r);
            pos = std::max(pos, r.start + r.length);
        }
        if (pos < text.size())
            all.push_back({0, pos, int(text.size()) - pos, 1});

        ParagraphType previousKind = PARAGRAPH_NONE;
        for (size_t n = 0; n < all.size(); ++n)
        {
            const auto& r = all[n];
            const auto kind = formatToParagraphKind(format_type(r.type));
            const bool isFirst = n == 0;
            const bool needsTopSpace = (!isFirst && kind != PARAGRAPH_NONE) || (previousKind != PARAGRAPH_NONE && kind == PARAGRAPH_NONE)
                || (isFirst && (kind == QUOTE || kind == PRE));
            const Data::FStringView view(text, r.start, r.length);
            if (kind == PARAGRAPH_NONE)
            {
                auto blocks = parseForBlocks(view, parseMode, mentions, linksVisibility);
                if (needsTopSpace && !blocks.empty() && blocks.front()->getType() == TYPE_TEXT)
                    blocks.front()->setMargins(QMargins(0, Utils::scaleValue(6), 0, 0));
                for (auto& b : blocks)
                    result.push_back(std::move(b));
            }
            else if (kind == PRE)
            {
                auto blocks = parseForBlocks(view, parseMode, mentions, DONT_SHOW_LINKS);
                result.push_back(std::make_unique<TextDrawingParagraph>(std::move(blocks), kind, needsTopSpace, 1));
            }
            else
            {
                auto blocks = parseForBlocks(view, parseMode, mentions, linksVisibility);
                result.push_back(std::make_unique<TextDrawingParagraph>(std::move(blocks), kind, needsTopSpace, r.startIndex));
            }
            previousKind = kind;
        }
        return result;
    }

    void updateWordsView(BlocksList& blocks, const Data::FString& text, int offset)
    {
        const auto transform = [&text, offset](const Data::FStringView& v) {
            if (v.isEmpty())
                return v;
            return Data::FStringView(text, offset + v.range().offset, v.size());
        };
        for (auto& b : blocks)
            b->updateWordsView(transform);
    }
}
