#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/tests/support/bytes_reader.h"
#include "tls_proxy/tests/support/temp_dir.h"
#include "tls_proxy/tests/support/tls_helpers.h"
#include "tls_proxy/tlsutil/certificates.h"
#include "tls_proxy/tlsutil/client_hello.h"
#include "tls_proxy/tlsutil/mitm_tls_server.h"

namespace tunnix::tlsutil {
namespace {

using netutil::ConnPtr;
using netutil::SocketConn;
using tunnix::testing::TempDir;

std::pair<ConnPtr, ConnPtr> SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return {std::make_shared<SocketConn>(fds[0]), std::make_shared<SocketConn>(fds[1])};
}

std::string U16(size_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// A minimal ClientHello record with one cipher suite and the given extensions.
std::string Hello(const std::string& extensions) {
    std::string body = std::string("\x03\x03", 2) + std::string(32, 'r') + std::string(1, '\0') + U16(2) +
                       std::string("\x13\x01", 2) + std::string("\x01\x00", 2) + U16(extensions.size()) + extensions;
    std::string handshake = std::string("\x01\x00", 2) + U16(body.size()) + body;
    return std::string("\x16\x03\x01", 3) + U16(handshake.size()) + handshake;
}

std::string SniExtension(const std::string& name, char nameType = 0) {
    std::string entry = std::string(1, nameType) + U16(name.size()) + name;
    std::string list = U16(entry.size()) + entry;
    return U16(0) + U16(list.size()) + list;
}

struct HelloResult {
    std::string name, bytes, error;
};

HelloResult Parse(const std::string& record) {
    tunnix::testing::BytesReader reader(record);
    auto [name, bytes, err] = readClientHello(reader);
    return {name, bytes, err ? err.text() : ""};
}

TEST(ClientHello, ServerNameFromRealAndMinimalRecords) {
    std::string real = tunnix::testing::ClientHelloRecord("api.example.test");
    HelloResult r = Parse(real);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.name, "api.example.test");
    EXPECT_EQ(r.bytes, real);

    std::string other = U16(0x000a) + U16(2) + "xx";  // an extension before the server name
    EXPECT_EQ(Parse(Hello(other + SniExtension("h.test"))).name, "h.test");
}

TEST(ClientHello, MalformedRecordsAreRefusedWithTheirReason) {
    std::string good = Hello(SniExtension("h.test"));
    auto with = [&](size_t at, char value) {
        std::string s = good;
        s[at] = value;
        return s;
    };
    std::string huge = good;
    huge[3] = 0x40;
    huge[4] = 0x01;  // 16385
    std::string zero = good;
    zero[3] = zero[4] = 0;
    std::string tooLongMessage = good;
    tooLongMessage[7] = 0x7f;
    std::string badExtensions = good;
    size_t extLenAt = 5 + 4 + 2 + 32 + 1 + 2 + 2 + 2;
    badExtensions[extLenAt] = 0x7f;
    struct Case { std::string record, error; bool keepsBytes; } cases[] = {
        {"", "failed to read TLS packet header: EOF", false},
        {with(0, 0x17), "not Handshake TLS Record Type", true},
        {zero, "incorrect record length: 0", false},
        {huge, "incorrect record length: 16385", false},
        {good.substr(0, good.size() - 3), "error reading full Handshake TLS packet: unexpected EOF", false},
        {with(5, 2), "not ClientHello TLS packet", true},
        {with(6, 1), "long ClientHello not supported", true},
        {tooLongMessage, "ClientHello message length exceeds buffer size", true},
        {badExtensions, "invalid Extensions length", true},
        {Hello(""), "SNI not found", true},
        {Hello(U16(0x000a) + U16(9) + "x"), "invalid Extension length", true},
        {Hello(SniExtension("h.test", 1)), "unsupported SNI type", true},
    };
    for (const auto& c : cases) {
        HelloResult r = Parse(c.record);
        EXPECT_EQ(r.error, c.error) << tunnix::tlsutil::bytesToHexString(c.record);
        if (c.keepsBytes)
            EXPECT_EQ(r.bytes, c.error == "not Handshake TLS Record Type" ? c.record.substr(0, 5) : c.record) << c.error;
        else
            EXPECT_TRUE(r.bytes.empty()) << c.error;
    }
}

TEST(ClientHello, HexForm) {
    EXPECT_EQ(bytesToHexString(""), "<nil>");
    EXPECT_EQ(bytesToHexString(std::string("\x0a\xff\x00", 3)), "0A FF 00");
}

class Interception : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        DefaultCertificateFactory f;
        ASSERT_FALSE(f.GenerateRootTLSCert(2048, dir->file("root.pem"), dir->file("root.key"), "Test Root"));
        auto [c, k, e] = f.LoadFromFile(dir->file("root.pem"), dir->file("root.key"));
        rootCert = c;
        rootKey = k;
        std::filesystem::create_directories(dir->file("cache"));
        factory = NewCachingCertificateFactory(dir->file("cache"), std::make_shared<DefaultCertificateFactory>());
    }
    static void TearDownTestSuite() {
        delete dir;
        rootCert.reset();
        rootKey.reset();
        factory.reset();
    }
    static inline TempDir* dir;
    static inline X509Ptr rootCert;
    static inline PKeyPtr rootKey;
    static inline CertificateFactoryPtr factory;
};

TEST_F(Interception, ClientGetsLeafForItsServerName) {
    auto [clientEnd, serverEnd] = SocketPair();
    auto mitm = NewMitMTLSServer(serverEnd, rootCert, rootKey, factory);
    auto server = std::async(std::launch::async, [&] {
        auto [name, err] = mitm->Handshake();
        if (err) return "ERR:" + err.text();
        char buf[16];
        auto r = mitm->Read(buf, sizeof buf);
        mitm->Write(buf, r.n);
        return name;
    });
    auto ctx = tunnix::testing::ClientContext(dir->file("root.pem"), {"h2", "http/1.1"});
    auto client = TlsConn::Client(clientEnd, ctx.get(), "api.example.test");
    Error handshakeErr = client->Handshake();
    ASSERT_FALSE(handshakeErr) << handshakeErr.text();
    EXPECT_EQ(client->NegotiatedProtocol(), "http/1.1");
    client->Write("ping");
    char buf[16];
    auto r = client->Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, r.n), "ping");
    EXPECT_EQ(server.get(), "api.example.test");
}

TEST_F(Interception, NonTlsClientIsRefusedWithItsBytes) {
    auto [clientEnd, serverEnd] = SocketPair();
    clientEnd->Write("GET / HTTP/1.1\r\n\r\n");
    auto [name, err] = NewMitMTLSServer(serverEnd, rootCert, rootKey, factory)->Handshake();
    EXPECT_EQ(err.text(), "failed to read ClientHello TLS Packet: not Handshake TLS Record Type, bytes '47 45 54 20 2F'");
}

TEST_F(Interception, ClientWithoutServerNameIsRefused) {
    auto [clientEnd, serverEnd] = SocketPair();
    std::string record = tunnix::testing::ClientHelloRecord("");
    clientEnd->Write(record);
    auto [name, err] = NewMitMTLSServer(serverEnd, rootCert, rootKey, factory)->Handshake();
    EXPECT_EQ(err.text(), "failed to read ClientHello TLS Packet: SNI not found, bytes '" + bytesToHexString(record) + "'");
}

TEST_F(Interception, ReadsAndWritesRunConcurrently) {
    auto [clientEnd, serverEnd] = SocketPair();
    auto mitm = NewMitMTLSServer(serverEnd, rootCert, rootKey, factory);
    auto handshake = std::async(std::launch::async, [&] { return mitm->Handshake().second; });
    auto ctx = tunnix::testing::ClientContext(dir->file("root.pem"));
    auto client = TlsConn::Client(clientEnd, ctx.get(), "bulk.test");
    Error handshakeErr = client->Handshake();
    ASSERT_FALSE(handshakeErr) << handshakeErr.text();
    ASSERT_FALSE(handshake.get());

    std::string payload(3 << 20, '\0');
    std::mt19937 rng(7);
    for (auto& ch : payload) ch = static_cast<char>(rng());
    auto readAll = [](netutil::Conn& conn, size_t size) {
        std::string got(size, '\0');
        Error e = netutil::ReadFull(conn, got.data(), size);
        return e ? std::string() : got;
    };
    // Both ends write and read at the same time, on separate threads.
    auto serverWrites = std::async(std::launch::async, [&] { return mitm->Write(payload).err; });
    auto clientWrites = std::async(std::launch::async, [&] { return client->Write(payload).err; });
    auto serverReads = std::async(std::launch::async, [&] { return readAll(*mitm, payload.size()); });
    std::string clientGot = readAll(*client, payload.size());
    EXPECT_FALSE(serverWrites.get());
    EXPECT_FALSE(clientWrites.get());
    EXPECT_TRUE(serverReads.get() == payload);
    EXPECT_TRUE(clientGot == payload);
    mitm->Close();
    char b;
    EXPECT_TRUE(client->Read(&b, 1).err.Is(ErrorKind::EndOfStream));
}

}  // namespace
}  // namespace tunnix::tlsutil
