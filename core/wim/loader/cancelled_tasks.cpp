#include "core/wim/loader/cancelled_tasks.h"

#include <algorithm>

namespace core::wim
{
    void cancelled_tasks::add(const QString& key, int64_t id)
    {
        std::lock_guard lock(mutex_);
        marks_[key.toStdString()].push_back(id);
    }

    bool cancelled_tasks::is_cancelled(const QString& key, int64_t id) const
    {
        std::lock_guard lock(mutex_);
        const auto it = marks_.find(key.toStdString());
        return it != marks_.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
    }

    bool cancelled_tasks::remove(const QString& key, int64_t id)
    {
        std::lock_guard lock(mutex_);
        const auto it = marks_.find(key.toStdString());
        if (it == marks_.end())
            return false;
        const auto before = it->second.size();
        it->second.remove(id);
        const bool removed = it->second.size() != before;
        if (it->second.empty())
            marks_.erase(it);
        return removed;
    }

    void cancelled_tasks::remove_all(const QString& key)
    {
        std::lock_guard lock(mutex_);
        marks_.erase(key.toStdString());
    }
}
