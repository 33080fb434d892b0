#pragma once

#include "gui/cache/emoji/emoji_code.h"

#include <QtGui/QImage>

namespace Emoji
{
    // Emoji pictures are drawn from the colour emoji font at the size asked for and kept in a
    // process-wide cache, one image per emoji and size.
    QImage getEmoji(const EmojiCode& code, int size);
    // As getEmoji; the size 21 stands for the text emoji size of the current scale.
    QImage getEmojiImage(const EmojiCode& code, int size);
    // A fresh picture that neither reads nor fills the cache.
    QImage getEmojiUncached(const EmojiCode& code, int size);
    int textEmojiSize();
    int pickerEmojiSize();
    // Whether the emoji font draws the emoji as one picture of its own; the fully qualified
    // code is tried first, then the base name's code points.
    bool hasOwnImage(const QString& baseName, const EmojiCode& fullCode = {});
    // A size x size picture of the emoji; transparent when the font lacks it, null below 1 pixel.
    QImage renderEmojiFile(const QString& baseName, int size, const EmojiCode& fullCode = {});
    void clearEmojiCache();
    // The number of cached pictures.
    qsizetype emojiCacheSize();
}
