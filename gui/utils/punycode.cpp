#include "gui/utils/punycode.h"

#include <array>
#include <cstddef>

namespace
{
    constexpr uint32_t base = 36;
    constexpr uint32_t tmin = 1;
    constexpr uint32_t tmax = 26;
    constexpr uint32_t skew = 38;
    constexpr uint32_t damp = 700;
    constexpr uint32_t initialBias = 72;
    constexpr uint32_t initialN = 128;
    constexpr int32_t maxCodePoints = 200;
    constexpr uint32_t overflowBound = 2147483647u - maxCodePoints;

    char16_t digit(uint32_t d)
    {
        return char16_t(d < 26 ? u'a' + d : u'0' + (d - 26));
    }

    uint32_t adapt(uint32_t delta, uint32_t points, bool first)
    {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        uint32_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) // 455
        {
            delta /= base - tmin;
            k += base;
        }
        return k + (base - tmin + 1) * delta / (delta + skew);
    }
}

namespace Utils
{
    int32_t punycodeEncode(const char16_t* source, int32_t sourceLength, char16_t* destination, int32_t capacity, int32_t* status)
    {
        if (!status || *status > 0)
            return 0;
        if (!source || sourceLength < -1 || (!destination && capacity > 0) || capacity < 0)
        {
            *status = PunycodeInvalidArgument;
            return 0;
        }

        // Read the code points; units of U+FE00-U+FFFF count but are left out.
        std::array<uint32_t, maxCodePoints> points{};
        int32_t count = 0;
        int32_t read = 0;
        for (int32_t i = 0; sourceLength < 0 ? source[i] != 0 : i < sourceLength; ++i)
        {
            uint32_t c = source[i];
            if (c >= 0xD800 && c <= 0xDFFF)
            {
                const bool hasLow = c <= 0xDBFF && (sourceLength < 0 || i + 1 < sourceLength) && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF;
                if (!hasLow)
                {
                    *status = PunycodeBadSurrogate;
                    return 0;
                }
                c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00);
                ++i;
            }
            if (++read > maxCodePoints)
            {
                *status = PunycodeTooLong;
                return 0;
            }
            if (c >= 0xFE00 && c <= 0xFFFF)
                continue;
            points[std::size_t(count++)] = c;
        }

        int32_t out = 0;
        auto put = [&out, destination, capacity](char16_t unit)
        {
            if (out < capacity)
                destination[out] = unit;
            ++out;
        };

        uint32_t basic = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            if (points[std::size_t(i)] < 0x80)
            {
                put(char16_t(points[std::size_t(i)]));
                ++basic;
            }
        }
        if (basic > 0)
            put(u'-');

        uint32_t n = initialN;
        uint32_t delta = 0;
        uint32_t bias = initialBias;
        uint32_t handled = basic;
        bool first = true;
        while (handled < uint32_t(count))
        {
            uint32_t m = 0x7FFFFFFF;
            for (int32_t i = 0; i < count; ++i)
            {
                if (points[std::size_t(i)] >= n && points[std::size_t(i)] < m)
                    m = points[std::size_t(i)];
            }
            if (m - n > (overflowBound - delta) / (handled + 1))
            {
                *status = PunycodeOverflow;
                return 0;
            }
            delta += (m - n) * (handled + 1);
            n = m;
            for (int32_t i = 0; i < count; ++i)
            {
                const uint32_t c = points[std::size_t(i)];
                if (c < n && ++delta == 0)
                {
                    *status = PunycodeOverflow;
                    return 0;
                }
                if (c != n)
                    continue;
                uint32_t q = delta;
                for (uint32_t k = base;; k += base)
                {
                    const uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
                    if (q < t)
                        break;
                    put(digit(t + (q - t) % (base - t)));
                    q = (q - t) / (base - t);
                }
                put(digit(q));
                bias = adapt(delta, handled + 1, first);
                first = false;
                delta = 0;
                ++handled;
            }
            ++delta;
            ++n;
        }

        if (out > capacity)
        {
            *status = PunycodeBufferTooSmall;
        }
        else if (out == capacity)
        {
            *status = PunycodeNotTerminated;
        }
        else
        {
            destination[out] = 0;
            if (*status == PunycodeNotTerminated)
                *status = PunycodeOk;
        }
        return out;
    }
}
