#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <array>
#include <cstdint>

namespace Emoji
{
    // One emoji as up to ten code points; unused slots are 0 and the first 0 ends the code.
    class EmojiCode
    {
    public:
        static constexpr int maxSize = 10;

        EmojiCode() = default;
        explicit EmojiCode(char32_t codePoint) { slots_[0] = codePoint; }

        int size() const noexcept;
        bool isEmpty() const noexcept { return slots_[0] == 0; }
        char32_t at(int i) const noexcept { return slots_[size_t(i)]; }
        bool contains(char32_t codePoint) const noexcept;
        // A copy with the code point appended; a full code stays as it is.
        EmojiCode withCodePoint(char32_t codePoint) const;
        QString toQString() const;

        bool operator==(const EmojiCode& other) const noexcept { return slots_ == other.slots_; }
        bool operator!=(const EmojiCode& other) const noexcept { return !(*this == other); }

    private:
        std::array<char32_t, maxSize> slots_{};
    };

    // The slots summed up, then 64-bit FNV-1a over the sum's bytes.
    size_t qHash(const EmojiCode& code, size_t seed = 0) noexcept;
    uint64_t fnv1a64(uint64_t value) noexcept;
}

Q_DECLARE_METATYPE(Emoji::EmojiCode)
