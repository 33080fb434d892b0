#pragma once
// Reads HTTP/1.1 messages from a stream and keeps the exact bytes taken for each, chunk
// framing included, so messages can be passed on unchanged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tls_proxy/netutil/conn.h"

namespace tunnix {

struct HttpHead {
    // Requests.
    std::string method;
    std::string target;
    // Responses.
    int status = 0;
    std::string reason;
    unsigned version = 11;  // 10 or 11
    // Whether the message lets the connection stay open afterwards.
    bool keepAlive = true;
    std::optional<uint64_t> contentLength;
    bool chunked = false;
};

class HttpMessageReader {
public:
    enum class Kind { Request, Response };
    HttpMessageReader(netutil::Reader& source, Kind kind);
    ~HttpMessageReader();
    HttpMessageReader(const HttpMessageReader&) = delete;
    HttpMessageReader& operator=(const HttpMessageReader&) = delete;

    // Reads the start line and header fields of the next message. `noBody` frames a response
    // that has no body whatever its header says (the answer to a HEAD request). The decision
    // is asked for once the message's first bytes are there, when the request it answers has
    // surely been sent.
    Error ReadHead(std::function<bool()> noBody);
    Error ReadHead(bool noBody = false) {
        return ReadHead(noBody ? std::function<bool()>([] { return true; }) : std::function<bool()>());
    }
    // Reads the body: Content-Length bytes, the chunked body, or (for a response without a
    // length) everything up to the end of the stream. With a limit it returns early once the
    // raw record holds that many bytes; Done tells whether the message is complete.
    Error ReadBody(size_t limit = SIZE_MAX);
    bool Done() const;
    // The raw bytes of the message read so far; they are cut off the record.
    std::string TakeRaw();
    // Drops a message that failed and everything still buffered.
    void Discard();

    const HttpHead& Head() const { return head_; }
    // A 1xx answer, which precedes the final answer to the same request.
    bool IsInterim() const { return head_.status >= 100 && head_.status < 200; }
    // Total bytes taken from the stream.
    uint64_t Count() const { return count_; }

private:
    struct Parser;
    Error feed(bool untilHeaderDone, size_t limit);
    Error fill(size_t chunk);

    netutil::Reader& source_;
    Kind kind_;
    std::unique_ptr<Parser> parser_;
    std::function<bool()> noBody_;
    HttpHead head_;
    std::string pending_;  // taken from the stream, not yet parsed
    std::string raw_;      // parsed bytes of the current message
    uint64_t count_ = 0;
};

// The decoded path of a request target (no query, no scheme or authority).
std::string DecodedPath(const std::string& target);

}  // namespace tunnix
