#include "core/wim/loader/reload_queue.h"

#include "common/log/log_categories.h"
#include "core/utils.h"

namespace core::wim
{
    reload_queue::reload_queue()
        : policy_(default_policy())
    {
        timer_.start();
    }

    bool reload_queue::add(callback task, int32_t previous_timeout, const QString& url)
    {
        if (url.isEmpty())
        {
            qCCritical(lcFileLoad) << "empty url unavailable";
            return false;
        }
        const int32_t timeout = next_delay(previous_timeout, policy_);
        std::lock_guard lock(mutex_);
        if (entries_.contains(url))
            return false;
        entries_.insert(url, entry{ timeout, now() + timeout, std::move(task) });
        qCInfo(lcFileLoad).noquote() << QString::asprintf("reload data by timeout %d ms, url = <%s>, queue size: %lld", timeout,
                                                          tools::hide_aimsid(url.toStdString()).c_str(),
                                                          static_cast<long long>(entries_.size()));
        return true;
    }

    reload_queue::entry reload_queue::take_expired(int64_t time)
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
        {
            if (it->deadline > time)
                continue;
            qCInfo(lcFileLoad).noquote() << QString::asprintf("resend %s, expired timeout %d", tools::hide_aimsid(it.key().toStdString()).c_str(),
                                                              it->timeout);
            entry taken = std::move(it.value());
            entries_.erase(it);
            return taken;
        }
        return {};
    }

    void reload_queue::process(const wim_packet_params& params)
    {
        for (auto taken = take_expired(now()); taken.task; taken = take_expired(now()))
            taken.task(params, taken.timeout);
    }

    size_t reload_queue::size() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(entries_.size());
    }
}
