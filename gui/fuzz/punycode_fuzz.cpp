// Host names of links in messages are encoded label by label before they are opened.
#include "gui/utils/punycode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the capacity; the rest are UTF-16 units.
    const int32_t capacity = data[0];
    std::vector<char16_t> source((size - 1) / 2);
    if (!source.empty())
        std::memcpy(source.data(), data + 1, source.size() * 2);
    std::vector<char16_t> out(size_t(capacity) + 1, 0xFFFF);
    int32_t status = 0;
    const int32_t length = Utils::punycodeEncode(source.data(), int32_t(source.size()), out.data(), capacity, &status);
    if (status >= 1 && status <= 4 && length != 0)
        __builtin_trap();
    if (out[size_t(capacity)] != 0xFFFF)
        __builtin_trap(); // never writes past the capacity
    if (status == 0 || status == 6)
    {
        if (length > capacity)
            __builtin_trap();
        for (int32_t i = 0; i < length; ++i)
        {
            if (out[size_t(i)] >= 0x80)
                __builtin_trap();
        }
        // The same label with room to spare gives the same text.
        std::vector<char16_t> again(size_t(length) + 1);
        int32_t second = 0;
        if (Utils::punycodeEncode(source.data(), int32_t(source.size()), again.data(), length + 1, &second) != length || second != 0
            || std::memcmp(again.data(), out.data(), size_t(length) * 2) != 0)
            __builtin_trap();
    }
    return 0;
}
