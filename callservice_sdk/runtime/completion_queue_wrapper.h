#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <grpcpp/completion_queue.h>

namespace calls::sdk {

enum class CqResult { GotEvent, Timeout, Shutdown };

class ICompletionQueue {
public:
    virtual ~ICompletionQueue() = default;
    virtual CqResult asyncNext(uint64_t& tag, bool& ok, std::chrono::system_clock::time_point deadline) = 0;
    virtual void shutdownAndFlush() = 0;
};

template <typename Queue>
class ICompletionQueueWrapperBase : public ICompletionQueue,
                                    public std::enable_shared_from_this<ICompletionQueueWrapperBase<Queue>> {
public:
    virtual Queue* getCompletionQueue() = 0;
};

// Owns one gRPC completion queue (the server's or a client's).
template <typename Queue>
class CompletionQueueWrapperImplBase final : public ICompletionQueueWrapperBase<Queue> {
public:
    explicit CompletionQueueWrapperImplBase(std::unique_ptr<Queue> queue) : m_grpcQueue(std::move(queue)) {}

    CqResult asyncNext(uint64_t& tag, bool& ok, std::chrono::system_clock::time_point deadline) override
    {
        void* rawTag = nullptr;
        switch (m_grpcQueue->AsyncNext(&rawTag, &ok, deadline)) {
        case grpc::CompletionQueue::GOT_EVENT:
            tag = reinterpret_cast<uintptr_t>(rawTag);
            return CqResult::GotEvent;
        case grpc::CompletionQueue::TIMEOUT:
            return CqResult::Timeout;
        case grpc::CompletionQueue::SHUTDOWN:
        default:
            return CqResult::Shutdown;
        }
    }

    void shutdownAndFlush() override
    {
        if (!m_grpcQueue)
            return;
        m_grpcQueue->Shutdown();
        void* rawTag = nullptr;
        bool ok = false;
        while (m_grpcQueue->Next(&rawTag, &ok)) {
        }
    }

    Queue* getCompletionQueue() override { return m_grpcQueue.get(); }

private:
    std::unique_ptr<Queue> m_grpcQueue;
};

using ServerCqWrapper = ICompletionQueueWrapperBase<grpc::ServerCompletionQueue>;
using ServerCqWrapperImpl = CompletionQueueWrapperImplBase<grpc::ServerCompletionQueue>;

// Operation tags handed to gRPC are integers, never object addresses.
inline void* toTag(uint64_t id)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

} // namespace calls::sdk
