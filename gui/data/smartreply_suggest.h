#pragma once

#include <QtCore/QString>

#include <optional>
#include <variant>

namespace core
{
    class icollection;
    class coll_helper;
}

namespace Utils
{
    // The id of a shared file: a file id and an optional source id.
    struct FileSharingId
    {
        QString fileId;
        std::optional<QString> sourceId;
    };

    // "https://", the product's file-sharing address, "/" and the file id, then "?source=" and
    // the source id when there is one.
    QString fileSharingUrl(const FileSharingId& id);
}

namespace Data
{
    // A suggested reply: a sticker (types 1 and 2) or a text (type 3).
    struct SmartreplySuggest
    {
        enum Type : int32_t
        {
            sticker_smartreply = 1,
            sticker_by_text = 2,
            text_smartreply = 3,
        };

        int32_t type = 0;
        int64_t msgId = -1;
        QString contact;
        std::variant<QString, Utils::FileSharingId> data;

        bool isStickerType() const { return type == sticker_smartreply || type == sticker_by_text; }
        bool isTextType() const { return type == text_smartreply; }
        void serialize(core::icollection* collection) const;
        static void unserialize(SmartreplySuggest& suggest, const core::coll_helper& collection);
    };
}
