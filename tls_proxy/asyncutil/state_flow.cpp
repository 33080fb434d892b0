#include "tls_proxy/asyncutil/state_flow.h"

namespace tunnix::asyncutil {

std::optional<uint64_t> Subscription::Receive() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return slot_.has_value() || closed_; });
    if (slot_) return std::exchange(slot_, std::nullopt);
    return std::nullopt;
}

bool Subscription::Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
}

void Subscription::offer(uint64_t value) {
    {
        std::lock_guard lock(mu_);
        if (closed_) return;
        slot_ = value;
    }
    cv_.notify_all();
}

void Subscription::close() {
    {
        std::lock_guard lock(mu_);
        closed_ = true;
    }
    cv_.notify_all();
}

void MutableStateFlowImpl::Close() {
    std::unique_lock lock(mu_);
    if (closed_) return;
    closed_ = true;
    for (const auto& s : subscribers_) s->close();
    subscribers_.clear();
}

SubscriptionPtr MutableStateFlowImpl::Collect() {
    auto sub = std::make_shared<Subscription>();
    std::unique_lock lock(mu_);
    if (closed_) {
        sub->close();
        return sub;
    }
    sub->offer(value_);
    subscribers_.insert(sub);
    return sub;
}

Error MutableStateFlowImpl::emitLocked(uint64_t value) {
    if (closed_) return Error::New("trying to emit value to closed StateFlow", ErrorKind::Closed);
    value_ = value;
    for (const auto& s : subscribers_) s->offer(value_);
    return {};
}

Error MutableStateFlowImpl::Increment() {
    std::unique_lock lock(mu_);
    return emitLocked(value_ + 1);
}

Error MutableStateFlowImpl::Emit(uint64_t value) {
    std::unique_lock lock(mu_);
    return emitLocked(value);
}

void MutableStateFlowImpl::Unsubscribe(const SubscriptionPtr& subscription) {
    std::unique_lock lock(mu_);
    subscribers_.erase(subscription);
    subscription->close();
}

uint64_t MutableStateFlowImpl::Value() const {
    std::shared_lock lock(mu_);
    return value_;
}

}  // namespace tunnix::asyncutil
