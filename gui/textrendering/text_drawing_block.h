#pragma once
// Drawing blocks of a text unit: runs of text laid out in lines, empty lines, and
// paragraphs (quotes, code, lists) that hold blocks of their own.

#include "gui/data/message_buddy.h"
#include "gui/textrendering/text_word.h"

#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace Ui::TextRendering
{
    enum BlockType
    {
        TYPE_TEXT = 0,
        TYPE_NEW_LINE = 2,
        TYPE_PARAGRAPH = 4,
    };

    enum ParagraphType
    {
        PARAGRAPH_NONE = 0,
        QUOTE = 1,
        PRE = 2,
        ORDERED_LIST = 3,
        UNORDERED_LIST = 4,
    };

    enum LineBreakType
    {
        PREFER_SPACES = 0,
        PREFER_WIDTH = 1,
    };

    struct BlockParameters
    {
        QFont font;
        QFont monospaceFont;
        QColor textColor;
        QColor linkColor;
        QColor selectionColor;
        QColor highlightColor;
        HorizontalAlignment align = LEFT;
        int emojiSizeType = 0;
        LinksUnderline linksUnderline = NO_UNDERLINE;
        bool underline = false;
    };

    using HashtagHandler = std::function<void(const QString&)>;

    // The result of a hit test: a copy of the word under the point and, when asked for,
    // the spell-check range of the word under the point.
    struct WordWithBoundary
    {
        TextWord word;
        std::optional<SpellRange> boundary;
    };

    class BaseDrawingBlock
    {
    public:
        explicit BaseDrawingBlock(BlockType type) : type_(type) {}
        virtual ~BaseDrawingBlock() = default;
        BaseDrawingBlock(const BaseDrawingBlock&) = delete;
        BaseDrawingBlock& operator=(const BaseDrawingBlock&) = delete;

        BlockType getType() const { return type_; }

        virtual void setLinksUnderline(LinksUnderline) {}
        virtual void init(const BlockParameters& params) = 0;
        virtual void draw(QPainter* painter, QPoint& point, VerticalPosition position) = 0;
        virtual void drawSmart(QPainter* painter, QPoint& point, int centerY) = 0;
        virtual int getHeight(int width, int lineSpacing, bool force, bool insideSeveralBlocks) = 0;
        virtual int getCachedHeight() const = 0;
        virtual int getCachedWidth() const = 0;
        virtual void select(QPoint from, QPoint to) = 0;
        virtual void selectAll() = 0;
        virtual void fixSelection() = 0;
        virtual void clearSelection() = 0;
        virtual void releaseSelection() = 0;
        virtual bool isSelected() const = 0;
        virtual bool isAllSelected() const = 0;
        virtual QString getSelectedText(int textType) const = 0;
        virtual Data::FStringView getSelectedTextView() const = 0;
        virtual QString getText() const = 0;
        virtual Data::FString getSourceText() const = 0;
        virtual std::function<void()> clicked(QPoint point, const HashtagHandler& handler, const QString& context) const = 0;
        virtual bool doubleClicked(QPoint point, bool fixSelection) = 0;
        virtual bool isOverLink(QPoint point) const = 0;
        virtual LinkInfo getTooltipInfo(QPoint point) const = 0;
        virtual void applyMentions(const Data::MentionMap&) {}
        virtual void applyMentionsForView(const Data::MentionMap&) {}
        virtual int desiredWidth() const = 0;
        virtual void elide(int width, bool previousElided) = 0;
        virtual bool isElided() const = 0;
        virtual void setMaxLinesCount(int count, LineBreakType lineBreak) = 0;
        virtual void setMaxLinesCount(int count) = 0;
        virtual void setMargins(const QMargins&) {}
        virtual int getMaxLinesCount() const { return -1; }
        virtual void setLastLineWidth(int width) = 0;
        virtual int getLinesCount() const = 0;
        virtual void applyLinks(const std::map<QString, QString>& links) = 0;
        virtual void applyLinksFont(const QFont& font) = 0;
        virtual void setColor(const QColor& color) = 0;
        virtual void setLinkColor(const QColor& color) = 0;
        virtual void setSelectionColor(const QColor& color) = 0;
        virtual void setHighlightedTextColor(const QColor& color) = 0;
        virtual void setHighlightColor(const QColor& color) = 0;
        virtual void setColorForAppended(const QColor& color) = 0;
        virtual void appendWords(const QList<TextWord>& words) = 0;
        virtual const QList<TextWord>& getWords() const = 0;
        virtual QList<TextWord>& getWords() = 0;
        virtual void setHighlighted(const QList<QString>& terms) = 0;
        virtual void setHighlighted(bool on) = 0;
        virtual void setUnderline(bool on) = 0;
        virtual double getLastLineWidth() const = 0;
        virtual double getFirstLineHeight() const = 0;
        virtual double getMaxLineWidth() const = 0;
        virtual bool isEmpty() const = 0;
        virtual bool isBigEmojiOnly() const = 0;
        virtual void disableCommands() = 0;
        virtual bool isPreformatted() const { return false; }
        virtual QList<QRect> getLinkRects() const { return {}; }
        virtual std::optional<WordWithBoundary> getWordAt(QPoint, bool) const { return std::nullopt; }
        virtual void setShadow(int dx, int dy, const QColor& color) = 0;
        virtual void updateWordsView(const std::function<Data::FStringView(const Data::FStringView&)>& transform) = 0;
        virtual int getFirstSelectedItemNumber() const { return 1; }
        virtual int getLastItemNumber() const { return 1; }
        virtual QRect getWordRect(const QString&) const { return {}; }

    private:
        BlockType type_;
    };

    using BlockPtr = std::unique_ptr<BaseDrawingBlock>;
    using BlocksList = std::vector<BlockPtr>;

    class NewLineBlock final : public BaseDrawingBlock
    {
    public:
        explicit NewLineBlock(Data::FStringView view);

        void init(const BlockParameters& params) override { font_ = params.font; }
        void draw(QPainter*, QPoint& point, VerticalPosition) override { point.ry() += cachedHeight_; }
        void drawSmart(QPainter*, QPoint& point, int) override { point.ry() += cachedHeight_; }
        int getHeight(int width, int lineSpacing, bool force, bool insideSeveralBlocks) override;
        int getCachedHeight() const override { return cachedHeight_; }
        int getCachedWidth() const override { return 0; }
        void select(QPoint, QPoint) override {}
        void selectAll() override {}
        void fixSelection() override {}
        void clearSelection() override {}
        void releaseSelection() override {}
        bool isSelected() const override { return false; }
        bool isAllSelected() const override { return true; }
        QString getSelectedText(int) const override { return QStringLiteral("\n"); }
        Data::FStringView getSelectedTextView() const override { return view_; }
        QString getText() const override { return QStringLiteral("\n"); }
        Data::FString getSourceText() const override { return Data::FString(QStringLiteral("\n")); }
        std::function<void()> clicked(QPoint, const HashtagHandler&, const QString&) const override { return {}; }
        bool doubleClicked(QPoint, bool) override { return false; }
        bool isOverLink(QPoint) const override { return false; }
        LinkInfo getTooltipInfo(QPoint) const override { return {}; }
        int desiredWidth() const override { return 0; }
        void elide(int, bool) override {}
        bool isElided() const override { return false; }
        void setMaxLinesCount(int count, LineBreakType) override { visible_ = count != 0; }
        void setMaxLinesCount(int count) override { visible_ = count != 0; }
        void setLastLineWidth(int) override {}
        int getLinesCount() const override { return 1; }
        void applyLinks(const std::map<QString, QString>&) override {}
        void applyLinksFont(const QFont&) override {}
        void setColor(const QColor&) override {}
        void setLinkColor(const QColor&) override {}
        void setSelectionColor(const QColor&) override {}
        void setHighlightedTextColor(const QColor&) override {}
        void setHighlightColor(const QColor&) override {}
        void setColorForAppended(const QColor&) override {}
        void appendWords(const QList<TextWord>&) override {}
        const QList<TextWord>& getWords() const override;
        QList<TextWord>& getWords() override;
        void setHighlighted(const QList<QString>&) override {}
        void setHighlighted(bool) override {}
        void setUnderline(bool) override {}
        double getLastLineWidth() const override { return 0; }
        double getFirstLineHeight() const override { return cachedHeight_; }
        double getMaxLineWidth() const override { return 0; }
        bool isEmpty() const override { return false; }
        bool isBigEmojiOnly() const override { return false; }
        void disableCommands() override {}
        void setShadow(int, int, const QColor&) override {}
        void updateWordsView(const std::function<Data::FStringView(const Data::FStringView&)>& transform) override { view_ = transform(view_); }

    private:
        QFont font_;
        int cachedHeight_ = 0;
        Data::FStringView view_;
        bool visible_ = true;
    };

    class TextDrawingBlock final : public BaseDrawingBlock
    {
    public:
        TextDrawingBlock(Data::FStringView view, int parseMode, LinksVisibility linksVisibility);
        TextDrawingBlock(const QList<TextWord>& words, const BaseDrawingBlock* templateBlock, int parseMode);

        void setLinksUnderline(LinksUnderline mode) override;
        void init(const BlockParameters& params) override;
        void draw(QPainter* painter, QPoint& point, VerticalPosition position) override;
        void drawSmart(QPainter* painter, QPoint& point, int centerY) override;
        int getHeight(int width, int lineSpacing, bool force, bool insideSeveralBlocks) override;
        int getCachedHeight() const override { return cachedSize_.height(); }
        int getCachedWidth() const override { return cachedSize_.width(); }
        void select(QPoint from, QPoint to) override;
        void selectAll() override;
        void fixSelection() override { selectionFixed_ = true; }
        void clearSelection() override;
        void releaseSelection() override;
        bool isSelected() const override;
        bool isAllSelected() const override;
        QString getSelectedText(int textType) const override;
        Data::FStringView getSelectedTextView() const override;
        QString getText() const override;
        Data::FString getSourceText() const override;
        std::function<void()> clicked(QPoint point, const HashtagHandler& handler, const QString& context) const override;
        bool doubleClicked(QPoint point, bool fixSelection) override;
        bool isOverLink(QPoint point) const override;
        LinkInfo getTooltipInfo(QPoint point) const override;
        void applyMentions(const Data::MentionMap& mentions) override;
        void applyMentionsForView(const Data::MentionMap& mentions) override { applyMentions(mentions); }
        int desiredWidth() const override;
        void elide(int width, bool previousElided) override;
        bool isElided() const override { return elided_ && !words_.isEmpty(); }
        void setMaxLinesCount(int count, LineBreakType lineBreak) override { maxLinesCount_ = count; lineBreak_ = lineBreak; }
        void setMaxLinesCount(int count) override { maxLinesCount_ = count; }
        void setMargins(const QMargins& margins) override { margins_ = margins; }
        int getMaxLinesCount() const override { return maxLinesCount_; }
        void setLastLineWidth(int width) override { lastLineWidth_ = width; }
        int getLinesCount() const override { return int(lines_.size()); }
        void applyLinks(const std::map<QString, QString>& links) override;
        void applyLinksFont(const QFont& font) override;
        void setColor(const QColor& color) override;
        void setLinkColor(const QColor& color) override { linkColor_ = color; }
        void setSelectionColor(const QColor& color) override { selectionColor_ = color; }
        void setHighlightedTextColor(const QColor& color) override { highlightTextColor_ = color; }
        void setHighlightColor(const QColor& color) override { highlightColor_ = color; }
        void setColorForAppended(const QColor& color) override;
        void appendWords(const QList<TextWord>& words) override;
        const QList<TextWord>& getWords() const override { return words_; }
        QList<TextWord>& getWords() override { return words_; }
        void setHighlighted(const QList<QString>& terms) override;
        void setHighlighted(bool on) override;
        void setUnderline(bool on) override;
        double getLastLineWidth() const override;
        double getFirstLineHeight() const override;
        double getMaxLineWidth() const override;
        bool isEmpty() const override { return words_.isEmpty(); }
        bool isBigEmojiOnly() const override { return bigEmoji_; }
        void disableCommands() override;
        QList<QRect> getLinkRects() const override;
        std::optional<WordWithBoundary> getWordAt(QPoint point, bool withBoundary) const override;
        void setShadow(int dx, int dy, const QColor& color) override;
        void updateWordsView(const std::function<Data::FStringView(const Data::FStringView&)>& transform) override;
        QRect getWordRect(const QString& text) const override;

        int parseMode() const { return parseMode_; }
        const QList<QList<TextWord>>& lines() const { return lines_; }
        int lineHeight() const { return lineHeight_; }

    private:
        struct LayoutState;
        bool fillLines(LayoutState& state);
        void startLine(LayoutState& state, TextWord t, double ww);
        void closeLine(LayoutState& state);
        bool needsBreakBefore(LayoutState& state, qsizetype index, double ww) const;
        bool bracketRule(LayoutState& state, qsizetype index, double ww) const;
        bool runOverflows(const LayoutState& state, qsizetype index, double ww, qsizetype to) const;
        QList<TextWord> elideWords(const QList<TextWord>& line, int width, int fullWidth, bool forceEllipsis) const;
        void calcDesiredWidth();
        void addLinkRect(const QRect& rect, const TextWord& word, LayoutState* state);
        template <typename F> void forAllWords(F f);
        int lineShift(qsizetype lineIndex) const;
        // The index of the line whose y range holds y strictly, or -1.
        qsizetype lineAt(int y) const;
        void selectLine(QList<TextWord>& line, int xStart, int xEnd, bool continuesBelow, bool rtl);

        QList<TextWord> words_;
        QList<TextWord> fullWords_;
        int parseMode_ = 0;
        QList<QList<TextWord>> lines_;
        QList<QRect> linkRects_;
        std::map<int, LinkInfo> links_;
        QMargins margins_;
        QColor linkColor_;
        QColor selectionColor_;
        QColor highlightColor_;
        QColor highlightTextColor_;
        int lineHeight_ = 0;
        double cachedDesiredWidth_ = 0;
        double fullDesiredWidth_ = 0;
        mutable double cachedMaxLineWidth_ = -1;
        QSize cachedSize_;
        bool elided_ = false;
        HorizontalAlignment align_ = LEFT;
        int maxLinesCount_ = -1;
        int appendedFrom_ = -1;
        LineBreakType lineBreak_ = PREFER_WIDTH;
        int lineSpacing_ = 0;
        bool selectionFixed_ = false;
        int lastLineWidth_ = -1;
        bool bigEmoji_ = false;
    };

    class TextDrawingParagraph final : public BaseDrawingBlock
    {
    public:
        TextDrawingParagraph(BlocksList&& blocks, ParagraphType paragraphType, bool hasTopMargin, int startIndex);

        void init(const BlockParameters& params) override;
        void draw(QPainter* painter, QPoint& point, VerticalPosition position) override;
        void drawSmart(QPainter* painter, QPoint& point, int centerY) override;
        int getHeight(int width, int lineSpacing, bool force, bool insideSeveralBlocks) override;
        int getCachedHeight() const override { return cachedSize_.height(); }
        int getCachedWidth() const override { return cachedSize_.width(); }
        void select(QPoint from, QPoint to) override;
        void selectAll() override;
        void fixSelection() override;
        void clearSelection() override;
        void releaseSelection() override;
        bool isSelected() const override;
        bool isAllSelected() const override;
        QString getSelectedText(int textType) const override;
        Data::FStringView getSelectedTextView() const override;
        QString getText() const override;
        Data::FString getSourceText() const override;
        std::function<void()> clicked(QPoint point, const HashtagHandler& handler, const QString& context) const override;
        bool doubleClicked(QPoint point, bool fixSelection) override;
        bool isOverLink(QPoint point) const override;
        LinkInfo getTooltipInfo(QPoint point) const override;
        void applyMentions(const Data::MentionMap& mentions) override;
        void applyMentionsForView(const Data::MentionMap& mentions) override;
        int desiredWidth() const override;
        void elide(int width, bool previousElided) override;
        bool isElided() const override;
        void setMaxLinesCount(int count, LineBreakType lineBreak) override;
        void setMaxLinesCount(int count) override;
        void setLastLineWidth(int width) override;
        int getLinesCount() const override;
        void applyLinks(const std::map<QString, QString>& links) override;
        void applyLinksFont(const QFont& font) override;
        void setColor(const QColor& color) override;
        void setLinkColor(const QColor& color) override;
        void setSelectionColor(const QColor& color) override;
        void setHighlightedTextColor(const QColor& color) override;
        void setHighlightColor(const QColor& color) override;
        void setColorForAppended(const QColor& color) override;
        void appendWords(const QList<TextWord>& words) override;
        const QList<TextWord>& getWords() const override;
        QList<TextWord>& getWords() override;
        void setHighlighted(const QList<QString>& terms) override;
        void setHighlighted(bool on) override;
        void setUnderline(bool on) override;
        double getLastLineWidth() const override;
        double getFirstLineHeight() const override;
        double getMaxLineWidth() const override;
        bool isEmpty() const override { return false; }
        bool isBigEmojiOnly() const override { return false; }
        void disableCommands() override;
        bool isPreformatted() const override { return paragraphType_ == PRE; }
        std::optional<WordWithBoundary> getWordAt(QPoint point, bool withBoundary) const override;
        void setShadow(int dx, int dy, const QColor& color) override;
        void updateWordsView(const std::function<Data::FStringView(const Data::FStringView&)>& transform) override;
        int getFirstSelectedItemNumber() const override;
        int getLastItemNumber() const override;

        ParagraphType paragraphType() const { return paragraphType_; }
        const BlocksList& blocks() const { return blocks_; }
        const QMargins& insets() const { return insets_; }

    private:
        BlocksList blocks_;
        QMargins insets_;
        int topMargin_ = 0;
        ParagraphType paragraphType_;
        QSize cachedSize_;
        QFont font_;
        QColor color_;
        int startIndex_ = 1;
    };

    // Operations of a unit over its block list.
    int getBlocksHeight(const BlocksList& blocks, int width, int lineSpacing, int blockSpacing, int maxHeight, bool force);
    void drawBlocks(const BlocksList& blocks, QPainter* painter, QPoint point, int blockSpacing, VerticalPosition position);
    void drawBlocksSmart(const BlocksList& blocks, QPainter* painter, QPoint point, int centerY, int blockSpacing);
    void elideBlocks(const BlocksList& blocks, int width);
    int getBlocksDesiredWidth(const BlocksList& blocks);
    int getBlocksLastLineWidth(const BlocksList& blocks);
    int getBlocksMaxLineWidth(const BlocksList& blocks);
    QString getBlocksText(const BlocksList& blocks);
    Data::FString getBlocksSourceText(const BlocksList& blocks);
    void blocksClicked(const BlocksList& blocks, QPoint point, const HashtagHandler& handler, const QString& context);
    void selectBlocks(const BlocksList& blocks, QPoint from, QPoint to);
    bool blocksDoubleClicked(const BlocksList& blocks, QPoint point, bool fixSelection);
    std::optional<WordWithBoundary> getBlocksWordAt(const BlocksList& blocks, QPoint point, bool withBoundary);
    QString getBlocksSelectedText(const BlocksList& blocks, int textType);
    // The selected views of the blocks joined into one view of the source; startNumber gets the
    // item number of the first selected list item when it is not 1.
    Data::FStringView getBlocksSelectedTextView(const BlocksList& blocks, int& startNumber);
    // The selection of the blocks as a formatted string, an ordered list starting at its first selected item.
    Data::FString getBlocksSelectedFormattedText(const BlocksList& blocks);
    bool isBlocksOverLink(const BlocksList& blocks, QPoint point, int blockSpacing);
    LinkInfo getBlocksTooltipInfo(const BlocksList& blocks, QPoint point, int blockSpacing);
    void appendBlocksWords(BlocksList& to, BlocksList& from);
    void appendAllBlocks(BlocksList& to, BlocksList& from);
    // Drops line feeds at both ends; a text of line feeds only becomes empty.
    QString trimLineFeeds(const QString& text);
}
