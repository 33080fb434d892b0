#pragma once
// A TLS layer over any connection of the library (a socket, a connection with bytes put back
// in front, or another TLS layer). OpenSSL works on memory buffers and this class moves the
// bytes, so one task may read while another writes, as the proxy's copy tasks do.

#include <openssl/ssl.h>

#include <memory>
#include <mutex>
#include <string>

#include "tls_proxy/netutil/conn.h"
#include "tls_proxy/tlsutil/openssl_types.h"

namespace tunnix::tlsutil {

class TlsConn : public netutil::Conn {
public:
    // The server side with one certificate (sent without its chain), offering only "http/1.1".
    static std::shared_ptr<TlsConn> Server(netutil::ConnPtr underlying, const X509Ptr& cert, const PKeyPtr& key);
    // The client side, for a context the caller set up; the server name goes into the
    // ClientHello and is checked against the certificate when verification is on.
    static std::shared_ptr<TlsConn> Client(netutil::ConnPtr underlying, SSL_CTX* ctx, const std::string& serverName);

    ~TlsConn() override;
    TlsConn(const TlsConn&) = delete;
    TlsConn& operator=(const TlsConn&) = delete;

    Error Handshake();

    netutil::IoResult Read(char* buf, size_t len) override;
    using Conn::Write;
    netutil::IoResult Write(const char* data, size_t len) override;
    // Sends the closing alert (when no write is in progress) and closes the connection below.
    Error Close() override;
    std::string LocalAddr() const override { return under_->LocalAddr(); }
    std::string RemoteAddr() const override { return under_->RemoteAddr(); }
    Error SetDeadline(netutil::Deadline d) override { return under_->SetDeadline(d); }
    Error SetReadDeadline(netutil::Deadline d) override { return under_->SetReadDeadline(d); }
    Error SetWriteDeadline(netutil::Deadline d) override { return under_->SetWriteDeadline(d); }

    std::string NegotiatedProtocol() const;
    std::string Version() const;

private:
    TlsConn(netutil::ConnPtr underlying, SSL* ssl);
    // Writes what OpenSSL produced; releases `sslLock` once the bytes are taken, keeping
    // their order with respect to other writers.
    Error flushLocked(std::unique_lock<std::mutex>& sslLock);
    // Moves bytes from the connection below into OpenSSL.
    Error feed();

    // OpenSSL reads records from `in_` (from `inPos_` on) and writes records to `out_`, both
    // under sslMu_, through a small BIO of our own; no bytes are copied on the way.
    static BIO_METHOD* Method();
    static int BioWrite(BIO* bio, const char* data, int len);
    static int BioRead(BIO* bio, char* data, int len);
    static long BioCtrl(BIO* bio, int cmd, long num, void* ptr);

    netutil::ConnPtr under_;
    SSL* ssl_;
    std::string in_;
    size_t inPos_ = 0;
    std::string out_;
    std::string spare_;
    std::mutex appWriteMu_;  // one application write at a time, so messages are not interleaved
    mutable std::mutex sslMu_;
    std::mutex wireMu_;      // order of bytes on the connection below
    std::mutex readMu_;      // one reader of the connection below
    bool handshakeDone_ = false;
    bool closed_ = false;
};

}  // namespace tunnix::tlsutil
