// The dispatcher's sticker requests, and the routing of the core's sticker replies to the
// sticker cache.

#include "gui/core_dispatcher.h"

#include "gui/cache/stickers/stickers.h"

namespace Ui
{
    void core_dispatcher::initStickersMessageMap()
    {
        registerHandler("stickers/meta/get/result", &core_dispatcher::onStickersMetaGetResult);
        registerHandler("stickers/sticker/get/result", &core_dispatcher::onStickersStickerGetResult);
        registerHandler("stickers/set_icon", &core_dispatcher::onStickersSetIcon);
        registerHandler("stickers/set_icon_big", &core_dispatcher::onStickersSetIconBig);
    }

    void core_dispatcher::onStickersMetaGetResult(int64_t, core::coll_helper helper)
    {
        Stickers::setMeta(helper);
        Q_EMIT onStickers();
    }

    void core_dispatcher::onStickersStickerGetResult(int64_t, core::coll_helper helper)
    {
        Stickers::setStickerData(helper);
    }

    void core_dispatcher::onStickersSetIcon(int64_t, core::coll_helper helper)
    {
        if (!helper.is_value_exist("error") || helper.get_value_as_int("error") == 0)
            Stickers::setSetIcon(helper);
    }

    void core_dispatcher::onStickersSetIconBig(int64_t, core::coll_helper helper)
    {
        if (!helper.is_value_exist("error") || helper.get_value_as_int("error") == 0)
            Stickers::setSetBigIcon(helper);
    }

    qint64 core_dispatcher::getSticker(const Utils::FileSharingId& _fsId, int _size)
    {
        gui_coll_helper coll(createCollection(), true);
        coll.set_value_as_qstring("file_id", _fsId.fileId);
        if (_fsId.sourceId)
            coll.set_value_as_qstring("source_id", *_fsId.sourceId);
        coll.set_value_as_int("size", _size);
        return postMessageToCore("stickers/sticker/get", coll.get());
    }

    qint64 core_dispatcher::getSticker(int _setId, int _stickerId, int _size)
    {
        gui_coll_helper coll(createCollection(), true);
        coll.set_value_as_int("set_id", _setId);
        coll.set_value_as_int("sticker_id", _stickerId);
        coll.set_value_as_int("size", _size);
        return postMessageToCore("stickers/sticker/get", coll.get());
    }

    qint64 core_dispatcher::cancelStickers(const QList<Utils::FileSharingId>& _fsIds, int _size)
    {
        if (_fsIds.isEmpty())
            return -1;
        gui_coll_helper coll(createCollection(), true);
        coll.set_value_as_int("size", _size);
        core::ibase_ptr<core::iarray> ids(coll->create_array());
        ids->reserve(static_cast<int32_t>(_fsIds.size()));
        for (const auto& id : _fsIds)
        {
            appendCollection(coll.get(), ids.get(), [&id](gui_coll_helper& item) {
                item.set_value_as_qstring("file_id", id.fileId);
                if (id.sourceId)
                    item.set_value_as_qstring("source_id", *id.sourceId);
            });
        }
        coll.set_value_as_array("ids", ids.get());
        return postMessageToCore("stickers/sticker/get/cancel", coll.get());
    }

    qint64 core_dispatcher::getSetBigIcon(int _setId)
    {
        gui_coll_helper coll(createCollection(), true);
        coll.set_value_as_int("set_id", _setId);
        return postMessageToCore("stickers/big_set_icon/get", coll.get());
    }

    void core_dispatcher::cleanSetBigIcon(int _setId)
    {
        gui_coll_helper coll(createCollection(), true);
        coll.set_value_as_int("set_id", _setId);
        postMessageToCore("stickers/big_set_icon/clean", coll.get());
    }

    int64_t core_dispatcher::searchStickersStore(const QString& _term)
    {
        Stickers::clearSearchResult();
        gui_coll_helper coll(createCollection(), true);
        coll.set_value_as_qstring("term", _term);
        return postMessageToCore("stickers/store/search", coll.get());
    }
}
