#include "core/wim/loader/downloadable_file_chunks.h"

#include <QHash>

namespace core::wim
{
    downloadable_file_chunks::downloadable_file_chunks(int32_t priority_, const QString& contact, const QString& url_, const QString& file_name_,
                                                       int64_t total_size_)
        : priority(priority_)
        , effective_priority(priority_)
        , url(url_)
        , file_name(file_name_)
        , tmp_file_name(file_name_ + QStringLiteral(".tmp"))
        , total_size(total_size_)
        , contact_hashes{ contact_hash(contact) }
    {
    }

    uint64_t downloadable_file_chunks::contact_hash(const QString& contact)
    {
        return static_cast<uint64_t>(qHash(contact, 0));
    }

    void downloadable_file_chunks::add_handler(int32_t new_priority, file_info_handler handler, int64_t id)
    {
        handlers.push_back(std::move(handler));
        {
            std::lock_guard lock(requesters_mutex);
            requesters.push_back(id);
        }
        if (new_priority < effective_priority)
        {
            priority = new_priority;
            effective_priority = new_priority;
        }
    }

    bool downloadable_file_chunks::has_requesters() const
    {
        std::lock_guard lock(requesters_mutex);
        return !requesters.empty();
    }

    bool downloadable_file_chunks::remove_requester(int64_t id)
    {
        std::lock_guard lock(requesters_mutex);
        const auto before = requesters.size();
        requesters.remove(id);
        return requesters.size() != before;
    }
}
