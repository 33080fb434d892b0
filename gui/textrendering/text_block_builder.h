#pragma once
// Turns a formatted string into drawing blocks, and a line of it into words.

#include "gui/textrendering/text_drawing_block.h"

namespace Ui::TextRendering
{
    BlocksList parseForParagraphs(const Data::FString& text, int parseMode, const Data::MentionMap* mentions, LinksVisibility linksVisibility);
    BlocksList parseForBlocks(Data::FStringView view, int parseMode, const Data::MentionMap* mentions, LinksVisibility linksVisibility);
    void parseWords(int parseMode, Data::FStringView view, LinksVisibility linksVisibility, QList<TextWord>& words, WordType defaultType);
    // A word that became a link through a link format, cut around its URL; empty when not cut.
    QList<TextWord> splitLinkText(const TextWord& word);
    void updateWordsView(BlocksList& blocks, const Data::FString& text, int offset);
    core::data::format_type paragraphKindToFormat(ParagraphType kind);
    ParagraphType formatToParagraphKind(core::data::format_type type);
}
