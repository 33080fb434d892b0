#pragma once

// Requesters of images being fetched: the first request of an address starts the download,
// later ones only wait for its result.

#include <mutex>
#include <vector>

#include <QHash>
#include <QString>

#include "core/wim/loader/async_handler.h"

namespace core::wim
{
    class in_flight_downloads
    {
    public:
        // Appends the handler; true when a download of the address was already listed.
        bool add_handler(const QString& url, file_info_handler handler);
        // The address's handlers in the order they came, removed from the table.
        std::vector<file_info_handler> take_handlers(const QString& url);

    private:
        std::mutex mutex_;
        QHash<QString, std::vector<file_info_handler>> handlers_;
    };
}
