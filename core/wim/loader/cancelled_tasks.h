#pragma once

// The user's cancel marks: for each download key, the ids of the requests for it that the user
// cancelled. A mark lives from the abort until the stopped transfer's completion removes it.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include <QString>

namespace core::wim
{
    class cancelled_tasks
    {
    public:
        void add(const QString& key, int64_t id);
        bool is_cancelled(const QString& key, int64_t id) const;
        // Removes every occurrence of the id; true when one was there.
        bool remove(const QString& key, int64_t id);
        void remove_all(const QString& key);

    private:
        mutable std::mutex mutex_;
        std::unordered_map<std::string, std::list<int64_t>> marks_;
    };
}
