#pragma once

// The key of a download (a web address or a file-sharing id) and the names of the cache files
// under which the loader keeps what it downloads for a key.

#include <cstdint>

#include <QString>

namespace core::wim
{
    struct file_key
    {
        enum kind_t : int32_t
        {
            none = 0,
            url = 1,
            filesharing_id = 2,
        };

        QString text;
        int32_t kind = none;

        bool empty() const { return text.isEmpty(); }
    };

    enum cache_file_kind : int32_t
    {
        cache_plain = 0,
        // a preview picture
        cache_preview = 1,
        // a JSON document
        cache_metainfo = 2,
        // a picture or other content fetched by address
        cache_image = 3,
    };

    // The extension of a web address's last path segment ("." included, fewer than 6
    // characters, before any query or fragment); empty when it has none.
    QString url_extension(const QString& url);

    // The folder, the separator and the lower-case hexadecimal MD5 of the key's text, followed by
    // "lp" and the extension (preview), "lm.json" (metainfo), the extension (image) or nothing.
    QString cache_file_path(const QString& folder, const file_key& key, int32_t kind);
}
