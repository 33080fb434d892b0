#include "tls_proxy/tlsutil/tls_conn.h"

#include <openssl/err.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tunnix::tlsutil {
namespace {

constexpr size_t kWireChunk = 17 * 1024;
constexpr size_t kAppChunk = 64 * 1024;

int SelectHttp11(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                 unsigned int inlen, void*) {
    static const unsigned char kProto[] = "\x08http/1.1";
    unsigned char* selected = nullptr;
    if (SSL_select_next_proto(&selected, outlen, kProto, sizeof kProto - 1, in, inlen) == OPENSSL_NPN_NEGOTIATED) {
        *out = selected;
        return SSL_TLSEXT_ERR_OK;
    }
    return SSL_TLSEXT_ERR_NOACK;
}

SSL_CTX* ServerContext() {
    static SSL_CTX* ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
        SSL_CTX_set_options(c, SSL_OP_NO_RENEGOTIATION);
        SSL_CTX_set_alpn_select_cb(c, SelectHttp11, nullptr);
        return c;
    }();
    return ctx;
}

}  // namespace

BIO_METHOD* TlsConn::Method() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tunnix buffers");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        BIO_meth_set_create(m, [](BIO* b) { BIO_set_init(b, 1); return 1; });
        return m;
    }();
    return method;
}

int TlsConn::BioWrite(BIO* bio, const char* data, int len) {
    auto* self = static_cast<TlsConn*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    self->out_.append(data, static_cast<size_t>(len));
    return len;
}

int TlsConn::BioRead(BIO* bio, char* data, int len) {
    auto* self = static_cast<TlsConn*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    size_t available = self->in_.size() - self->inPos_;
    if (available == 0) {
        BIO_set_retry_read(bio);
        return -1;
    }
    size_t n = std::min(available, static_cast<size_t>(len));
    std::memcpy(data, self->in_.data() + self->inPos_, n);
    self->inPos_ += n;
    return static_cast<int>(n);
}

long TlsConn::BioCtrl(BIO* bio, int cmd, long, void*) {
    auto* self = static_cast<TlsConn*>(BIO_get_data(bio));
    switch (cmd) {
        case BIO_CTRL_FLUSH: return 1;
        case BIO_CTRL_PENDING: return static_cast<long>(self->in_.size() - self->inPos_);
        case BIO_CTRL_WPENDING: return static_cast<long>(self->out_.size());
        default: return 0;
    }
}

TlsConn::TlsConn(netutil::ConnPtr underlying, SSL* ssl) : under_(std::move(underlying)), ssl_(ssl) {
    BIO* bio = BIO_new(Method());
    BIO_set_data(bio, this);
    SSL_set_bio(ssl_, bio, bio);
}

TlsConn::~TlsConn() { SSL_free(ssl_); }

std::shared_ptr<TlsConn> TlsConn::Server(netutil::ConnPtr underlying, const X509Ptr& cert, const PKeyPtr& key) {
    SSL* ssl = SSL_new(ServerContext());
    SSL_use_certificate(ssl, cert.get());
    SSL_use_PrivateKey(ssl, key.get());
    SSL_set_accept_state(ssl);
    return std::shared_ptr<TlsConn>(new TlsConn(std::move(underlying), ssl));
}

std::shared_ptr<TlsConn> TlsConn::Client(netutil::ConnPtr underlying, SSL_CTX* ctx, const std::string& serverName) {
    SSL* ssl = SSL_new(ctx);
    if (!serverName.empty()) {
        SSL_set_tlsext_host_name(ssl, serverName.c_str());
        SSL_set1_host(ssl, serverName.c_str());
    }
    SSL_set_connect_state(ssl);
    return std::shared_ptr<TlsConn>(new TlsConn(std::move(underlying), ssl));
}

Error TlsConn::flushLocked(std::unique_lock<std::mutex>& sslLock) {
    std::string out;
    out.swap(out_);
    if (out.empty()) {
        sslLock.unlock();
        return {};
    }
    std::unique_lock wire(wireMu_);
    sslLock.unlock();
    return under_->Write(out).err;
}

Error TlsConn::feed() {
    // Only the reader (holding readMu_) touches spare_.
    if (spare_.size() < kWireChunk) spare_.resize(kWireChunk);
    netutil::IoResult r = under_->Read(spare_.data(), kWireChunk);
    if (r.n > 0) {
        std::lock_guard lock(sslMu_);
        if (inPos_ == in_.size()) {
            // Hand the filled buffer over whole; the old one becomes the spare.
            spare_.resize(r.n);
            in_.swap(spare_);
            inPos_ = 0;
        } else {
            in_.erase(0, inPos_);
            inPos_ = 0;
            in_.append(spare_.data(), r.n);
        }
    }
    return r.n > 0 ? Error() : r.err;
}

Error TlsConn::Handshake() {
    std::lock_guard reader(readMu_);
    for (;;) {
        std::unique_lock lock(sslMu_);
        if (handshakeDone_) return {};
        ERR_clear_error();
        int rc = SSL_do_handshake(ssl_);
        int err = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
        std::string failure = err == SSL_ERROR_WANT_READ || err == SSL_ERROR_NONE ? "" : OpenSslErrors("handshake failed");
        if (rc == 1) handshakeDone_ = true;
        // Alerts and handshake messages go out before the result is judged.
        Error flushErr = flushLocked(lock);
        if (rc == 1) return flushErr;
        if (err != SSL_ERROR_WANT_READ) return Error::New(failure);
        if (flushErr) return flushErr;
        if (Error e = feed()) return e;
    }
}

netutil::IoResult TlsConn::Read(char* buf, size_t len) {
    std::lock_guard reader(readMu_);
    for (;;) {
        std::unique_lock lock(sslMu_);
        ERR_clear_error();
        size_t n = 0;
        int rc = SSL_read_ex(ssl_, buf, len, &n);
        int err = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
        std::string failure = err == SSL_ERROR_SSL || err == SSL_ERROR_SYSCALL ? OpenSslErrors("tls read failed") : "";
        Error flushErr = flushLocked(lock);
        if (rc == 1) return {n, {}};
        if (err == SSL_ERROR_ZERO_RETURN) return {0, Error::EndOfStream()};
        if (err != SSL_ERROR_WANT_READ) return {0, Error::New(failure)};
        if (flushErr) return {0, flushErr};
        if (Error e = feed()) return {0, e};
    }
}

netutil::IoResult TlsConn::Write(const char* data, size_t len) {
    std::lock_guard writer(appWriteMu_);
    size_t done = 0;
    while (done < len) {
        size_t chunk = std::min(kAppChunk, len - done);
        std::unique_lock lock(sslMu_);
        if (closed_) return {done, Error::New("tls: use of closed connection", ErrorKind::Closed)};
        ERR_clear_error();
        size_t n = 0;
        int rc = SSL_write_ex(ssl_, data + done, chunk, &n);
        std::string failure = rc == 1 ? "" : OpenSslErrors("tls write failed");
        Error flushErr = flushLocked(lock);
        if (rc != 1) return {done, Error::New(failure)};
        if (flushErr) return {done, flushErr};
        done += n;
    }
    return {done, {}};
}

Error TlsConn::Close() {
    {
        std::unique_lock writer(appWriteMu_, std::try_to_lock);
        std::unique_lock lock(sslMu_);
        if (closed_) return Error::New("tls: use of closed connection", ErrorKind::Closed);
        closed_ = true;
        if (writer.owns_lock() && handshakeDone_) {
            // The closing alert must not hold the close up when the peer stops reading.
            under_->SetWriteDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(5));
            ERR_clear_error();
            SSL_shutdown(ssl_);
            ERR_clear_error();
            flushLocked(lock);
        }
    }
    return under_->Close();
}

std::string TlsConn::NegotiatedProtocol() const {
    std::lock_guard lock(sslMu_);
    const unsigned char* proto = nullptr;
    unsigned int len = 0;
    SSL_get0_alpn_selected(ssl_, &proto, &len);
    return std::string(reinterpret_cast<const char*>(proto), len);
}

std::string TlsConn::Version() const {
    std::lock_guard lock(sslMu_);
    return SSL_get_version(ssl_);
}

}  // namespace tunnix::tlsutil
