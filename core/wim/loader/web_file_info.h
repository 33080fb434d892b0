#pragma once

// The description of a file on its way to or from the server, written into the upload messages
// to the GUI ("files/upload/progress", "files/upload/result").

#include <cstdint>
#include <string>

#include <QString>

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    struct web_file_info
    {
        std::wstring file_name;
        int64_t file_size = 0;
        QString file_name_short;
        QString file_url;
        bool is_previewable = false;
        bool played = false;
        QString file_dlink;
        QString mime;
        QString md5;
        QString file_preview;
        QString file_preview_2k;
        QString file_id;
        int64_t bytes_transfer = 0;

        // Keys in the order file_size, file_name, file_name_short, file_url, is_previewable,
        // played, file_dlink, mime, md5, file_preview, file_preview_2k, file_id,
        // bytes_transfer; texts only when not empty.
        void serialize(coll_helper& coll) const;
    };
}
