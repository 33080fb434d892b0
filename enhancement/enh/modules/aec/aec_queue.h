// Pairs microphone and loudspeaker frames for an echo canceller: up to a fixed number of each,
// in arrival order.
#pragma once

#include "enhancement/enh/core/utils/export.h"
#include "enhancement/enh/modules/aec/aec.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ulo::enh {

template <typename T>
class CircularBuffer {
public:
    CircularBuffer(size_t capacity, std::string name) : slots_(capacity), name_(std::move(name)) {}

    void push(std::vector<T>&& frame) {
        if (count_ == slots_.size()) throw std::runtime_error("For AECQueue the " + name_ + " is overflow");
        head_ = down(head_);
        slots_[head_] = std::move(frame);
        ++count_;
    }
    std::vector<T>& back() {
        if (count_ == 0) throw std::runtime_error("Cant ::back on empty buffer");
        return slots_[down(tail_)];
    }
    void pop() {
        tail_ = down(tail_);
        --count_;
    }
    size_t size() const { return count_; }
    void clear() { count_ = tail_ = head_ = 0; }

private:
    size_t down(size_t p) const { return (p + slots_.size() - 1) % slots_.size(); }
    std::vector<std::vector<T>> slots_;
    std::string name_;
    size_t count_ = 0, tail_ = 0, head_ = 0;
};

template <typename T>
class ENH_EXPORT AECQueue {
public:
    AECQueue(std::shared_ptr<AEC>&& aec, size_t capacity)
        : micQueue_(std::make_unique<CircularBuffer<T>>(capacity, "Q_mic")),
          lpbQueue_(std::make_unique<CircularBuffer<T>>(capacity, "Q_lpb")),
          aec_(std::move(aec)) {}

    void pushMic(std::vector<T>&& frame) { micQueue_->push(std::move(frame)); }
    void pushLpb(std::vector<T>&& frame) { lpbQueue_->push(std::move(frame)); }

    // Runs the oldest pair through the canceller; both frames leave the queue only on success.
    std::vector<T> pull() {
        std::vector<T>& mic = micQueue_->back();
        std::vector<T>& lpb = lpbQueue_->back();
        // The canceller reads as many loudspeaker samples as the microphone frame holds.
        if (lpb.size() < mic.size())
            throw std::runtime_error("For AECQueue the loudspeaker frame is shorter than the microphone frame");
        std::vector<T> out = aec_->process(mic.data(), lpb.data(), mic.size());
        micQueue_->pop();
        lpbQueue_->pop();
        return out;
    }

    bool hasNext() const { return micQueue_->size() > 0 && lpbQueue_->size() > 0; }
    size_t micSize() const { return micQueue_->size(); }
    size_t lpbSize() const { return lpbQueue_->size(); }
    void clear() {
        micQueue_->clear();
        lpbQueue_->clear();
    }

private:
    std::unique_ptr<CircularBuffer<T>> micQueue_;
    std::unique_ptr<CircularBuffer<T>> lpbQueue_;
    std::shared_ptr<AEC> aec_;
};

extern template class AECQueue<short>;
extern template class AECQueue<float>;

}  // namespace ulo::enh
