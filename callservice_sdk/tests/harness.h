#pragma once

// Test support: a real gRPC server on 127.0.0.1 whose completion queue the test pumps by hand,
// a log capture, and waiting for conditions.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

#include "callservice_sdk/runtime/completion_queue_wrapper.h"
#include "callservice_sdk/runtime/grpc_listener.h"
#include "callservice_sdk/runtime/log_line.h"
#include "ulo-call-service.grpc.pb.h"

namespace calls::sdk::test {

namespace wire = com::ulo::calls::sdk::v1;
using namespace std::chrono_literals;

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Collects every produced log line; restores stdout logging and the Debug threshold on exit.
class LogCapture {
public:
    explicit LogCapture(LogLevel level = LogLevel::Debug)
    {
        setLogLevel(level);
        setLogWriter([this](LogLevel lineLevel, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(lineLevel, text);
        });
    }
    ~LogCapture()
    {
        setLogWriter(nullptr);
        setLogLevel(LogLevel::Debug);
    }
    std::vector<std::pair<LogLevel, std::string>> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool contains(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& line : m_lines)
            if (line.second.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t count(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& line : m_lines)
            n += line.second.find(text) != std::string::npos;
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<LogLevel, std::string>> m_lines;
};

// A listener that does nothing: the test delivers completions itself.
class ManualListener final : public IGrpcListener {
public:
    void setGrpcEventPublisherAndStart(GrpcEventPublisher) override {}
    void stop() override {}
};

// A started gRPC server with the CallAgent service and one completion queue that nobody polls
// but the test.
class ManualServer {
public:
    ManualServer()
    {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
        builder.RegisterService(&service);
        cq = std::make_shared<ServerCqWrapperImpl>(builder.AddCompletionQueue(true));
        m_server = builder.BuildAndStart();
    }
    ~ManualServer() { shutdown(); }

    // Ends every call and drains the queue; handlers built on it may be destroyed afterwards.
    void shutdown()
    {
        if (!m_server)
            return;
        m_server->Shutdown(std::chrono::system_clock::now());
        cq->shutdownAndFlush();
        m_server.reset();
    }

    std::optional<GrpcEvent> next(std::chrono::milliseconds timeout = 5000ms)
    {
        uint64_t tag = 0;
        bool ok = false;
        if (cq->asyncNext(tag, ok, std::chrono::system_clock::now() + timeout) != CqResult::GotEvent)
            return std::nullopt;
        return GrpcEvent{tag, !ok};
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::unique_ptr<wire::CallAgent::Stub> stub() const
    {
        return wire::CallAgent::NewStub(grpc::CreateChannel(address(), grpc::InsecureChannelCredentials()));
    }

    wire::CallAgent::AsyncService service;
    std::shared_ptr<ServerCqWrapperImpl> cq;

private:
    int m_port = 0;
    std::unique_ptr<grpc::Server> m_server;
};

inline std::unique_ptr<wire::CallAgent::Stub> stubFor(uint16_t port)
{
    return wire::CallAgent::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
}

inline wire::Header header(const std::string& reqId, std::optional<std::string> callId = std::nullopt)
{
    wire::Header hdr;
    hdr.set_timestamp(1700000000);
    hdr.set_reqid(reqId);
    if (callId)
        hdr.set_callid(*callId);
    return hdr;
}

// Reads a server stream on its own thread and keeps every message.
template <typename Message>
class StreamCollector {
public:
    template <typename Start>
    explicit StreamCollector(Start start)
    {
        m_thread = std::thread([this, start] {
            auto reader = start(m_context);
            Message message;
            while (reader->Read(&message)) {
                std::lock_guard lock(m_mutex);
                m_messages.push_back(message);
            }
            grpc::Status status = reader->Finish();
            std::lock_guard lock(m_mutex);
            m_status = status;
        });
    }
    ~StreamCollector()
    {
        m_context.TryCancel();
        m_thread.join();
    }
    std::vector<Message> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }
    std::optional<grpc::Status> status()
    {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    bool waitForCount(size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        return waitFor([&] { return size() >= count; }, timeout);
    }
    bool waitForEnd(std::chrono::milliseconds timeout = 5000ms)
    {
        return waitFor([&] { return status().has_value(); }, timeout);
    }
    void cancel() { m_context.TryCancel(); }

private:
    grpc::ClientContext m_context;
    std::mutex m_mutex;
    std::vector<Message> m_messages;
    std::optional<grpc::Status> m_status;
    std::thread m_thread;
};

} // namespace calls::sdk::test
