#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "callservice_sdk/runtime/completion_queue_wrapper.h"
#include "callservice_sdk/runtime/event_handler.h"

namespace calls::sdk {

// One thread that waits on a completion queue in slices of 100 ms and publishes every
// completion as a GrpcEvent.
class GrpcListenerImpl final : public IGrpcListener {
public:
    explicit GrpcListenerImpl(std::weak_ptr<ICompletionQueue> completionQueue);
    ~GrpcListenerImpl() override;

    void setGrpcEventPublisherAndStart(GrpcEventPublisher publisher) override;
    void stop() override;

private:
    void start();
    void worker();

    std::weak_ptr<ICompletionQueue> m_completionQueue;
    std::atomic<bool> m_isRunning{false};
    std::unique_ptr<std::thread> m_thread;
    GrpcEventPublisher m_publisher;
};

} // namespace calls::sdk
