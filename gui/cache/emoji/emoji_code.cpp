#include "gui/cache/emoji/emoji_code.h"

namespace Emoji
{
    int EmojiCode::size() const noexcept
    {
        int n = 0;
        while (n < maxSize && slots_[size_t(n)] != 0)
            ++n;
        return n;
    }

    bool EmojiCode::contains(char32_t codePoint) const noexcept
    {
        for (const char32_t c : slots_)
        {
            if (c == 0)
                return false;
            if (c == codePoint)
                return true;
        }
        return false;
    }

    EmojiCode EmojiCode::withCodePoint(char32_t codePoint) const
    {
        EmojiCode result = *this;
        const int n = size();
        if (n < maxSize)
            result.slots_[size_t(n)] = codePoint;
        return result;
    }

    QString EmojiCode::toQString() const
    {
        const int n = size();
        return QString::fromUcs4(slots_.data(), n);
    }

    uint64_t fnv1a64(uint64_t value) noexcept
    {
        uint64_t hash = 14695981039346656037ull;
        for (int i = 0; i < 8; ++i)
        {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
        return hash;
    }

    size_t qHash(const EmojiCode& code, size_t seed) noexcept
    {
        uint64_t sum = 0;
        for (int i = 0; i < EmojiCode::maxSize; ++i)
            sum += code.at(i);
        return size_t(fnv1a64(sum)) ^ seed;
    }
}
