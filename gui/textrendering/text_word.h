#pragma once
// One word of a text unit: a view into the unit's formatted string plus its kind, link,
// width, style, selection, highlight and spell state. Mixed words hold sub-words.

#include "gui/data/fstring.h"
#include "gui/textrendering/emoji_sequence.h"
#include "gui/textrendering/text_rendering_types.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <optional>

namespace Ui::TextRendering
{
    using EmojiCode = EmojiByProperties::EmojiCode;

    struct SpellRange
    {
        int start = 0;
        int length = 0;
        int kind = 1;
        bool misspelled = false;
    };

    struct LinkInfo
    {
        QString url;
        QString text;
        QRect rect;
    };

    class TextWord
    {
    public:
        TextWord(Data::FStringView view, Space space, WordType type, LinksVisibility linksVisibility, int emojiSizeType);
        TextWord(const EmojiCode& code, Space space, int emojiSizeType);
        TextWord(Data::FStringView view, const EmojiCode& code, Space space, int emojiSizeType);

        TextWord(const TextWord&) = default;
        TextWord& operator=(const TextWord&) = default;
        TextWord(TextWord&& other) noexcept = default;
        TextWord& operator=(TextWord&& other) noexcept = default;

        // Text access. Mode 0: shown text; 1: source text; 2: text of the pieces.
        QString getText(int mode = 0) const;
        Data::FStringView getViewWithoutSpace() const;
        Data::FStringView getVisibleView() const;
        QStringView getVisibleText() const;
        const Data::FStringView& getView() const { return view_; }
        LinkInfo linkInfo() const;
        void setLinkTarget(const QString& target);
        // Set by the builders without re-typing the word.
        void setLinkTargetRaw(const QString& target) { linkTarget_ = target; }
        void setLinkRaw(const QString& link) { link_ = link; }
        const QString& getLinkTarget() const { return linkTarget_; }
        const QString& getLink() const { return link_; }
        QString disableCommand();

        WordType getType() const { return type_; }
        void setType(WordType type) { type_ = type; }
        Space getSpace() const { return space_; }
        void setSpace(Space space) { space_ = space; }
        bool isSpaceAfter() const { return space_ == WITH_SPACE_AFTER; }
        bool isEmoji() const { return type_ == EMOJI; }
        const EmojiCode& getCode() const { return code_; }
        LinksVisibility getLinksVisibility() const { return linksVisibility_; }
        void setLinksVisibility(LinksVisibility v) { linksVisibility_ = v; }
        unsigned int getFormatFlags() const { return formatFlags_; }
        void setFormatFlags(unsigned int flags) { formatFlags_ = flags; }
        const Data::FString& getDisplayText() const { return displayText_ ? *displayText_ : Data::FString::emptyString(); }
        bool hasDisplayText() const { return displayText_ && !displayText_->isEmpty(); }

        // Classification.
        bool isLinkLike() const;
        bool isClickableLink() const;
        bool hasLinkFormat() const;
        bool isSinglePunct() const;
        bool isSingleSpace() const;
        bool isMirroredPunct() const;
        bool isPlainPunct() const;
        bool isOpeningBracket() const;
        bool isClosingBracket() const;
        bool isOpeningQuote() const;
        bool isClosingQuote() const;
        bool isLeftPunct() const { return isOpeningBracket() || isOpeningQuote(); }
        bool isRightPunct() const { return isClosingBracket() || isClosingQuote(); }
        bool isMirrorOf(const TextWord& other) const;
        bool keepsOrderInRtl() const;
        // Whether the shown text (getText (0)) is right to left, without building it when possible.
        bool isRightToLeft() const;
        bool isFullSelected() const;
        bool isHighlightedToEnd() const;
        bool allowsLargeEmoji() const;

        // Style.
        void setBold(bool on);
        void setItalic(bool on);
        void setStrikethrough(bool on);
        void setUnderline(bool on);
        void setFont(const QFont& font);
        const QFont& getFont() const { return font_; }
        void setColor(const QColor& color);
        const QColor& getColor() const { return color_; }
        void applyFont(const QFont& font, const QFont& monospaceFont);
        void inheritStyle(const TextWord& parent);
        bool isLinkUnderlined() const;
        bool needsUnderline(LinksUnderline mode) const;
        void setLinksUnderline(LinksUnderline mode) { linksUnderline_ = mode; }
        LinksUnderline getLinksUnderline() const { return linksUnderline_; }
        void setShadow(int offsetX, int offsetY, const QColor& color);
        int shadowOffsetX() const { return shadowOffsetX_; }
        int shadowOffsetY() const { return shadowOffsetY_; }
        const QColor& shadowColor() const { return shadowColor_; }

        // Width.
        double calcWidth(int mode = 0, int emojiSizeLevel = 0, bool isLastInLine = false);
        void setWidth(double x, int emojiSizeLevel = 0);
        double cachedWidth() const { return width_; }
        double getSpaceWidth() const;
        int emojiPixelSize() const { return emojiPixelSize_; }
        int getEmojiSizeType() const { return emojiSizeType_; }
        void setEmojiSizeType(int type) { emojiSizeType_ = type; }
        int getCharIndexAt(double x) const;
        // The piece of a word with sub-words that fits x, and the rest (when any).
        QList<TextWord> splitByWidth(double x) const;
        bool isCutAtLineEnd() const { return isCutAtLineEnd_; }
        void markCutAtLineEnd() { isCutAtLineEnd_ = true; }

        // Selection.
        void select(int from, int to, bool isLast);
        void selectAll(bool withoutSpace);
        void clearSelection();
        bool isSelected() const { return selectedFrom_ != -1 && selectedTo_ != -1; }
        int selectedFrom() const { return selectedFrom_; }
        int selectedTo() const { return selectedTo_; }
        bool isSpaceSelected() const { return isSpaceSelected_; }
        void fixSelection() { isSelectionFixed_ = true; }
        void clearSelectionFix() { isSelectionFixed_ = false; }
        bool isSelectionFixed() const { return isSelectionFixed_; }

        // Highlight.
        void setHighlighted(int from, int to);
        void setHighlighted(bool on);
        void highlightTerms(const QList<QString>& terms);
        int highlightedFrom() const { return highlightedFrom_; }
        int highlightedTo() const { return highlightedTo_; }
        bool isHighlighted() const { return highlightedTo_ > highlightedFrom_; }
        bool isSpaceHighlighted() const { return isSpaceHighlighted_; }
        void setSpaceHighlighted(bool on) { isSpaceHighlighted_ = on; }

        // Spell check.
        const QList<SpellRange>& getSpellRanges() const;
        std::optional<SpellRange> getSpellRangeAt(double x) const;
        bool markMisspelled(const SpellRange& range);
        void setSpellError(bool on);
        bool hasSpellError() const { return hasSpellError_; }

        // Clicks.
        std::function<void()> clickHandler(const std::function<void(const QString&)>& hashtagHandler, const QString& context) const;
        std::function<void()> openLinkHandler(const QString& context) const;

        // Sub-words and display text.
        const QList<TextWord>& getSubwords() const { return subwords_; }
        bool hasSubwords() const { return !subwords_.isEmpty(); }
        void setSubwords(const QList<TextWord>& list);
        void setDisplayText(const Data::FStringView& view);
        void setDisplayText(const QString& text);
        // Whether the word is the mention "@[id]" of this id.
        bool matchesMention(QStringView id) const;

        void applyToView(const std::function<Data::FStringView(const Data::FStringView&)>& transform);

    private:
        void recogniseKind();
        void applyFormats();
        int visibleSize() const;
        void setView(const Data::FStringView& view) { view_ = view; }

        EmojiCode code_{};
        Space space_;
        WordType type_;
        Data::FStringView view_;
        QString linkTarget_;
        LinksUnderline linksUnderline_ = NO_UNDERLINE;
        QString link_;
        // Shared by the copies of the word: it never changes, only gets replaced.
        std::shared_ptr<const Data::FString> displayText_;
        int emojiPixelSize_ = 22;
        double width_ = 0;
        int selectedFrom_ = -1;
        int selectedTo_ = -1;
        double spaceWidth_ = 0;
        int highlightedFrom_ = 0;
        int highlightedTo_ = 0;
        bool isSpaceSelected_ = false;
        bool isSpaceHighlighted_ = false;
        bool isCutAtLineEnd_ = false;
        bool isSelectionFixed_ = false;
        bool hasSpellError_ = false;
        LinksVisibility linksVisibility_ = DONT_SHOW_LINKS;
        QFont font_;
        QColor color_;
        QList<TextWord> subwords_;
        mutable QList<SpellRange> spellRanges_;
        int emojiSizeType_ = 0;
        int shadowOffsetX_ = 0;
        int shadowOffsetY_ = 0;
        QColor shadowColor_;
        unsigned int formatFlags_ = 0;
    };
}
