#pragma once

#include <cstdint>
#include <memory>

namespace core
{
    class icollection;
}

namespace HistoryControl
{
    class StickerInfo;
    using StickerInfoSptr = std::shared_ptr<StickerInfo>;

    // The sticker a message shows: its set and the sticker within it.
    class StickerInfo
    {
    public:
        // Reads "set_id" and "sticker_id" of a message's "sticker" collection; missing values are 0.
        static StickerInfoSptr Make(core::icollection* collection);
        static StickerInfoSptr Make(int32_t setId, int32_t stickerId);

        const int32_t SetId;
        const int32_t StickerId;

    private:
        StickerInfo(int32_t setId, int32_t stickerId) : SetId(setId), StickerId(stickerId) {}
    };
}
