// quennet against a bare grpc++ asynchronous server doing the same work on 127.0.0.1: unary
// round trips answered with a GenericResponse, and status updates from a host call to the
// client's read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <grpcpp/create_channel.h>
#include <grpcpp/server_builder.h>

#include "callservice_sdk/runtime/timestamp.h"
#include "callservice_sdk/sdk/server.h"
#include "core/bench/bench_pair.h"
#include "ulo-call-service.grpc.pb.h"

namespace {

namespace wire = com::ulo::calls::sdk::v1;
using calls::sdk::nowTimestamp;

// A bare asynchronous server on one completion-queue thread: answers Login at once and writes
// a status report on its stream whenever the host sets a new value.
class BareServer {
public:
    BareServer()
    {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
        builder.RegisterService(&m_service);
        m_cq = builder.AddCompletionQueue(true);
        m_server = builder.BuildAndStart();
        armLogin();
        m_service.RequestSubscribeToStatusNotifications(&m_streamContext, &m_empty, &m_writer, m_cq.get(), m_cq.get(),
                                                        tag(kStreamArrived));
        m_thread = std::thread([this] { run(); });
    }
    ~BareServer()
    {
        m_server->Shutdown(std::chrono::system_clock::now());
        m_cq->Shutdown();
        m_thread.join();
    }
    uint16_t port() const { return uint16_t(m_port); }

    // A host report: written at once from the host's thread unless a write is in flight, in
    // which case the completion writes the latest value.
    void setInternalParams(std::string value)
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(value);
        writePendingLocked();
    }

private:
    enum Tags : uintptr_t { kLoginArrived = 1, kLoginSent, kStreamArrived, kWritten };
    static void* tag(uintptr_t value) { return reinterpret_cast<void*>(value); }

    void armLogin()
    {
        m_loginContext = std::make_unique<grpc::ServerContext>();
        m_loginResponder = std::make_unique<grpc::ServerAsyncResponseWriter<wire::GenericResponse>>(m_loginContext.get());
        m_service.RequestLogin(m_loginContext.get(), &m_login, m_loginResponder.get(), m_cq.get(), m_cq.get(),
                               tag(kLoginArrived));
    }

    void run()
    {
        void* raw = nullptr;
        bool ok = false;
        while (m_cq->Next(&raw, &ok)) {
            const auto which = reinterpret_cast<uintptr_t>(raw);
            if (which == kLoginArrived && ok) {
                wire::GenericResponse response;
                response.mutable_hdr()->set_timestamp(nowTimestamp());
                response.mutable_hdr()->set_reqid(m_login.hdr().reqid());
                response.set_accepted(!m_login.userid().id().empty());
                m_loginResponder->Finish(response, grpc::Status::OK, tag(kLoginSent));
            } else if (which == kLoginSent) {
                armLogin();
            } else if (which == kStreamArrived && ok) {
                std::lock_guard lock(m_mutex);
                m_streamOpen = true;
                m_pending = std::string();
                writePendingLocked();
            } else if (which == kWritten) {
                std::lock_guard lock(m_mutex);
                m_writing = false;
                writePendingLocked();
            }
        }
    }

    void writePendingLocked()
    {
        if (!m_pending || !m_streamOpen || m_writing)
            return;
        writeStatus(*m_pending);
        m_pending.reset();
    }

    void writeStatus(const std::string& params)
    {
        wire::StatusReport report;
        report.mutable_hdr()->set_timestamp(nowTimestamp());
        report.set_internalparams(params);
        m_writing = true;
        m_writer.Write(report, tag(kWritten));
    }

    int m_port = 0;
    wire::CallAgent::AsyncService m_service;
    std::unique_ptr<grpc::ServerCompletionQueue> m_cq;
    std::unique_ptr<grpc::Server> m_server;
    wire::LoginRequest m_login;
    std::unique_ptr<grpc::ServerContext> m_loginContext;
    std::unique_ptr<grpc::ServerAsyncResponseWriter<wire::GenericResponse>> m_loginResponder;
    grpc::ServerContext m_streamContext;
    wire::Empty m_empty;
    grpc::ServerAsyncWriter<wire::StatusReport> m_writer{&m_streamContext};
    bool m_streamOpen = false;
    bool m_writing = false;
    std::mutex m_mutex;
    std::optional<std::string> m_pending;
    std::thread m_thread;
};

std::unique_ptr<wire::CallAgent::Stub> stubFor(uint16_t port)
{
    return wire::CallAgent::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
}

std::unique_ptr<calls::sdk::Server> startQuennet()
{
    calls::sdk::setLogLevel(calls::sdk::LogLevel::Error);
    calls::sdk::Config config;
    config.host = "127.0.0.1";
    config.insecure = true;
    auto server = std::make_unique<calls::sdk::Server>(config);
    server->subscribe([](const calls::sdk::LoginRequestEvent&) {});
    server->start();
    return server;
}

void login(wire::CallAgent::Stub& stub, uint64_t n)
{
    wire::LoginRequest request;
    request.mutable_hdr()->set_timestamp(nowTimestamp());
    request.mutable_hdr()->set_reqid(std::to_string(n));
    request.mutable_userid()->set_id("42");
    grpc::ClientContext context;
    wire::GenericResponse response;
    if (!stub.Login(&context, request, &response).ok() || !response.accepted())
        std::abort();
}

void BM_UnaryRoundTrip(benchmark::State& state)
{
    auto quennet = startQuennet();
    BareServer bare;
    auto ours = stubFor(quennet->getPort());
    auto baseline = stubFor(bare.port());
    login(*ours, 0);
    login(*baseline, 0);
    uint64_t n = 0;
    core::bench::run_pair(state, [&] { login(*ours, ++n); }, [&] { login(*baseline, ++n); });
    quennet->stop();
}
BENCHMARK(BM_UnaryRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Sets a value through the host's call and reads the stream until the value arrives.
template <typename SetValue>
void updateAndRead(grpc::ClientReader<wire::StatusReport>& reader, SetValue&& set, uint64_t n)
{
    const std::string value = std::to_string(n);
    set(value);
    wire::StatusReport report;
    do {
        if (!reader.Read(&report))
            std::abort();
    } while (report.internalparams() != value);
}

void BM_StatusStreamUpdate(benchmark::State& state)
{
    auto quennet = startQuennet();
    BareServer bare;
    auto ours = stubFor(quennet->getPort());
    auto baseline = stubFor(bare.port());
    grpc::ClientContext oursContext;
    grpc::ClientContext baselineContext;
    auto oursReader = ours->SubscribeToStatusNotifications(&oursContext, wire::Empty());
    auto baselineReader = baseline->SubscribeToStatusNotifications(&baselineContext, wire::Empty());
    wire::StatusReport first;
    oursReader->Read(&first);
    baselineReader->Read(&first);
    uint64_t n = 0;
    core::bench::run_pair(
        state,
        [&] { updateAndRead(*oursReader, [&](std::string v) { quennet->setInternalParams(std::move(v)); }, ++n); },
        [&] { updateAndRead(*baselineReader, [&](std::string v) { bare.setInternalParams(std::move(v)); }, ++n); });
    oursContext.TryCancel();
    baselineContext.TryCancel();
    quennet->stop();
}
BENCHMARK(BM_StatusStreamUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
