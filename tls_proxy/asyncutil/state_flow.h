#pragma once
// A state flow over an unsigned counter: subscribers see the newest value through a one-slot
// mailbox, so a slow subscriber skips intermediate values but never misses the latest.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_set>

#include "tls_proxy/base/error.h"

namespace tunnix::asyncutil {

class Subscription {
public:
    // The newest value offered since the last receive, waiting for one; none once the
    // subscription is closed and its slot is empty.
    std::optional<uint64_t> Receive();
    bool Closed() const;

private:
    friend class MutableStateFlowImpl;
    void offer(uint64_t value);
    void close();

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::optional<uint64_t> slot_;
    bool closed_ = false;
};

using SubscriptionPtr = std::shared_ptr<Subscription>;

class CountingStateFlow {
public:
    virtual ~CountingStateFlow() = default;
    virtual void Close() = 0;
    virtual SubscriptionPtr Collect() = 0;
    virtual Error Increment() = 0;
    virtual void Unsubscribe(const SubscriptionPtr& subscription) = 0;
    virtual Error Emit(uint64_t value) = 0;
    virtual uint64_t Value() const = 0;
};

class MutableStateFlowImpl : public CountingStateFlow {
public:
    explicit MutableStateFlowImpl(uint64_t initial = 0) : value_(initial) {}
    void Close() override;
    SubscriptionPtr Collect() override;
    Error Increment() override;
    void Unsubscribe(const SubscriptionPtr& subscription) override;
    Error Emit(uint64_t value) override;
    uint64_t Value() const override;

protected:
    Error emitLocked(uint64_t value);

    mutable std::shared_mutex mu_;
    uint64_t value_;
    std::unordered_set<SubscriptionPtr> subscribers_;
    bool closed_ = false;
};

// The flow with Increment, as the library uses it to count delivered responses.
class CountingStateFlowImpl : public MutableStateFlowImpl {
public:
    using MutableStateFlowImpl::MutableStateFlowImpl;
};

}  // namespace tunnix::asyncutil
