#include "core/wim/loader/in_flight_downloads.h"

namespace core::wim
{
    bool in_flight_downloads::add_handler(const QString& url, file_info_handler handler)
    {
        std::lock_guard lock(mutex_);
        const bool running = handlers_.contains(url);
        handlers_[url].push_back(std::move(handler));
        return running;
    }

    std::vector<file_info_handler> in_flight_downloads::take_handlers(const QString& url)
    {
        std::lock_guard lock(mutex_);
        return handlers_.take(url);
    }
}
