#pragma once

// Marks a downloaded file as coming from the internet, so that the system and other programs
// treat it with the caution they give a file a browser downloaded.

#include <cstdint>

#include <QString>

namespace core::tools
{
    struct zone_identifier
    {
        QString file;
        // the address the file came from
        QString referrer;
        // the product's page named in the mark
        QString host;
    };

    // 0 when the mark was written, 3 when it could not be written, 4 when there is no file.
    int32_t write_zone_identifier(const zone_identifier& info);

    // The origin address stored in a file's mark; empty when it has none.
    QString read_zone_origin(const QString& file);
}
