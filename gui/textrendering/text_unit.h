#pragma once
// A text unit: a formatted text laid out as drawing blocks, with its fonts, colours and
// layout flags. Widgets build one, give it parameters, lay it out for a width and paint it.

#include "gui/styles/theme_colors.h"
#include "gui/textrendering/text_drawing_block.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QFont>

#include <memory>

class QPainter;

namespace Ui::TextRendering
{
    enum CodeMarkup
    {
        NO_CODE_MARKUP = 0,
        INLINE_CODE_MARKUP = 1,
        BLOCK_CODE_MARKUP = 2,
        ALL_CODE_MARKUP = 3,
    };

    class TextUnit
    {
    public:
        struct InitializeParameters
        {
            InitializeParameters(QFont f, Styling::ColorParameter c)
                : font(f), monospaceFont(f), color(std::move(c))
            {
            }

            QFont font;
            QFont monospaceFont;
            Styling::ColorParameter color;
            Styling::ThemeColorKey linkColor;
            Styling::ThemeColorKey selectionColor;
            Styling::ThemeColorKey highlightColor;
            int align = LEFT;
            int lineBreak = PREFER_WIDTH;
            int linksUnderline = NO_UNDERLINE;
            bool underline = false;
            int maxLinesCount = -1;
            int blockSpacing = 0;
        };

        TextUnit();
        TextUnit(const Data::FString& text, const Data::MentionMap& mentions, LinksVisibility linksVisibility,
                 ProcessLineFeeds processLineFeeds, int emojiSizeType);
        TextUnit(BlocksList&& blocks, const Data::MentionMap& mentions, LinksVisibility linksVisibility,
                 ProcessLineFeeds processLineFeeds, int emojiSizeType);
        ~TextUnit();
        TextUnit(const TextUnit&) = delete;
        TextUnit& operator=(const TextUnit&) = delete;

        void init(const InitializeParameters& params);
        int setText(const Data::FString& text, const Styling::ThemeColorKey& color = {}, int parseMode = 0);
        int setText(const QString& text, const Styling::ThemeColorKey& color = {}, int parseMode = 0);
        void setTextAndMentions(const Data::FString& text, const Data::MentionMap& mentions, int parseMode = 0);
        void setMentions(const Data::MentionMap& mentions);
        void append(std::unique_ptr<TextUnit>& other);
        void appendBlocks(std::unique_ptr<TextUnit>& other);
        void setColorForAppended(const Styling::ThemeColorKey& color);

        int getHeight(int width, bool force = false);
        int evaluateDesiredSize();
        int desiredWidth() const;
        QSize cachedSize() const { return cachedSize_; }
        int getLinesCount() const;
        int getLastLineWidth() const;
        int getMaxLineWidth() const;
        int getTextWidth() const;
        int getSourceTextWidth() const;
        void setOffsets(int x, int y) { offset_ = QPoint(x, y); }
        QPoint offset() const { return offset_; }
        int horOffset() const { return offset_.x(); }
        int verOffset() const { return offset_.y(); }
        QRect getRect() const { return QRect(offset_, cachedSize_); }
        bool contains(const QPoint& point) const { return getRect().contains(point); }
        QPoint mapPoint(QPoint point) const;
        int setMaxHeight(int height);
        void setLineSpacing(int spacing) { lineSpacing_ = spacing; }
        void setAlign(int align);
        int getAlign() const { return align_; }
        void elide(int width);
        bool isElided() const;
        void setLastLineWidth(int width);
        bool isEmpty() const { return blocks_.empty(); }
        bool isBigEmoji() const { return bigEmoji_; }
        int emojiOnlyCount() const;
        bool hasEmoji() const;
        int getLastItemNumber() const;

        void draw(QPainter* painter, int verticalPosition = TOP);
        void drawSmart(QPainter* painter, int centerY);
        void setColor(const Styling::ColorParameter& color);
        void setColor(const QColor& color);
        QColor getColor() const { return textColorValue_; }
        Styling::ThemeColorKey getColorKey() const { return textColor_.key(); }
        void setLinkColor(const Styling::ThemeColorKey& color);
        Styling::ThemeColorKey getLinkColorKey() const { return linkColor_.key(); }
        void setSelectionColor(const Styling::ThemeColorKey& color);
        void setHighlightColor(const Styling::ThemeColorKey& color);
        void setHighlightedTextColor(const Styling::ThemeColorKey& color);
        void setEmojiSizeType(int type);
        void setUnderline(bool on);
        void setHighlighted(const QList<QString>& terms);
        void setHighlighted(bool on);
        void setShadow(int dx, int dy, const QColor& color);
        void applyLinks(const std::map<QString, QString>& links);
        void applyLinksFont(const QFont& font);
        void disableCommands();
        const QFont& getFont() const { return font_; }
        int linksVisibility() const { return linksVisibility_; }
        const Data::MentionMap& getMentions() const { return mentions_; }

        QString getText() const;
        Data::FString getSourceText() const { return text_; }
        // The selection as a formatted string; textType 1 gives mentions as their source markup
        // when the text carries no formats.
        Data::FString getSelectedText(int textType = 0) const;

        void select(QPoint from, QPoint to);
        void clearSelection();
        void fixSelection();
        void releaseSelection();
        void selectAll();
        bool isSelected() const;
        bool isAllSelected() const;
        void clicked(QPoint point, const HashtagHandler& linkCallback = {}, const QString& context = {});
        void doubleClicked(QPoint point, bool fixSelection, const std::function<void(bool)>& callback = {});
        std::optional<WordWithBoundary> getWordAt(QPoint point) const;
        bool isOverLink(QPoint point) const;
        LinkInfo getTooltipInfo(QPoint point) const;
        QList<QRect> getLinkRects() const;
        QRect getWordRect(const QString& text) const;

        const BlocksList& blocks() const { return blocks_; }
        BlocksList& blocks() { return blocks_; }
        // Appends the prepared text to target and re-targets the words onto it.
        void moveTextInto(Data::FString& target);

    private:
        void prepareText(const Data::FString& text);
        void applyToBlocks();
        void refreshColors();
        void setMaxLinesToBlocks();

        Data::FString text_;
        BlocksList blocks_;
        QPoint offset_;
        Data::MentionMap mentions_;
        LinksVisibility linksVisibility_ = SHOW_LINKS;
        ProcessLineFeeds processLineFeeds_ = KEEP_LINE_FEEDS;
        int emojiSizeType_ = 0;
        QFont font_;
        QFont monospaceFont_;
        Styling::ColorContainer textColor_;
        QColor textColorValue_;
        Styling::ColorContainer linkColor_;
        Styling::ColorContainer selectionColor_;
        Styling::ColorContainer highlightColor_;
        Styling::ColorContainer highlightedTextColor_;
        QSize cachedSize_;
        int align_ = LEFT;
        int maxLinesCount_ = -1;
        int maxHeight_ = -1;
        int lineSpacing_ = 0;
        int blockSpacing_ = 0;
        LineBreakType lineBreak_ = PREFER_WIDTH;
        LinksUnderline linksUnderline_ = THEME_UNDERLINE;
        bool underline_ = false;
        bool underlinePushed_ = false;
        bool underlineDecision_ = false;
        bool underlineDecisionPushed_ = false;
        bool bigEmoji_ = false;
        int lastVerticalPosition_ = TOP;
        size_t appendedBlocksStart_ = 0;
    };

    using TextUnitPtr = std::unique_ptr<TextUnit>;

    TextUnitPtr makeTextUnit(const Data::FString& text, const Data::MentionMap& mentions = {}, LinksVisibility linksVisibility = SHOW_LINKS,
                             ProcessLineFeeds processLineFeeds = KEEP_LINE_FEEDS, int emojiSizeType = 0, int codeMarkup = NO_CODE_MARKUP);
    TextUnitPtr makeTextUnit(const QString& text, const Data::MentionMap& mentions = {}, LinksVisibility linksVisibility = SHOW_LINKS,
                             ProcessLineFeeds processLineFeeds = KEEP_LINE_FEEDS, int emojiSizeType = 0);

    const QString& getEllipsis();
    // The ellipsis as a formatted string that lives for the whole process (words view it).
    const Data::FString& ellipsisString();
    void appendSourceText(Data::FString& target, TextUnit& unit);
    // Link-like words and words with a link, of every text block (paragraphs searched through).
    void collectLinkWords(const TextUnit& unit, std::vector<const TextWord*>& out);
    void forEachBlockOfType(const TextUnit& unit, int blockType, const std::function<void(const BaseDrawingBlock&, size_t)>& f);
}
