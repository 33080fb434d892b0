#include "gui/textrendering/text_drawing_block.h"

#include "gui/textrendering/paragraph_decorations.h"
#include "gui/textrendering/text_block_builder.h"
#include "gui/textrendering/text_metrics.h"
#include "gui/textrendering/word_painter.h"
#include "gui/utils/utils.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <cmath>

namespace Ui::TextRendering
{
    namespace
    {
        const QList<TextWord>& emptyWords()
        {
            static const QList<TextWord> empty;
            return empty;
        }

        QList<TextWord>& mutableEmptyWords()
        {
            static QList<TextWord> empty;
            empty.clear();
            return empty;
        }

        bool isMentionUrl(const QString& url)
        {
            return url.startsWith(u"@[") && url.endsWith(u']');
        }

        QMargins paragraphInsets(ParagraphType type, size_t innerCount)
        {
            switch (type)
            {
                case QUOTE: return {Utils::scaleValue(16), 0, 0, 0};
                case PRE: return {Utils::scaleValue(12), Utils::scaleValue(4), Utils::scaleValue(12), Utils::scaleValue(4)};
                case ORDERED_LIST: return {Utils::scaleValue(innerCount >= 1000 ? 40 : 32), 0, 0, 0};
                case UNORDERED_LIST: return {Utils::scaleValue(32), 0, 0, 0};
                default: return {};
            }
        }
    }

    // NewLineBlock

    NewLineBlock::NewLineBlock(Data::FStringView view)
        : BaseDrawingBlock(TYPE_NEW_LINE)
        , view_(std::move(view))
    {
    }

    int NewLineBlock::getHeight(int, int lineSpacing, bool, bool)
    {
        cachedHeight_ = visible_ ? lineSpacing + fontHeight(font_) : 0;
        return cachedHeight_;
    }

    const QList<TextWord>& NewLineBlock::getWords() const { return emptyWords(); }
    QList<TextWord>& NewLineBlock::getWords() { return mutableEmptyWords(); }

    // TextDrawingBlock

    TextDrawingBlock::TextDrawingBlock(Data::FStringView view, int parseMode, LinksVisibility linksVisibility)
        : BaseDrawingBlock(TYPE_TEXT)
        , parseMode_(parseMode)
    {
        parseWords(parseMode, view, linksVisibility, words_, TEXT);
    }

    TextDrawingBlock::TextDrawingBlock(const QList<TextWord>& words, const BaseDrawingBlock* templateBlock, int parseMode)
        : BaseDrawingBlock(TYPE_TEXT)
        , words_(words)
        , parseMode_(parseMode)
    {
        if (const auto other = dynamic_cast<const TextDrawingBlock*>(templateBlock))
        {
            linkColor_ = other->linkColor_;
            selectionColor_ = other->selectionColor_;
            highlightColor_ = other->highlightColor_;
            highlightTextColor_ = other->highlightTextColor_;
            align_ = other->align_;
        }
        calcDesiredWidth();
    }

    template <typename F>
    void TextDrawingBlock::forAllWords(F f)
    {
        for (auto& w : words_)
            f(w);
        for (auto& line : lines_)
        {
            for (auto& w : line)
                f(w);
        }
    }

    void TextDrawingBlock::setLinksUnderline(LinksUnderline mode)
    {
        forAllWords([mode](TextWord& w) {
            w.setLinksUnderline(mode);
            if (w.getLinksVisibility() == SHOW_LINKS && w.isLinkLike() && w.getType() != HASHTAG)
            {
                const bool on = mode == UNDERLINE || (mode == THEME_UNDERLINE && linksUnderlinedByTheme());
                w.setUnderline(on ? true : w.isLinkUnderlined());
            }
            else
            {
                w.setUnderline(w.isLinkUnderlined());
            }
        });
    }

    void TextDrawingBlock::init(const BlockParameters& p)
    {
        auto apply = [&p](TextWord& w) {
            w.setColor(p.textColor);
            w.setEmojiSizeType(p.emojiSizeType);
            w.applyFont(p.font, p.monospaceFont);
            w.setLinksUnderline(p.linksUnderline);
            if (w.needsUnderline(p.linksUnderline) || p.underline)
                w.setUnderline(true);
        };
        for (auto& w : words_)
            apply(w);
        for (auto& w : fullWords_)
            apply(w);
        linkColor_ = p.linkColor;
        selectionColor_ = p.selectionColor;
        highlightColor_ = p.highlightColor;
        cachedMaxLineWidth_ = -1;
        cachedSize_ = QSize();
        elided_ = false;
        align_ = p.align;
        calcDesiredWidth();
    }

    void TextDrawingBlock::calcDesiredWidth()
    {
        cachedDesiredWidth_ = 0;
        const int n = emojiOnlyCount(words_);
        if (n != 0)
            bigEmoji_ = true;
        for (qsizetype i = 0; i < words_.size(); ++i)
        {
            auto& w = words_[i];
            cachedDesiredWidth_ += w.calcWidth(1, n, i == words_.size() - 1);
            if (w.isSpaceAfter())
                cachedDesiredWidth_ += w.getSpaceWidth();
        }
    }

    void TextDrawingBlock::draw(QPainter* painter, QPoint& point, VerticalPosition position)
    {
        painter->save();
        WordPainter wp(painter, lineHeight_, lineSpacing_, 0, position, selectionColor_, highlightColor_, highlightTextColor_, linkColor_);
        point = QPoint(point.x() + margins_.left(), point.y() + margins_.top());
        if (lines_.size() > 1)
            point.ry() -= lineSpacing_ / 2;
        for (const auto& line : lines_)
        {
            wp.drawLine(point, line, align_, cachedSize_.width());
            point.ry() += lineHeight_;
        }
        if (lines_.size() > 1)
            point.ry() += lineSpacing_ / 2;
        point.ry() += margins_.bottom();
        painter->restore();
    }

    void TextDrawingBlock::drawSmart(QPainter* painter, QPoint& point, int centerY)
    {
        if (lines_.size() != 1)
        {
            draw(painter, point, TOP);
            return;
        }
        painter->save();
        point = QPoint(point.x() + margins_.left(), centerY);
        WordPainter wp(painter, lineHeight_, lineSpacing_, lineHeight_ / 2, MIDDLE, selectionColor_, highlightColor_, highlightTextColor_, linkColor_);
        wp.drawLine(point, lines_.front(), align_, cachedSize_.width());
        point.ry() += margins_.bottom() + lineHeight_;
        painter->restore();
    }

    void TextDrawingBlock::clearSelection()
    {
        if (selectionFixed_)
            return;
        for (auto& line : lines_)
        {
            for (auto& w : line)
            {
                if (!w.isSelectionFixed())
                    w.clearSelection();
            }
        }
    }

    void TextDrawingBlock::releaseSelection()
    {
        selectionFixed_ = false;
        for (auto& line : lines_)
        {
            for (auto& w : line)
                w.clearSelectionFix();
        }
    }

    bool TextDrawingBlock::isSelected() const
    {
        for (const auto& line : lines_)
        {
            for (const auto& w : line)
            {
                if (w.isSelected())
                    return true;
            }
        }
        return false;
    }

    bool TextDrawingBlock::isAllSelected() const
    {
        for (const auto& line : lines_)
        {
            for (const auto& w : line)
            {
                if (!w.isFullSelected())
                    return false;
            }
        }
        return true;
    }

    QString TextDrawingBlock::getText() const
    {
        QString result;
        for (const auto& w : words_)
        {
            result += w.getText(0);
            if (w.isSpaceAfter())
                result += spaceString();
        }
        if (!result.isEmpty())
            result += u'\n';
        return result;
    }

    Data::FString TextDrawingBlock::getSourceText() const
    {
        Data::FStringView view;
        for (const auto& w : words_)
        {
            if (!view.tryToAppend(w.getView()))
                continue;
        }
        view.tryToAppend(u' ');
        Data::FString result = view.toFString();
        if (!result.isEmpty())
            result += u'\n';
        return result;
    }

    bool TextDrawingBlock::isOverLink(QPoint point) const
    {
        const auto rects = getLinkRects();
        return std::any_of(rects.begin(), rects.end(), [point](const QRect& r) { return r.contains(point); });
    }

    LinkInfo TextDrawingBlock::getTooltipInfo(QPoint point) const
    {
        const auto rects = getLinkRects();
        int found = -1;
        for (qsizetype i = 0; i < rects.size(); ++i)
        {
            if (rects[i].contains(point))
            {
                found = int(i);
                break;
            }
        }
        if (found < 0)
            return {};
        const auto it = links_.find(found);
        if (it == links_.end())
            return {};
        const auto& url = it->second.url;
        if (isMentionUrl(url))
        {
            QString text;
            for (const auto& [key, info] : links_)
            {
                if (info.url == url)
                    text += info.text;
            }
            text.replace(u'\n', u' ');
            return {url, text, rects[found]};
        }
        return {url, it->second.text, rects[found]};
    }

    void TextDrawingBlock::applyMentions(const Data::MentionMap& mentions)
    {
        if (mentions.isEmpty())
            return;

        // Cutting: every occurrence of a known mention's markup becomes a word of its own.
        for (auto it = mentions.cbegin(); it != mentions.cend(); ++it)
        {
            const QString markup = QStringLiteral("@[") + it.key() + u']';
            qsizetype cursor = 0;
            while (cursor < words_.size())
            {
                const TextWord old = words_[cursor];
                const auto v = old.getVisibleView();
                const QStringView vs = v.string();
                const auto p = vs.indexOf(markup);
                if (p < 0 || vs == markup)
                {
                    ++cursor;
                    continue;
                }
                Data::FStringView left;
                Data::FStringView right;
                if (p == 0)
                {
                    left = v.left(markup.size());
                    right = v.mid(markup.size());
                }
                else if (vs.endsWith(markup))
                {
                    left = v.left(p);
                    right = v.mid(p);
                }
                else
                {
                    left = v.left(p);
                    right = v.mid(p);
                }
                const bool wasLast = cursor == words_.size() - 1;
                TextWord leftWord(left, WITHOUT_SPACE_AFTER, old.getType(), old.getLinksVisibility(), 0);
                leftWord.inheritStyle(old);
                TextWord rightWord(right, old.getSpace(), old.getType(), old.getLinksVisibility(), 0);
                rightWord.inheritStyle(leftWord);
                words_[cursor] = leftWord;

                QList<TextWord> inserted;
                if (rightWord.getType() == LINK)
                {
                    inserted = splitLinkText(rightWord);
                    for (auto& w : inserted)
                        w.inheritStyle(rightWord);
                }
                if (inserted.isEmpty())
                    inserted.append(rightWord);
                for (qsizetype i = 0; i < inserted.size(); ++i)
                    words_.insert(cursor + 1 + i, inserted[i]);
                cursor = wasLast ? words_.size() - 1 : cursor + 1;
                // The piece at the cursor is examined again.
            }
        }

        // Naming.
        for (auto it = mentions.cbegin(); it != mentions.cend(); ++it)
        {
            const Data::FString name(it.value());
            QList<TextWord> nameWords;
            parseWords(0, Data::FStringView(name), SHOW_LINKS, nameWords, MENTION);
            for (auto& nw : nameWords)
            {
                nw.setDisplayText(nw.getViewWithoutSpace());
                nw.applyToView([](const Data::FStringView&) { return Data::FStringView(); });
            }
            const bool single = nameWords.size() == 1 && !nameWords.front().isEmoji();
            for (auto& w : words_)
            {
                if (!w.matchesMention(it.key()))
                    continue;
                w.setType(MENTION);
                w.setLinksVisibility(SHOW_LINKS);
                if (single)
                {
                    w.setDisplayText(it.value());
                    continue;
                }
                w.setDisplayText(QString());
                QList<TextWord> subs = nameWords;
                if (w.isSpaceAfter() && !subs.isEmpty())
                    subs.last().setSpace(WITH_SPACE_AFTER);
                for (auto& s : subs)
                {
                    s.inheritStyle(w);
                    s.setFormatFlags(w.getFormatFlags());
                }
                w.setSubwords(subs);
            }
        }
    }

    int TextDrawingBlock::desiredWidth() const
    {
        return ceilToInt(cachedDesiredWidth_);
    }

    void TextDrawingBlock::applyLinks(const std::map<QString, QString>& links)
    {
        for (const auto& [key, url] : links)
        {
            if (key.isEmpty())
                continue;
            QString k = key;
            k.replace(u'\n', u' ');
            QString acc;
            QList<qsizetype> positions;
            for (qsizetype i = 0; i < words_.size(); ++i)
            {
                auto& w = words_[i];
                QString t = w.getText(0);
                QChar dropped;
                if (t.size() > 1 && (t.endsWith(u',') || t.endsWith(u'.')))
                {
                    dropped = t.back();
                    t.chop(1);
                }
                const bool matched = (acc.isEmpty() && k.startsWith(t)) || (!acc.isEmpty() && k.contains(t));
                if (matched)
                {
                    acc += t;
                    positions.append(i);
                    if (!dropped.isNull() && acc.size() < k.size() && (k.at(acc.size()) == u'.' || k.at(acc.size()) == u','))
                        acc += dropped;
                }
                else
                {
                    acc.clear();
                    positions.clear();
                }
                if (!acc.isEmpty() && acc == k)
                {
                    for (const auto pos : positions)
                        words_[pos].setLinkTarget(url);
                    acc.clear();
                    positions.clear();
                    continue;
                }
                if (matched && w.isSpaceAfter())
                    acc += u' ';
            }
        }
        getHeight(ceilToInt(cachedDesiredWidth_), lineSpacing_, true, false);
    }

    void TextDrawingBlock::applyLinksFont(const QFont& font)
    {
        for (auto& w : words_)
        {
            if (w.isLinkLike())
                w.setFont(font);
        }
        calcDesiredWidth();
        getHeight(ceilToInt(cachedDesiredWidth_), lineSpacing_, true, false);
    }

    void TextDrawingBlock::setColor(const QColor& color)
    {
        for (auto& w : words_)
            w.setColor(color);
        for (auto& w : fullWords_)
            w.setColor(color);
        for (auto& line : lines_)
        {
            for (auto& w : line)
                w.setColor(color);
        }
    }

    void TextDrawingBlock::setColorForAppended(const QColor& color)
    {
        for (qsizetype i = std::max(0, appendedFrom_); i < words_.size(); ++i)
            words_[i].setColor(color);
        int count = 0;
        for (auto& line : lines_)
        {
            for (auto& w : line)
            {
                if (count >= appendedFrom_)
                    w.setColor(color);
                else if (!w.isCutAtLineEnd())
                    ++count;
            }
        }
    }

    void TextDrawingBlock::appendWords(const QList<TextWord>& words)
    {
        appendedFrom_ = int(words_.size());
        cachedMaxLineWidth_ = -1;
        if (cachedDesiredWidth_ == 0)
            cachedDesiredWidth_ = 1;
        if (!words_.isEmpty() && words.size() == 1 && words.front().getText(0) == spaceString())
        {
            words_.last().setSpace(WITH_SPACE_AFTER);
            cachedDesiredWidth_ += words_.last().getSpaceWidth();
            return;
        }
        if (!words_.isEmpty() && !words.isEmpty() && words_.last().isHighlightedToEnd()
            && words.front().highlightedFrom() == 0 && words.front().isHighlighted())
            words_.last().setSpaceHighlighted(true);
        for (auto w : words)
        {
            cachedDesiredWidth_ += w.calcWidth(0, 0, false);
            if (w.isSpaceAfter())
                cachedDesiredWidth_ += w.getSpaceWidth();
            words_.append(std::move(w));
        }
    }

    void TextDrawingBlock::setHighlighted(bool on)
    {
        forAllWords([on](TextWord& w) {
            w.setHighlighted(on);
            w.setSpaceHighlighted(on);
        });
        if (!words_.isEmpty())
            words_.last().setSpaceHighlighted(false);
        if (!lines_.isEmpty() && !lines_.last().isEmpty())
            lines_.last().last().setSpaceHighlighted(false);
    }

    void TextDrawingBlock::setUnderline(bool on)
    {
        forAllWords([on](TextWord& w) { w.setUnderline(on); });
    }

    double TextDrawingBlock::getLastLineWidth() const
    {
        return lines_.isEmpty() ? 0 : lineWidth(lines_.last());
    }

    double TextDrawingBlock::getFirstLineHeight() const
    {
        if (lines_.isEmpty())
            return 0;
        int h = 0;
        for (const auto& w : lines_.front())
            h = std::max(h, fontHeight(w.getFont()));
        return h;
    }

    double TextDrawingBlock::getMaxLineWidth() const
    {
        if (cachedMaxLineWidth_ != -1)
            return cachedMaxLineWidth_;
        if (lines_.isEmpty())
            return 0;
        double m = 0;
        for (const auto& line : lines_)
            m = std::max(m, lineWidth(line));
        cachedMaxLineWidth_ = m;
        return m;
    }

    void TextDrawingBlock::disableCommands()
    {
        for (auto& w : words_)
            w.disableCommand();
        for (auto& line : lines_)
        {
            for (auto& w : line)
            {
                const QString command = w.disableCommand();
                if (command.isEmpty())
                    continue;
                for (auto it = links_.begin(); it != links_.end();)
                {
                    if (it->second.url == command)
                    {
                        if (it->first >= 0 && it->first < linkRects_.size())
                            linkRects_[it->first] = QRect();
                        it = links_.erase(it);
                    }
                    else
                    {
                        ++it;
                    }
                }
            }
        }
        if (links_.empty())
            linkRects_.clear();
    }

    int TextDrawingBlock::lineShift(qsizetype lineIndex) const
    {
        const double w = lineWidth(lines_[lineIndex]);
        const double W = cachedSize_.width();
        if (align_ == LEFT || w >= W)
            return 0;
        return int(align_ == CENTER ? (W - w) * 0.5 : W - w);
    }

    QList<QRect> TextDrawingBlock::getLinkRects() const
    {
        QList<QRect> rects = linkRects_;
        if (rects.isEmpty() || align_ == LEFT)
            return rects;
        for (qsizetype i = 0; i < lines_.size(); ++i)
        {
            const int shift = lineShift(i);
            const int top = int(i) * lineHeight_;
            const int bottom = int(i + 1) * lineHeight_;
            for (auto& r : rects)
            {
                const int cy = r.center().y();
                if (cy > top && cy < bottom)
                    r.translate(shift, 0);
            }
        }
        return rects;
    }

    void TextDrawingBlock::setShadow(int dx, int dy, const QColor& color)
    {
        forAllWords([dx, dy, &color](TextWord& w) { w.setShadow(dx, dy, color); });
    }

    void TextDrawingBlock::updateWordsView(const std::function<Data::FStringView(const Data::FStringView&)>& transform)
    {
        forAllWords([&transform](TextWord& w) { w.applyToView(transform); });
        for (auto& w : fullWords_)
            w.applyToView(transform);
    }

    QRect TextDrawingBlock::getWordRect(const QString& text) const
    {
        if (text.isEmpty())
            return {};
        for (qsizetype i = 0; i < lines_.size(); ++i)
        {
            int x = 0;
            const int y = int(i) * lineHeight_;
            for (const auto& w : lines_[i])
            {
                if (w.getText(0) == text)
                    return QRect(x, y, int(w.cachedWidth()), lineHeight_);
                x = int(x + w.cachedWidth() + (w.isSpaceAfter() ? w.getSpaceWidth() : 0));
            }
        }
        return {};
    }

    // TextDrawingParagraph

    TextDrawingParagraph::TextDrawingParagraph(BlocksList&& blocks, ParagraphType paragraphType, bool hasTopMargin, int startIndex)
        : BaseDrawingBlock(TYPE_PARAGRAPH)
        , blocks_(std::move(blocks))
        , insets_(paragraphInsets(paragraphType, blocks_.size()))
        , topMargin_(hasTopMargin ? Utils::scaleValue(6) : 0)
        , paragraphType_(paragraphType)
        , startIndex_(startIndex)
    {
        if (paragraphType_ == PRE)
        {
            for (auto& b : blocks_)
            {
                for (auto& w : b->getWords())
                    w.setFormatFlags(w.getFormatFlags() | unsigned(core::data::format_type::inline_code));
            }
        }
    }

    void TextDrawingParagraph::init(const BlockParameters& params)
    {
        font_ = params.font;
        color_ = params.textColor;
        for (auto& b : blocks_)
            b->init(params);
    }

    void TextDrawingParagraph::draw(QPainter* painter, QPoint& point, VerticalPosition position)
    {
        point.ry() += topMargin_;
        const int y0 = point.y();
        QPoint inner(point.x() + insets_.left(), y0 + insets_.top());
        const int d = QFontMetrics(font_).descent();
        for (size_t i = 0; i < blocks_.size(); ++i)
        {
            auto& b = blocks_[i];
            const double h = b->getFirstLineHeight();
            const int itemY = int(std::lround(inner.y() + h - d));
            if (paragraphType_ == UNORDERED_LIST)
                drawListBullet(painter, QPoint(point.x(), itemY), insets_.left(), h * 0.85, color_);
            else if (paragraphType_ == ORDERED_LIST)
                drawListNumber(painter, QPoint(point.x(), d + itemY + 1), insets_.left(), font_, startIndex_ + int(i), color_);
            b->draw(painter, inner, position);
            inner.setX(point.x() + insets_.left());
        }
        if (paragraphType_ == QUOTE)
            drawQuoteBar(painter, QPointF(point.x(), y0), inner.y() - y0);
        else if (paragraphType_ == PRE)
            drawCodeFrame(painter, QRectF(point.x(), y0, getCachedWidth(), inner.y() + insets_.bottom() - y0));
        point.setY(inner.y() + insets_.bottom());
    }

    void TextDrawingParagraph::drawSmart(QPainter* painter, QPoint& point, int centerY)
    {
        for (auto& b : blocks_)
            b->drawSmart(painter, point, centerY);
    }

    int TextDrawingParagraph::getHeight(int width, int lineSpacing, bool force, bool)
    {
        if (width == cachedSize_.width() && !force)
            return cachedSize_.height();
        const int inner = width - insets_.left() - insets_.right();
        const int top = topMargin_ + insets_.top();
        int sum = 0;
        if (inner > 0 && !blocks_.empty())
        {
            const bool several = blocks_.size() > 1;
            int remaining = blocks_.front()->getMaxLinesCount();
            if (remaining != -1 && several)
                force = true;
            for (auto& b : blocks_)
            {
                if (remaining != -1)
                    b->setMaxLinesCount(remaining);
                sum += b->getHeight(inner, lineSpacing, force, several);
                if (remaining != -1)
                    remaining = std::max(0, remaining - b->getLinesCount());
            }
        }
        const int height = insets_.bottom() + sum + top;
        cachedSize_ = QSize(width, height);
        return height;
    }

    void TextDrawingParagraph::selectAll()
    {
        for (auto& b : blocks_)
            b->selectAll();
    }

    void TextDrawingParagraph::fixSelection()
    {
        for (auto& b : blocks_)
            b->fixSelection();
    }

    void TextDrawingParagraph::clearSelection()
    {
        for (auto& b : blocks_)
            b->clearSelection();
    }

    void TextDrawingParagraph::releaseSelection()
    {
        for (auto& b : blocks_)
            b->releaseSelection();
    }

    bool TextDrawingParagraph::isSelected() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const BlockPtr& b) { return b->isSelected(); });
    }

    bool TextDrawingParagraph::isAllSelected() const
    {
        return std::all_of(blocks_.begin(), blocks_.end(), [](const BlockPtr& b) { return b->isAllSelected(); });
    }

    QString TextDrawingParagraph::getText() const
    {
        return getBlocksText(blocks_) + u'\n';
    }

    Data::FString TextDrawingParagraph::getSourceText() const
    {
        Data::FString result;
        for (const auto& b : blocks_)
            result += b->getSourceText();
        while (!result.isEmpty() && result.startsWith(u'\n'))
            result.remove(0, 1);
        while (!result.isEmpty() && result.endsWith(u'\n'))
            result.chop(1);
        return result;
    }

    std::function<void()> TextDrawingParagraph::clicked(QPoint point, const HashtagHandler& handler, const QString& context) const
    {
        point -= QPoint(insets_.left(), topMargin_ + insets_.top());
        blocksClicked(blocks_, point, handler, context);
        return {};
    }

    bool TextDrawingParagraph::isOverLink(QPoint point) const
    {
        point -= QPoint(insets_.left(), topMargin_ + insets_.top());
        for (const auto& b : blocks_)
        {
            if (b->isOverLink(point))
                return true;
            point.ry() -= b->getCachedHeight();
        }
        return false;
    }

    LinkInfo TextDrawingParagraph::getTooltipInfo(QPoint point) const
    {
        point -= QPoint(insets_.left(), topMargin_ + insets_.top());
        int moved = 0;
        for (const auto& b : blocks_)
        {
            auto info = b->getTooltipInfo(point);
            if (!info.url.isEmpty())
            {
                info.rect.translate(0, moved);
                return info;
            }
            point.ry() -= b->getCachedHeight();
            moved += b->getCachedHeight();
        }
        return {};
    }

    void TextDrawingParagraph::applyMentions(const Data::MentionMap& mentions)
    {
        for (auto& b : blocks_)
            b->applyMentions(mentions);
    }

    void TextDrawingParagraph::applyMentionsForView(const Data::MentionMap& mentions)
    {
        for (auto& b : blocks_)
            b->applyMentionsForView(mentions);
    }

    int TextDrawingParagraph::desiredWidth() const
    {
        int m = 0;
        for (const auto& b : blocks_)
            m = std::max(m, b->desiredWidth());
        m += insets_.left() + insets_.right();
        if (paragraphType_ == PRE)
            m = std::max(m, Utils::scaleValue(30));
        return m;
    }

    void TextDrawingParagraph::elide(int width, bool previousElided)
    {
        bool flag = previousElided;
        for (auto& b : blocks_)
        {
            b->elide(width - insets_.left() - insets_.right(), flag);
            if (b->isElided())
                flag = true;
        }
    }

    bool TextDrawingParagraph::isElided() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const BlockPtr& b) { return b->isElided(); });
    }

    void TextDrawingParagraph::setMaxLinesCount(int count, LineBreakType lineBreak)
    {
        for (auto& b : blocks_)
            b->setMaxLinesCount(count, lineBreak);
    }

    void TextDrawingParagraph::setMaxLinesCount(int count)
    {
        for (auto& b : blocks_)
            b->setMaxLinesCount(count);
    }

    void TextDrawingParagraph::setLastLineWidth(int width)
    {
        if (!blocks_.empty())
            blocks_.back()->setLastLineWidth(width - insets_.left() - insets_.right());
    }

    int TextDrawingParagraph::getLinesCount() const
    {
        int n = 0;
        for (const auto& b : blocks_)
            n += b->getLinesCount();
        return n;
    }

    void TextDrawingParagraph::applyLinks(const std::map<QString, QString>& links)
    {
        for (auto& b : blocks_)
            b->applyLinks(links);
    }

    void TextDrawingParagraph::applyLinksFont(const QFont& font)
    {
        for (auto& b : blocks_)
            b->applyLinksFont(font);
    }

    void TextDrawingParagraph::setColor(const QColor& color)
    {
        color_ = color;
        for (auto& b : blocks_)
            b->setColor(color);
    }

    void TextDrawingParagraph::setLinkColor(const QColor& color)
    {
        for (auto& b : blocks_)
            b->setLinkColor(color);
    }

    void TextDrawingParagraph::setSelectionColor(const QColor& color)
    {
        for (auto& b : blocks_)
            b->setSelectionColor(color);
    }

    void TextDrawingParagraph::setHighlightedTextColor(const QColor& color)
    {
        for (auto& b : blocks_)
            b->setHighlightedTextColor(color);
    }

    void TextDrawingParagraph::setHighlightColor(const QColor& color)
    {
        for (auto& b : blocks_)
            b->setHighlightColor(color);
    }

    void TextDrawingParagraph::setColorForAppended(const QColor& color)
    {
        for (auto& b : blocks_)
            b->setColorForAppended(color);
    }

    void TextDrawingParagraph::appendWords(const QList<TextWord>& words)
    {
        if (!blocks_.empty())
            blocks_.back()->appendWords(words);
    }

    const QList<TextWord>& TextDrawingParagraph::getWords() const
    {
        return blocks_.empty() ? emptyWords() : static_cast<const BaseDrawingBlock&>(*blocks_.front()).getWords();
    }

    QList<TextWord>& TextDrawingParagraph::getWords()
    {
        return mutableEmptyWords();
    }

    void TextDrawingParagraph::setHighlighted(const QList<QString>& terms)
    {
        for (auto& b : blocks_)
            b->setHighlighted(terms);
    }

    void TextDrawingParagraph::setHighlighted(bool on)
    {
        for (auto& b : blocks_)
            b->setHighlighted(on);
    }

    void TextDrawingParagraph::setUnderline(bool on)
    {
        for (auto& b : blocks_)
            b->setUnderline(on);
    }

    double TextDrawingParagraph::getLastLineWidth() const
    {
        return blocks_.empty() ? 0 : blocks_.back()->getLastLineWidth() + insets_.left() + insets_.right();
    }

    double TextDrawingParagraph::getFirstLineHeight() const
    {
        return blocks_.empty() ? 0 : blocks_.front()->getFirstLineHeight();
    }

    double TextDrawingParagraph::getMaxLineWidth() const
    {
        double m = 0;
        for (const auto& b : blocks_)
            m = std::max(m, b->getMaxLineWidth());
        m += insets_.left() + insets_.right();
        if (paragraphType_ == PRE)
            m = std::max(m, double(getCachedWidth()));
        return m;
    }

    void TextDrawingParagraph::disableCommands()
    {
        for (auto& b : blocks_)
            b->disableCommands();
    }

    void TextDrawingParagraph::setShadow(int dx, int dy, const QColor& color)
    {
        for (auto& b : blocks_)
            b->setShadow(dx, dy, color);
    }

    void TextDrawingParagraph::updateWordsView(const std::function<Data::FStringView(const Data::FStringView&)>& transform)
    {
        for (auto& b : blocks_)
            b->updateWordsView(transform);
    }

    int TextDrawingParagraph::getFirstSelectedItemNumber() const
    {
        for (size_t i = 0; i < blocks_.size(); ++i)
        {
            if (blocks_[i]->isSelected())
                return startIndex_ + int(i);
        }
        return 1;
    }

    int TextDrawingParagraph::getLastItemNumber() const
    {
        return startIndex_ + int(blocks_.size()) - 1;
    }

    // Block lists

    int getBlocksHeight(const BlocksList& blocks, int width, int lineSpacing, int blockSpacing, int maxHeight, bool force)
    {
        if (width <= 0 || blocks.empty())
            return 0;
        const bool several = blocks.size() > 1;
        int remaining = blocks.front()->getMaxLinesCount();
        if (remaining != -1 && several)
            force = true;
        int total = 0;
        for (const auto& b : blocks)
        {
            if (remaining != -1)
                b->setMaxLinesCount(remaining);
            const int h = b->getHeight(width, lineSpacing, force, several) + blockSpacing;
            if (maxHeight != -1 && total + h > maxHeight)
            {
                b->setMaxLinesCount(b->getLinesCount() - 1);
                break;
            }
            total += h;
            if (remaining != -1)
                remaining = std::max(0, remaining - b->getLinesCount());
        }
        return total - blockSpacing;
    }

    void drawBlocks(const BlocksList& blocks, QPainter* painter, QPoint point, int blockSpacing, VerticalPosition position)
    {
        for (const auto& b : blocks)
        {
            b->draw(painter, point, position);
            point.ry() += blockSpacing;
        }
    }

    void drawBlocksSmart(const BlocksList& blocks, QPainter* painter, QPoint point, int centerY, int blockSpacing)
    {
        if (blocks.size() == 1)
        {
            blocks.front()->drawSmart(painter, point, centerY);
            return;
        }
        drawBlocks(blocks, painter, point, blockSpacing, TOP);
    }

    void elideBlocks(const BlocksList& blocks, int width)
    {
        bool flag = false;
        for (const auto& b : blocks)
        {
            b->elide(width, flag);
            if (b->isElided())
                flag = true;
        }
    }

    int getBlocksDesiredWidth(const BlocksList& blocks)
    {
        int m = 0;
        for (const auto& b : blocks)
            m = std::max(m, b->desiredWidth());
        return m;
    }

    int getBlocksLastLineWidth(const BlocksList& blocks)
    {
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        {
            if (!(*it)->isEmpty())
                return ceilToInt((*it)->getLastLineWidth());
        }
        return 0;
    }

    int getBlocksMaxLineWidth(const BlocksList& blocks)
    {
        double m = 0;
        for (const auto& b : blocks)
            m = std::max(m, b->getMaxLineWidth());
        return ceilToInt(m);
    }

    QString trimLineFeeds(const QString& text)
    {
        qsizetype first = 0;
        qsizetype last = text.size();
        while (first < last && text.at(first) == u'\n')
            ++first;
        while (last > first && text.at(last - 1) == u'\n')
            --last;
        return text.mid(first, last - first);
    }

    QString getBlocksText(const BlocksList& blocks)
    {
        QString result;
        for (const auto& b : blocks)
            result += b->getText();
        return trimLineFeeds(result);
    }

    Data::FString getBlocksSourceText(const BlocksList& blocks)
    {
        Data::FString result;
        for (const auto& b : blocks)
            result += b->getSourceText();
        return result;
    }

    void blocksClicked(const BlocksList& blocks, QPoint point, const HashtagHandler& handler, const QString& context)
    {
        std::vector<std::function<void()>> actions;
        for (const auto& b : blocks)
        {
            if (!b)
            {
                qWarning("block is nullptr detected in textunit");
                continue;
            }
            if (auto action = b->clicked(point, handler, context))
                actions.push_back(std::move(action));
            point.ry() -= b->getCachedHeight();
        }
        for (const auto& action : actions)
            action();
    }

    bool isBlocksOverLink(const BlocksList& blocks, QPoint point, int blockSpacing)
    {
        for (const auto& b : blocks)
        {
            if (b->isOverLink(point))
                return true;
            point.ry() -= b->getCachedHeight() + blockSpacing;
        }
        return false;
    }

    LinkInfo getBlocksTooltipInfo(const BlocksList& blocks, QPoint point, int blockSpacing)
    {
        int moved = 0;
        for (const auto& b : blocks)
        {
            auto info = b->getTooltipInfo(point);
            if (!info.url.isEmpty())
            {
                info.rect.translate(0, moved);
                return info;
            }
            const int step = b->getCachedHeight() + blockSpacing;
            point.ry() -= step;
            moved += step;
        }
        return {};
    }

    void appendBlocksWords(BlocksList& to, BlocksList& from)
    {
        if (to.empty())
        {
            for (auto& b : from)
                to.push_back(std::move(b));
            from.clear();
            return;
        }
        to.back()->appendWords(from.empty() ? QList<TextWord>() : static_cast<const BaseDrawingBlock&>(*from.front()).getWords());
    }

    void appendAllBlocks(BlocksList& to, BlocksList& from)
    {
        for (auto& b : from)
            to.push_back(std::move(b));
        from.clear();
    }
}
