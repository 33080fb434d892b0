#include "callservice_sdk/runtime/grpc_listener.h"

#include "callservice_sdk/runtime/log_line.h"

namespace calls::sdk {

GrpcListenerImpl::GrpcListenerImpl(std::weak_ptr<ICompletionQueue> completionQueue)
    : m_completionQueue(std::move(completionQueue))
{
    SDK_TRACE("GrpcListenerImpl");
}

GrpcListenerImpl::~GrpcListenerImpl()
{
    SDK_TRACE("~GrpcListenerImpl");
    // The owner stops the listener first; a thread left running here would outlive it.
    if (m_thread && m_thread->joinable()) {
        m_isRunning = false;
        m_thread->join();
    }
}

void GrpcListenerImpl::setGrpcEventPublisherAndStart(GrpcEventPublisher publisher)
{
    SDK_TRACE("setGrpcEventPublisherAndStart");
    if (m_isRunning)
        stop();
    m_publisher = std::move(publisher);
    start();
}

void GrpcListenerImpl::start()
{
    SDK_TRACE("start");
    m_isRunning = true;
    try {
        m_thread = std::make_unique<std::thread>([this] { worker(); });
    } catch (...) {
        m_isRunning = false;
        logException("failed to start a thread");
        throw;
    }
}

void GrpcListenerImpl::stop()
{
    SDK_TRACE("stop");
    if (!m_isRunning)
        return;
    m_isRunning = false;
    if (m_thread && m_thread->joinable()) {
        m_thread->join();
        m_thread.reset();
    } else {
        SDK_LOG(Error, "stop") << "thread is not joinable";
    }
    SDK_LOG(Info, "stop") << "thread stopped";
}

void GrpcListenerImpl::worker()
{
    SDK_LOG(Info, "worker") << "thread started";
    int timeoutsAfterStop = 0;
    while (timeoutsAfterStop < 2) {
        std::shared_ptr<ICompletionQueue> queue = m_completionQueue.lock();
        if (!queue) {
            SDK_LOG(Error, "worker") << "CQ is already deleted, break the listening loop";
            return;
        }
        uint64_t tag = 0;
        bool ok = false;
        const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(100);
        switch (queue->asyncNext(tag, ok, deadline)) {
        case CqResult::Timeout:
            if (!m_isRunning) {
                SDK_LOG(Debug, "worker") << "CQ timeout";
                ++timeoutsAfterStop;
            }
            break;
        case CqResult::Shutdown:
            SDK_LOG(Debug, "worker") << "CQ is shutdown and fully drained";
            return;
        case CqResult::GotEvent:
            SDK_LOG(Trace, "worker") << "evTag = " << tag << ", isFailure = " << !ok;
            m_publisher(GrpcEvent{tag, !ok});
            break;
        }
    }
}

} // namespace calls::sdk
