#include "gui/textrendering/text_unit.h"

#include "gui/textrendering/text_block_builder.h"
#include "gui/textrendering/text_metrics.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QFontMetricsF>

using core::data::format_type;

namespace Ui::TextRendering
{
    const QString& getEllipsis()
    {
        static const QString ellipsis = QStringLiteral("...");
        return ellipsis;
    }

    const Data::FString& ellipsisString()
    {
        static const Data::FString ellipsis(getEllipsis());
        return ellipsis;
    }

    TextUnitPtr makeTextUnit(const Data::FString& text, const Data::MentionMap& mentions, LinksVisibility linksVisibility,
                             ProcessLineFeeds processLineFeeds, int emojiSizeType, int codeMarkup)
    {
        if (text.containsFormat(format_type::ordered_list) || text.containsFormat(format_type::unordered_list))
        {
            Data::FString copy = text;
            qsizetype spaces = 0;
            while (spaces < copy.size() && copy.at(spaces) == u' ')
                ++spaces;
            if (spaces > 0 && spaces < copy.size())
                copy.remove(0, spaces);
            return std::make_unique<TextUnit>(copy, mentions, linksVisibility, processLineFeeds, emojiSizeType);
        }
        if (codeMarkup != NO_CODE_MARKUP && text.contains(u'`'))
        {
            Data::FString copy = text;
            copy.convertCodeMarkup(codeMarkup);
            return std::make_unique<TextUnit>(copy, mentions, linksVisibility, processLineFeeds, emojiSizeType);
        }
        return std::make_unique<TextUnit>(text, mentions, linksVisibility, processLineFeeds, emojiSizeType);
    }

    TextUnitPtr makeTextUnit(const QString& text, const Data::MentionMap& mentions, LinksVisibility linksVisibility,
                             ProcessLineFeeds processLineFeeds, int emojiSizeType)
    {
        return makeTextUnit(Data::FString(text), mentions, linksVisibility, processLineFeeds, emojiSizeType, NO_CODE_MARKUP);
    }

    void appendSourceText(Data::FString& target, TextUnit& unit)
    {
        unit.moveTextInto(target);
    }

    namespace
    {
        void collectFrom(const BlocksList& blocks, std::vector<const TextWord*>& out)
        {
            for (const auto& b : blocks)
            {
                if (const auto paragraph = dynamic_cast<const TextDrawingParagraph*>(b.get()))
                {
                    collectFrom(paragraph->blocks(), out);
                    continue;
                }
                if (b->getType() != TYPE_TEXT)
                    continue;
                for (const auto& w : static_cast<const BaseDrawingBlock&>(*b).getWords())
                {
                    if (w.isLinkLike() || !w.getLink().isEmpty())
                        out.push_back(&w);
                }
            }
        }
    }

    void collectLinkWords(const TextUnit& unit, std::vector<const TextWord*>& out)
    {
        out.clear();
        collectFrom(unit.blocks(), out);
    }

    void forEachBlockOfType(const TextUnit& unit, int blockType, const std::function<void(const BaseDrawingBlock&, size_t)>& f)
    {
        if (!f)
            return;
        const auto& blocks = unit.blocks();
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            if (blocks[i]->getType() == blockType)
                f(*blocks[i], i);
        }
    }

    TextUnit::TextUnit() = default;

    TextUnit::TextUnit(const Data::FString& text, const Data::MentionMap& mentions, LinksVisibility linksVisibility,
                       ProcessLineFeeds processLineFeeds, int emojiSizeType)
        : mentions_(mentions)
        , linksVisibility_(linksVisibility)
        , processLineFeeds_(processLineFeeds)
        , emojiSizeType_(emojiSizeType)
    {
        prepareText(text);
        blocks_ = parseForParagraphs(text_, 0, &mentions_, linksVisibility_);
    }

    TextUnit::TextUnit(BlocksList&& blocks, const Data::MentionMap& mentions, LinksVisibility linksVisibility,
                       ProcessLineFeeds processLineFeeds, int emojiSizeType)
        : blocks_(std::move(blocks))
        , mentions_(mentions)
        , linksVisibility_(linksVisibility)
        , processLineFeeds_(processLineFeeds)
        , emojiSizeType_(emojiSizeType)
    {
    }

    TextUnit::~TextUnit() = default;

    void TextUnit::prepareText(const Data::FString& text)
    {
        text_ = text;
        text_.removeMentionFormats();
        if (processLineFeeds_ == REMOVE_LINE_FEEDS)
            text_.replace(u'\n', u' ');
    }

    void TextUnit::init(const InitializeParameters& p)
    {
        font_ = p.font;
        monospaceFont_ = p.monospaceFont;
        textColor_ = Styling::ColorContainer(p.color);
        textColorValue_ = textColor_.actualColor();
        linkColor_ = Styling::ColorContainer(p.linkColor);
        selectionColor_ = Styling::ColorContainer(p.selectionColor);
        highlightColor_ = Styling::ColorContainer(p.highlightColor);
        align_ = p.align;
        maxLinesCount_ = p.maxLinesCount;
        blockSpacing_ = p.blockSpacing;
        lineBreak_ = LineBreakType(p.lineBreak);
        linksUnderline_ = LinksUnderline(p.linksUnderline);
        underline_ = p.underline;
        applyToBlocks();
        setMaxLinesToBlocks();
    }

    void TextUnit::setMaxLinesToBlocks()
    {
        for (auto& b : blocks_)
            b->setMaxLinesCount(maxLinesCount_, lineBreak_);
    }

    void TextUnit::applyToBlocks()
    {
        underlineDecisionPushed_ = false;
        underlinePushed_ = false;
        BlockParameters bp;
        bp.font = font_;
        bp.monospaceFont = monospaceFont_;
        bp.highlightColor = highlightColor_.actualColor();
        bp.selectionColor = selectionColor_.actualColor();
        bp.linkColor = linkColor_.actualColor();
        textColorValue_ = textColor_.actualColor();
        bp.textColor = textColorValue_;
        bp.align = HorizontalAlignment(align_);
        bp.emojiSizeType = emojiSizeType_;
        bp.linksUnderline = linksUnderline_;
        bp.underline = underline_;
        for (auto& b : blocks_)
            b->init(bp);
    }

    int TextUnit::setText(const Data::FString& text, const Styling::ThemeColorKey& color, int parseMode)
    {
        if (color.isValid())
            textColor_ = Styling::ColorContainer(color);
        prepareText(text);
        blocks_ = parseForParagraphs(text_, parseMode, &mentions_, linksVisibility_);
        applyToBlocks();
        setMaxLinesToBlocks();
        return evaluateDesiredSize();
    }

    int TextUnit::setText(const QString& text, const Styling::ThemeColorKey& color, int parseMode)
    {
        return setText(Data::FString(text), color, parseMode);
    }

    void TextUnit::setTextAndMentions(const Data::FString& text, const Data::MentionMap& mentions, int parseMode)
    {
        if (mentions != mentions_)
            mentions_ = mentions;
        setText(text, {}, parseMode);
    }

    void TextUnit::setMentions(const Data::MentionMap& mentions)
    {
        if (mentions == mentions_)
            return;
        mentions_ = mentions;
        const Data::FString copy = text_;
        setText(copy, {}, 0);
    }

    void TextUnit::moveTextInto(Data::FString& target)
    {
        const int n = int(target.size());
        target += text_;
        updateWordsView(blocks_, target, n);
    }

    void TextUnit::append(std::unique_ptr<TextUnit>& other)
    {
        if (!other)
            return;
        other->moveTextInto(text_);
        appendBlocksWords(blocks_, other->blocks_);
    }

    void TextUnit::appendBlocks(std::unique_ptr<TextUnit>& other)
    {
        if (!other)
            return;
        other->moveTextInto(text_);
        appendAllBlocks(blocks_, other->blocks_);
        appendedBlocksStart_ = blocks_.size();
    }

    void TextUnit::setColorForAppended(const Styling::ThemeColorKey& color)
    {
        const QColor c = Styling::getColor(color);
        for (size_t i = appendedBlocksStart_; i < blocks_.size(); ++i)
            blocks_[i]->setColorForAppended(c);
    }

    int TextUnit::getHeight(int width, bool force)
    {
        const int height = getBlocksHeight(blocks_, width, lineSpacing_, blockSpacing_, maxHeight_, force);
        cachedSize_ = QSize(width, height);
        if (blocks_.size() == 1 && blocks_.front()->isBigEmojiOnly())
            bigEmoji_ = true;
        return height;
    }

    int TextUnit::evaluateDesiredSize()
    {
        return getHeight(desiredWidth());
    }

    int TextUnit::desiredWidth() const
    {
        return getBlocksDesiredWidth(blocks_);
    }

    int TextUnit::getLinesCount() const
    {
        int n = 0;
        for (const auto& b : blocks_)
            n += b->getLinesCount();
        return n;
    }

    int TextUnit::getLastLineWidth() const
    {
        return getBlocksLastLineWidth(blocks_);
    }

    int TextUnit::getMaxLineWidth() const
    {
        return getBlocksMaxLineWidth(blocks_);
    }

    int TextUnit::getTextWidth() const
    {
        return QFontMetrics(font_).horizontalAdvance(getText());
    }

    int TextUnit::getSourceTextWidth() const
    {
        return QFontMetrics(font_).horizontalAdvance(text_.string());
    }

    QPoint TextUnit::mapPoint(QPoint point) const
    {
        QPoint p = point - offset_;
        if (lastVerticalPosition_ == BASELINE)
            p.setY(int(p.y() + QFontMetricsF(font_).ascent()));
        return p;
    }

    int TextUnit::setMaxHeight(int height)
    {
        maxHeight_ = height;
        return getHeight(cachedSize_.width());
    }

    void TextUnit::setAlign(int align)
    {
        align_ = align;
        applyToBlocks();
        if (highlightedTextColor_.isValid())
        {
            const QColor c = highlightedTextColor_.actualColor();
            for (auto& b : blocks_)
                b->setHighlightedTextColor(c);
        }
    }

    void TextUnit::elide(int width)
    {
        elideBlocks(blocks_, width);
    }

    bool TextUnit::isElided() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const BlockPtr& b) { return b->isElided(); });
    }

    void TextUnit::setLastLineWidth(int width)
    {
        for (auto& b : blocks_)
            b->setLastLineWidth(width);
    }

    int TextUnit::emojiOnlyCount() const
    {
        if (blocks_.size() != 1)
            return 0;
        return Ui::TextRendering::emojiOnlyCount(static_cast<const BaseDrawingBlock&>(*blocks_.front()).getWords());
    }

    bool TextUnit::hasEmoji() const
    {
        for (const auto& b : blocks_)
        {
            const auto& words = static_cast<const BaseDrawingBlock&>(*b).getWords();
            if (std::any_of(words.begin(), words.end(), [](const TextWord& w) { return w.isEmoji(); }))
                return true;
        }
        return false;
    }

    int TextUnit::getLastItemNumber() const
    {
        return blocks_.empty() ? 1 : blocks_.back()->getLastItemNumber();
    }

    void TextUnit::refreshColors()
    {
        auto refresh = [this](Styling::ColorContainer& c, auto setter) {
            if (!c.keyChanged())
                return;
            c.updateColor();
            const QColor color = c.actualColor();
            for (auto& b : blocks_)
                ((*b).*setter)(color);
            return;
        };
        if (textColor_.keyChanged())
        {
            textColor_.updateColor();
            textColorValue_ = textColor_.actualColor();
            for (auto& b : blocks_)
                b->setColor(textColorValue_);
        }
        refresh(linkColor_, &BaseDrawingBlock::setLinkColor);
        refresh(selectionColor_, &BaseDrawingBlock::setSelectionColor);
        refresh(highlightColor_, &BaseDrawingBlock::setHighlightColor);
        refresh(highlightedTextColor_, &BaseDrawingBlock::setHighlightedTextColor);
    }

    void TextUnit::draw(QPainter* painter, int verticalPosition)
    {
        lastVerticalPosition_ = verticalPosition;
        refreshColors();
        const bool decision = linksUnderline_ == THEME_UNDERLINE ? linksUnderlinedByTheme() : linksUnderline_ == UNDERLINE;
        if (!underlineDecisionPushed_ || decision != underlineDecision_)
        {
            underlineDecision_ = decision;
            underlineDecisionPushed_ = true;
            for (auto& b : blocks_)
                b->setLinksUnderline(linksUnderline_);
        }
        drawBlocks(blocks_, painter, offset_, blockSpacing_, VerticalPosition(verticalPosition));
    }

    void TextUnit::drawSmart(QPainter* painter, int centerY)
    {
        refreshColors();
        const bool decision = linksUnderline_ == THEME_UNDERLINE ? linksUnderlinedByTheme() : linksUnderline_ == UNDERLINE;
        if (!underlineDecisionPushed_ || decision != underlineDecision_)
        {
            underlineDecision_ = decision;
            underlineDecisionPushed_ = true;
            for (auto& b : blocks_)
                b->setLinksUnderline(linksUnderline_);
        }
        drawBlocksSmart(blocks_, painter, offset_, centerY, blockSpacing_);
    }

    void TextUnit::setColor(const Styling::ColorParameter& color)
    {
        textColor_ = Styling::ColorContainer(color);
        textColorValue_ = textColor_.actualColor();
        for (auto& b : blocks_)
            b->setColor(textColorValue_);
    }

    void TextUnit::setColor(const QColor& color)
    {
        setColor(Styling::ColorParameter(color));
    }

    namespace
    {
        // Binds the container to the key and hands its colour to every block through `set`.
        void bindBlocksColor(Styling::ColorContainer& container, const Styling::ThemeColorKey& key, BlocksList& blocks,
                           void (BaseDrawingBlock::*set)(const QColor&))
        {
            container = Styling::ColorContainer(key);
            const QColor color = container.actualColor();
            for (auto& block : blocks)
                ((*block).*set)(color);
        }
    }

    void TextUnit::setLinkColor(const Styling::ThemeColorKey& color)
    {
        bindBlocksColor(linkColor_, color, blocks_, &BaseDrawingBlock::setLinkColor);
    }

    void TextUnit::setSelectionColor(const Styling::ThemeColorKey& color)
    {
        bindBlocksColor(selectionColor_, color, blocks_, &BaseDrawingBlock::setSelectionColor);
    }

    void TextUnit::setHighlightColor(const Styling::ThemeColorKey& color)
    {
        bindBlocksColor(highlightColor_, color, blocks_, &BaseDrawingBlock::setHighlightColor);
    }

    void TextUnit::setHighlightedTextColor(const Styling::ThemeColorKey& color)
    {
        bindBlocksColor(highlightedTextColor_, color, blocks_, &BaseDrawingBlock::setHighlightedTextColor);
    }

    void TextUnit::setEmojiSizeType(int type)
    {
        if (type == emojiSizeType_)
            return;
        emojiSizeType_ = type;
        if (!hasEmoji())
            return;
        applyToBlocks();
        if (highlightedTextColor_.isValid())
        {
            const QColor c = highlightedTextColor_.actualColor();
            for (auto& b : blocks_)
                b->setHighlightedTextColor(c);
        }
    }

    void TextUnit::setUnderline(bool on)
    {
        if (underlinePushed_ && on == underline_)
            return;
        underline_ = on;
        underlinePushed_ = true;
        for (auto& b : blocks_)
            b->setUnderline(on);
    }

    void TextUnit::setHighlighted(const QList<QString>& terms)
    {
        for (auto& b : blocks_)
            b->setHighlighted(terms);
    }

    void TextUnit::setHighlighted(bool on)
    {
        for (auto& b : blocks_)
            b->setHighlighted(on);
    }

    void TextUnit::setShadow(int dx, int dy, const QColor& color)
    {
        for (auto& b : blocks_)
            b->setShadow(dx, dy, color);
    }

    void TextUnit::applyLinks(const std::map<QString, QString>& links)
    {
        for (auto& b : blocks_)
            b->applyLinks(links);
    }

    void TextUnit::applyLinksFont(const QFont& font)
    {
        for (auto& b : blocks_)
            b->applyLinksFont(font);
    }

    void TextUnit::disableCommands()
    {
        for (auto& b : blocks_)
            b->disableCommands();
    }

    QString TextUnit::getText() const
    {
        return getBlocksText(blocks_);
    }

    Data::FString TextUnit::getSelectedText(int textType) const
    {
        if (text_.hasFormats())
            return getBlocksSelectedFormattedText(blocks_);
        return Data::FString(getBlocksSelectedText(blocks_, textType));
    }

    void TextUnit::select(QPoint from, QPoint to)
    {
        selectBlocks(blocks_, mapPoint(from), mapPoint(to));
    }

    void TextUnit::clearSelection()
    {
        for (auto& b : blocks_)
            b->clearSelection();
    }

    void TextUnit::fixSelection()
    {
        for (auto& b : blocks_)
            b->fixSelection();
    }

    void TextUnit::releaseSelection()
    {
        for (auto& b : blocks_)
            b->releaseSelection();
    }

    void TextUnit::selectAll()
    {
        for (auto& b : blocks_)
            b->selectAll();
    }

    bool TextUnit::isSelected() const
    {
        return std::any_of(blocks_.begin(), blocks_.end(), [](const BlockPtr& b) { return b->isSelected(); });
    }

    bool TextUnit::isAllSelected() const
    {
        return std::all_of(blocks_.begin(), blocks_.end(), [](const BlockPtr& b) { return b->isAllSelected(); });
    }

    void TextUnit::clicked(QPoint point, const HashtagHandler& linkCallback, const QString& context)
    {
        blocksClicked(blocks_, mapPoint(point), linkCallback, context);
    }

    void TextUnit::doubleClicked(QPoint point, bool fixSelection, const std::function<void(bool)>& callback)
    {
        const bool result = blocksDoubleClicked(blocks_, mapPoint(point), fixSelection);
        if (callback)
            callback(result);
    }

    std::optional<WordWithBoundary> TextUnit::getWordAt(QPoint point) const
    {
        return getBlocksWordAt(blocks_, mapPoint(point), true);
    }

    bool TextUnit::isOverLink(QPoint point) const
    {
        return isBlocksOverLink(blocks_, mapPoint(point), blockSpacing_);
    }

    LinkInfo TextUnit::getTooltipInfo(QPoint point) const
    {
        return getBlocksTooltipInfo(blocks_, mapPoint(point), blockSpacing_);
    }

    QList<QRect> TextUnit::getLinkRects() const
    {
        QList<QRect> result;
        int top = offset_.y();
        for (const auto& b : blocks_)
        {
            for (auto r : b->getLinkRects())
                result.append(r.translated(offset_.x(), top));
            top += b->getCachedHeight() + blockSpacing_;
        }
        return result;
    }

    QRect TextUnit::getWordRect(const QString& text) const
    {
        for (const auto& b : blocks_)
        {
            const QRect r = b->getWordRect(text);
            if (r.isValid())
                return r;
        }
        return {};
    }
}
