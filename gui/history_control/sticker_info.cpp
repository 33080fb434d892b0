#include "gui/history_control/sticker_info.h"

#include "core/collection_helper.h"

namespace HistoryControl
{
    StickerInfoSptr StickerInfo::Make(core::icollection* collection)
    {
        const core::coll_helper c(collection, false);
        return Make(c.get_value_as_int("set_id"), c.get_value_as_int("sticker_id"));
    }

    StickerInfoSptr StickerInfo::Make(int32_t setId, int32_t stickerId)
    {
        return StickerInfoSptr(new StickerInfo(setId, stickerId));
    }
}
