#pragma once
// Stream adapters: a read buffer with line reads, reading a message head up to its blank
// line, replaying bytes already read in front of a connection, and counting bytes read.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tls_proxy/netutil/conn.h"

namespace tunnix::netutil {

constexpr size_t kReadBufferSize = 4096;

// A read buffer around a reader.
class BufferedReader : public Reader {
public:
    explicit BufferedReader(Reader& source, size_t size = kReadBufferSize);

    IoResult Read(char* buf, size_t len) override;
    // Reads up to and including the delimiter. On failure returns what was read and the error.
    std::pair<std::string, Error> ReadString(char delimiter);
    size_t Size() const { return size_; }
    size_t Buffered() const { return end_ - start_; }
    // Drops everything buffered.
    void Discard() { start_ = end_ = 0; }

private:
    Error fill();
    Reader& source_;
    size_t size_;
    std::string buf_;
    size_t start_ = 0;
    size_t end_ = 0;
};

// Reads a head line by line until it ends with "\r\n\r\n"; returns it with the blank line.
std::pair<std::string, Error> ReadUntilDoubleCRLF(Reader& reader);

// A message head as it may be logged: the values of credential header lines
// (Authorization, Proxy-Authorization, Cookie, Set-Cookie; names in any case) become "***".
std::string MaskCredentials(std::string_view head);

// A connection with bytes already read from it put back in front.
class PrefixedConn : public Conn {
public:
    PrefixedConn(ConnPtr conn, std::string prefix) : conn_(std::move(conn)), prefix_(std::move(prefix)) {}

    IoResult Read(char* buf, size_t len) override;
    using Conn::Write;
    IoResult Write(const char* data, size_t len) override { return conn_->Write(data, len); }
    Error Close() override { return conn_->Close(); }
    std::string LocalAddr() const override { return conn_->LocalAddr(); }
    std::string RemoteAddr() const override { return conn_->RemoteAddr(); }
    Error SetDeadline(Deadline d) override { return conn_->SetDeadline(d); }
    Error SetReadDeadline(Deadline d) override { return conn_->SetReadDeadline(d); }
    Error SetWriteDeadline(Deadline d) override { return conn_->SetWriteDeadline(d); }

private:
    ConnPtr conn_;
    std::string prefix_;
    size_t offset_ = 0;
};

// Passes reads through and counts the bytes.
class CountingReader : public Reader {
public:
    explicit CountingReader(Reader& source) : source_(source) {}
    IoResult Read(char* buf, size_t len) override {
        IoResult r = source_.Read(buf, len);
        count_ += r.n;
        return r;
    }
    uint64_t Count() const { return count_; }

private:
    Reader& source_;
    uint64_t count_ = 0;
};

}  // namespace tunnix::netutil
