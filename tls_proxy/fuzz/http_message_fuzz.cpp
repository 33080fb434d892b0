// Reads arbitrary bytes as a stream of requests and as a stream of responses, the way the
// interception streams read clients and the upstream.
#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <string_view>

#include "tls_proxy/netutil/stream.h"
#include "tls_proxy/tests/support/bytes_reader.h"
#include "tls_proxy/tunnix/http_message.h"

namespace {

void ReadAll(const uint8_t* data, size_t size, tunnix::HttpMessageReader::Kind kind) {
    tunnix::testing::BytesReader source(std::string_view(reinterpret_cast<const char*>(data), size), 0);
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
    // Masking a head for the log keeps its lines: only credential values change.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string masked = tunnix::netutil::MaskCredentials(text);
    if (std::count(masked.begin(), masked.end(), '\n') != std::count(text.begin(), text.end(), '\n')) __builtin_trap();
    return 0;
}
