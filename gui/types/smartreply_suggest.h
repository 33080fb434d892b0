#pragma once

#include <QtCore/QString>

#include <optional>
#include <variant>

namespace core
{
    class icollection;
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
        int32_t type = 0;
        int64_t msgId = -1;
        QString contact;
        std::variant<QString, Utils::FileSharingId> data;

        bool isStickerType() const { return type == 1 || type == 2; }
        bool isTextType() const { return type == 3; }
        void serialize(core::icollection* collection) const;
    };
}
