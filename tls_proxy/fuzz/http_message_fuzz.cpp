// Reads arbitrary bytes as a stream of requests and as a stream of responses, the way the
// interception streams read clients and the upstream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tls_proxy/tunnix/http_message.h"

namespace {

// Hands the bytes out in small, uneven pieces to exercise resumed parsing.
class PieceReader : public tunnix::netutil::Reader {
public:
    PieceReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    tunnix::netutil::IoResult Read(char* buf, size_t len) override {
        if (at_ >= size_) return {0, tunnix::Error::EndOfStream()};
        size_t n = std::min({len, size_ - at_, static_cast<size_t>(1 + (at_ % 97))});
        std::memcpy(buf, data_ + at_, n);
        at_ += n;
        return {n, {}};
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void ReadAll(const uint8_t* data, size_t size, tunnix::HttpMessageReader::Kind kind) {
    PieceReader source(data, size);
    tunnix::HttpMessageReader reader(source, kind);
    uint64_t taken = 0;
    for (int i = 0; i < 64; ++i) {
        if (reader.ReadHead(i % 3 == 2) || reader.ReadBody()) break;
        taken += reader.TakeRaw().size();
        (void)tunnix::DecodedPath(reader.Head().target);
    }
    if (taken > reader.Count()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAll(data, size, tunnix::HttpMessageReader::Kind::Request);
    ReadAll(data, size, tunnix::HttpMessageReader::Kind::Response);
    return 0;
}
