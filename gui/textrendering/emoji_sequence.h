#pragma once
// Recognises emoji sequences from Unicode code-point ranges alone. A stand-in for the
// client's emoji table: callers go through these two names so the table can take over.

#include <QtCore/QStringView>

#include <array>

namespace Ui::TextRendering::EmojiByProperties
{
    // Up to 10 code points of one emoji, zero padded.
    using EmojiCode = std::array<char32_t, 10>;

    // Reads the longest emoji sequence at position; on success advances position past it,
    // fills code and returns true. Leaves both alone otherwise.
    bool parseEmojiAt(QStringView text, qsizetype& position, EmojiCode& code);

    QString codeToString(const EmojiCode& code);
}
