#include "tls_proxy/channel/latest_value_channel.h"

namespace tunnix::channel {

void Signal::Release() {
    {
        std::lock_guard lock(mu_);
        released_ = true;
    }
    cv_.notify_all();
}

bool Signal::Released() const {
    std::lock_guard lock(mu_);
    return released_;
}

void Signal::Wait() const {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return released_; });
}

bool Signal::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [this] { return released_; });
}

LatestValueChannel::LatestValueChannel() : changed_(std::make_shared<Signal>()) {}

void LatestValueChannel::Set(bool value) {
    std::shared_ptr<Signal> old;
    {
        std::unique_lock lock(mu_);
        if (hasValue_ && value_ == value) return;
        value_ = value;
        hasValue_ = true;
        old = std::exchange(changed_, std::make_shared<Signal>());
    }
    old->Release();
}

std::pair<bool, std::shared_ptr<Signal>> LatestValueChannel::Get() const {
    std::shared_lock lock(mu_);
    return {value_, changed_};
}

void LatestValueChannel::Reset() {
    std::unique_lock lock(mu_);
    value_ = false;
    hasValue_ = false;
    changed_ = std::make_shared<Signal>();
}

}  // namespace tunnix::channel
