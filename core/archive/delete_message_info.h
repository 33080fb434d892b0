#pragma once

#include <cstdint>

#include <QString>

namespace core::archive
{
    // One message to delete: its id, its internal id and whether it goes for everybody.
    struct delete_message_info
    {
        int64_t id = -1;
        QString internal_id;
        bool for_all = false;
    };
}
