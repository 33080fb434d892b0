#pragma once
// A latest-value cell with a change signal: readers take the value together with the signal
// that the next change releases, so they can wait for a change without missing one.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tunnix::channel {

// A one-shot signal: once released it stays released and wakes every waiter.
class Signal {
public:
    void Release();
    bool Released() const;
    void Wait() const;
    // True when released within the timeout.
    bool WaitFor(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool released_ = false;
};

class LatestValueChannel {
public:
    LatestValueChannel();

    // Stores the value and releases the current signal, unless the same value is present.
    void Set(bool value);
    // The value and the signal that the next change releases.
    std::pair<bool, std::shared_ptr<Signal>> Get() const;
    // Back to false with no value present; the current signal is replaced without release.
    void Reset();

private:
    mutable std::shared_mutex mu_;
    bool value_ = false;
    bool hasValue_ = false;
    std::shared_ptr<Signal> changed_;
};

}  // namespace tunnix::channel
