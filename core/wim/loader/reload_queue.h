#pragma once

// Downloads that failed for lack of network, each waiting under its address for a growing time
// until the session engine says requests may be sent again; then the due ones run.

#include <cstdint>
#include <functional>
#include <mutex>

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include "core/wim/retry_policy.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    class reload_queue
    {
    public:
        // Repeats a download with the session's current parameters and the wait it waited.
        using callback = std::function<void(const wim_packet_params& params, int32_t timeout)>;

        struct entry
        {
            int32_t timeout = 0;
            int64_t deadline = 0;
            callback task;
        };

        reload_queue();

        // Queues one retry per address, waiting the policy's next delay after the previous one.
        // False when it was refused: an empty address, or one that already waits (the earlier
        // entry stays).
        bool add(callback task, int32_t previous_timeout, const QString& url);
        // The first due entry, removed from the queue; an entry without a task when none is due.
        entry take_expired(int64_t now);
        // Runs every due entry, outside the lock.
        void process(const wim_packet_params& params);

        int64_t now() const { return timer_.elapsed(); }
        size_t size() const;

    private:
        mutable std::mutex mutex_;
        QElapsedTimer timer_;
        QHash<QString, entry> entries_;
        retry_policy policy_;
    };
}
