// The server facade end to end: a real server on 127.0.0.1 with its threads, and clients built
// from the same protocol file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <grpcpp/security/credentials.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "callservice_sdk/runtime/event_queue.h"
#include "callservice_sdk/sdk/server.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

Config plaintext(uint16_t port = 0, bool rooms = false)
{
    Config config;
    config.host = "127.0.0.1";
    config.port = port;
    config.insecure = true;
    config.roomsEnabled = rooms;
    return config;
}

wire::GenericResponse call(const std::function<grpc::Status(grpc::ClientContext*, wire::GenericResponse*)>& rpc)
{
    grpc::ClientContext context;
    wire::GenericResponse response;
    EXPECT_TRUE(rpc(&context, &response).ok());
    return response;
}

class ServerTest : public ::testing::Test {
protected:
    void startServer(Config config = plaintext())
    {
        server = std::make_unique<Server>(config);
        stub = stubFor(server->getPort());
    }
    void TearDown() override
    {
        if (server) {
            server->stop();
            server.reset();
        }
    }

    LogCapture logs;
    std::unique_ptr<Server> server;
    std::unique_ptr<wire::CallAgent::Stub> stub;
};

TEST_F(ServerTest, ListensOnTheChosenOrTheConfiguredPort)
{
    startServer();
    const uint16_t chosen = server->getPort();
    EXPECT_GT(chosen, 0);
    EXPECT_TRUE(logs.contains("ServerImpl(): CallAgent service is created at 127.0.0.1:" + std::to_string(chosen) +
                              ", SSL is OFF"));

    // The port is taken while this server holds it, also for another gRPC server.
    EXPECT_THROW(
        {
            try {
                Server second(plaintext(chosen));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "failed to open a listening port");
                throw;
            }
        },
        std::runtime_error);

    // A free configured port is used as given.
    server.reset();
    Server again(plaintext(chosen));
    EXPECT_EQ(again.getPort(), chosen);
}

TEST_F(ServerTest, PortHeldByAPlainSocketCannotBeOpened)
{
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(socketFd, 1), 0);
    socklen_t length = sizeof(address);
    ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    EXPECT_THROW(Server(plaintext(ntohs(address.sin_port))), std::runtime_error);
    ::close(socketFd);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ServerTest, TlsRequiresAClientCertificateFromTheConfiguredRoot)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quennet-tls";
    std::filesystem::create_directories(dir);
    const std::string script = "cd '" + dir.string() + "' && " + R"(
        set -e
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > san.ext
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem \
            -days 1 -subj /CN=test-ca 2>/dev/null
        for name in server client; do
          openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $name.key -out $name.csr \
              -subj /CN=$name 2>/dev/null
          openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $name.pem -days 1 \
              -extfile san.ext 2>/dev/null
        done)";
    std::ofstream(dir / "make.sh") << script;
    ASSERT_EQ(std::system(("bash " + (dir / "make.sh").string()).c_str()), 0);

    Config config = plaintext();
    config.insecure = false;
    config.rootCertificates = readFile(dir / "ca.pem");
    config.certificateChain = readFile(dir / "server.pem");
    config.privateKey = readFile(dir / "server.key");
    startServer(config);
    server->start();
    EXPECT_TRUE(logs.contains("SSL is ON"));

    const std::string target = "127.0.0.1:" + std::to_string(server->getPort());
    grpc::SslCredentialsOptions withCertificate{readFile(dir / "ca.pem"), readFile(dir / "client.key"),
                                                readFile(dir / "client.pem")};
    auto secure = wire::CallAgent::NewStub(grpc::CreateChannel(target, grpc::SslCredentials(withCertificate)));
    grpc::ClientContext context;
    wire::StatusReport report;
    EXPECT_TRUE(secure->GetStatus(&context, wire::StatusRequest(), &report).ok());

    grpc::SslCredentialsOptions withoutCertificate{readFile(dir / "ca.pem"), "", ""};
    auto anonymous = wire::CallAgent::NewStub(grpc::CreateChannel(target, grpc::SslCredentials(withoutCertificate)));
    grpc::ClientContext refused;
    refused.set_deadline(std::chrono::system_clock::now() + 3s);
    EXPECT_FALSE(anonymous->GetStatus(&refused, wire::StatusRequest(), &report).ok());

    // A chain without its key falls back to placeholders that cannot serve TLS.
    config.privateKey.reset();
    EXPECT_THROW(Server broken(config), std::runtime_error);
}

TEST_F(ServerTest, UnaryRequestsAreAnsweredAtOnceAndHandedToTheHostInOrder)
{
    startServer();
    std::mutex mutex;
    std::vector<std::string> seen;
    const auto record = [&](std::string what) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(what));
    };
    server->subscribe([&](const LoginRequestEvent& e) { record("first " + e.reqId + " " + e.userId); });
    server->subscribe([&](const LoginRequestEvent& e) { record("second " + e.reqId); });
    server->subscribe([&](const EndCallRequestEvent&) -> void { throw std::runtime_error("host broke"); });
    server->subscribe([&](const ConfigEvent& e) { record("config " + e.data); });
    server->start();

    wire::LoginRequest login;
    *login.mutable_hdr() = header("11");
    login.mutable_userid()->set_id("42");
    auto answer = call([&](auto* c, auto* r) { return stub->Login(c, login, r); });
    EXPECT_TRUE(answer.accepted());
    EXPECT_FALSE(answer.has_errorcode());
    EXPECT_EQ(answer.hdr().reqid(), "11");
    EXPECT_NE(answer.hdr().timestamp(), 0);

    login.mutable_userid()->clear_id();
    *login.mutable_hdr() = header("12");
    answer = call([&](auto* c, auto* r) { return stub->Login(c, login, r); });
    EXPECT_FALSE(answer.accepted());
    EXPECT_EQ(answer.errorcode(), 400);
    EXPECT_EQ(answer.hdr().reqid(), "12");

    wire::EndCallRequest end;
    *end.mutable_hdr() = header("13", "c1");
    EXPECT_TRUE(call([&](auto* c, auto* r) { return stub->EndCall(c, end, r); }).accepted());

    wire::ConfigEvent config;
    *config.mutable_hdr() = header("14");
    config.set_data("{}");
    EXPECT_TRUE(call([&](auto* c, auto* r) { return stub->PushConfig(c, config, r); }).accepted());

    wire::ChangeCallHoldStateRequest hold;
    hold.mutable_hdr()->set_reqid("15");
    answer = call([&](auto* c, auto* r) { return stub->HoldCall(c, hold, r); });
    EXPECT_EQ(answer.errorcode(), 400); // zero timestamp

    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return seen.size() == 3;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"first 11 42", "second 11", "config {}"}));
    ASSERT_TRUE(waitFor([&] { return logs.contains("failed to dispatch a callback async. because of host broke"); }));
    EXPECT_TRUE(logs.contains("operator ()(): calls::sdk::EndCallRequestEvent callback failed"));

    // A host result can never answer a request: every request was answered on arrival.
    server->setApiResult(999999, 200);
    ASSERT_TRUE(waitFor([&] { return logs.contains("unexpected result for action id 999999"); }));
    EXPECT_TRUE(call([&](auto* c, auto* r) { return stub->PushConfig(c, config, r); }).accepted());

    // GetStatus needs no header.
    grpc::ClientContext context;
    wire::StatusReport report;
    ASSERT_TRUE(stub->GetStatus(&context, wire::StatusRequest(), &report).ok());
    EXPECT_EQ(report.hdr().reqid(), "");
    EXPECT_NE(report.hdr().timestamp(), 0);
}

TEST_F(ServerTest, NewCallIsKnownToCallSubscribersBeforeTheClientCanAsk)
{
    startServer();
    std::atomic<int> newCalls = 0;
    server->subscribe([&](const NewCallRequestEvent& e) {
        EXPECT_EQ(e.peerId, "7");
        ++newCalls;
    });
    server->start();

    wire::NewCallRequest request;
    *request.mutable_hdr() = header("n1");
    request.mutable_userid()->set_id("42");
    request.mutable_peerid()->set_id("7");
    ASSERT_TRUE(call([&](auto* c, auto* r) { return stub->NewCall(c, request, r); }).accepted());

    wire::CallInfoRequest subscription;
    *subscription.mutable_hdr() = header("s1");
    subscription.set_origreqid("n1");
    StreamCollector<wire::CallEvent> events(
        [&](grpc::ClientContext& context) { return stub->SubscribeToCallNotifications(&context, subscription); });
    ASSERT_TRUE(events.waitForCount(1));
    EXPECT_TRUE(events.messages()[0].has_settingup());

    server->setCallStarted(std::string("n1"), "c1", CallSessionState::WaitingHall);
    server->setCallAccepted("c1");
    server->setCallFailed(std::string("other"), 5);
    server->setCallEnded(std::string("e1"), "c1", CallTerminationSide::Server);
    ASSERT_TRUE(events.waitForEnd());
    const auto messages = events.messages();
    EXPECT_TRUE(messages.back().has_ended());
    EXPECT_FALSE(messages.back().ended().byagent());
    EXPECT_EQ(events.status()->error_code(), grpc::StatusCode::ABORTED);
    // Host callbacks run on the callback thread, in no fixed order with the stream.
    ASSERT_TRUE(waitFor([&] { return newCalls.load() >= 1; }));
    EXPECT_EQ(newCalls.load(), 1);

    // An incoming call that is rejected is never set up.
    wire::IncomingCallActionRequest reject;
    *reject.mutable_hdr() = header("i1", "c2");
    reject.set_action(wire::REJECT);
    ASSERT_TRUE(call([&](auto* c, auto* r) { return stub->ProcessIncomingCall(c, reject, r); }).accepted());
    wire::CallInfoRequest byCall;
    *byCall.mutable_hdr() = header("s2", "c2");
    StreamCollector<wire::CallEvent> rejected(
        [&](grpc::ClientContext& context) { return stub->SubscribeToCallNotifications(&context, byCall); });
    ASSERT_TRUE(rejected.waitForEnd());
    EXPECT_TRUE(rejected.messages().at(0).has_notfound());
}

TEST_F(ServerTest, StatusStreamSurvivesADisconnectingClient)
{
    startServer();
    server->start();
    auto first = std::make_unique<StreamCollector<wire::StatusReport>>(
        [&](grpc::ClientContext& context) { return stub->SubscribeToStatusNotifications(&context, wire::Empty()); });
    ASSERT_TRUE(first->waitForCount(1));
    first->cancel();
    ASSERT_TRUE(first->waitForEnd());
    first.reset();

    server->setHealthy(true);
    server->setUserLoggedIn(std::nullopt, "alice");
    server->setUserLoggedOut(std::string("out-1"), "alice");
    StreamCollector<wire::StatusReport> second(
        [&](grpc::ClientContext& context) { return stub->SubscribeToStatusNotifications(&context, wire::Empty()); });
    ASSERT_TRUE(second.waitForCount(1));
    EXPECT_TRUE(second.messages()[0].healthy());
    EXPECT_EQ(second.messages()[0].userids_size(), 0);

    server->setUserLoggedIn(std::string("in-2"), "bob");
    ASSERT_TRUE(second.waitForCount(2));
    EXPECT_EQ(second.messages()[1].hdr().reqid(), "in-2");
    server->setUserLoggedOut(std::string("out-2"), "bob");
    ASSERT_TRUE(waitFor([&] {
        auto m = second.messages();
        return m.back().allusersloggedout();
    }));
    EXPECT_EQ(second.messages().back().hdr().reqid(), "out-2");
    EXPECT_TRUE(waitFor([&] { return logs.contains("stream has been finished"); }));
}

TEST_F(ServerTest, FullEventQueueDropsReportsAndTheServerKeepsServing)
{
    // The status worker is held at its first host report, so its queue stays full while calls
    // come in: their completions have to wait for room, since a lost one is never answered.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool open = false;
        std::atomic<bool> completionTaken = false;
    };
    auto gate = std::make_shared<Gate>();
    setLogLevel(LogLevel::Trace);
    setLogWriter([gate](LogLevel, const std::string& text) {
        if (text.rfind("worker(): evTag = ", 0) == 0)
            gate->completionTaken = true;
        if (text.find("internal params event received") != std::string::npos) {
            std::unique_lock lock(gate->mutex);
            gate->held = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
    });
    const auto openGate = [gate] {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    };
    struct OpenAtExit {
        std::function<void()> open;
        ~OpenAtExit() { open(); }
    } openAtExit{openGate};

    startServer();
    // Nothing drains the queues before start: the status queue takes exactly its bound.
    for (uint64_t i = 0; i < kEventQueueCapacity; ++i)
        server->setInternalParams("kept");
    server->setInternalParams("dropped");
    server->start();
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 60s, [&] { return gate->held; }));
    }
    server->setInternalParams("kept"); // takes the place of the one being handled

    StreamCollector<wire::StatusReport> stream(
        [&](grpc::ClientContext& context) { return stub->SubscribeToStatusNotifications(&context, wire::Empty()); });
    auto status = std::async(std::launch::async, [&] {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 60s);
        wire::StatusReport report;
        const grpc::Status result = stub->GetStatus(&context, wire::StatusRequest(), &report);
        return std::make_pair(result.error_code(), report.internalparams());
    });
    const bool taken = waitFor([&] { return gate->completionTaken.load(); }, 60000ms);
    openGate();
    ASSERT_TRUE(taken);

    ASSERT_TRUE(stream.waitForCount(1, 60000ms));
    EXPECT_EQ(stream.messages()[0].internalparams(), "kept");
    EXPECT_EQ(status.get(), std::make_pair(grpc::StatusCode::OK, std::string("kept")));
}

TEST_F(ServerTest, StopEndsOpenStreamsAndWritesTheLifecycleLines)
{
    startServer();
    server->start();
    StreamCollector<wire::StatusReport> status(
        [&](grpc::ClientContext& context) { return stub->SubscribeToStatusNotifications(&context, wire::Empty()); });
    ASSERT_TRUE(status.waitForCount(1));
    server->stop();
    ASSERT_TRUE(status.waitForEnd());
    EXPECT_EQ(status.status()->error_code(), grpc::StatusCode::CANCELLED);
    server.reset();

    const std::vector<std::string> order = {
        "ServerImpl(): CallAgent service is created at", "start(): CallAgent service is starting...",
        "start(): CallAgent service is UP and RUNNING", "stop(): CallAgent service is stopping...",
        "stop(): CallAgent service is stopped", "~ServerImpl(): RPC server is shut down",
        "~ServerImpl(): Status CQ is flushed and shut down", "~ServerImpl(): API CQ is flushed and shut down",
        "~ServerImpl(): Data CQ is flushed and shut down", "~ServerImpl(): Rooms CQ is flushed and shut down"};
    size_t next = 0;
    for (const auto& [level, text] : logs.lines())
        if (next < order.size() && text.rfind(order[next], 0) == 0)
            ++next;
    EXPECT_EQ(next, order.size());
}

TEST(ServerLifecycle, DestroyedWithoutStopItWindsUpItsCallsFirst)
{
    LogCapture logs;
    Config config;
    config.host = "127.0.0.1";
    config.insecure = true;
    auto server = std::make_unique<Server>(config);
    server->start();
    auto stub = stubFor(server->getPort());
    StreamCollector<wire::StatusReport> stream(
        [&](grpc::ClientContext& context) { return stub->SubscribeToStatusNotifications(&context, wire::Empty()); });
    ASSERT_TRUE(stream.waitForCount(1));
    server.reset();
    ASSERT_TRUE(stream.waitForEnd());
    EXPECT_FALSE(stream.status()->ok());
}

} // namespace
} // namespace calls::sdk::test
