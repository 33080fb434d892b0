// What the transport does with a server's answer: reading received header lines, and gzip and
// zstd decoding of a body.
#include "core/http/http_request.h"
#include "core/tools/binary_stream.h"
#include "core/tools/compression.h"
#include "core/zstd/zstd_helper.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    auto header = std::make_shared<core::tools::binary_stream>();
    header->write_bytes(bytes, int64_t(size));
    core::tools::get_header_value(header, "Content-Encoding");
    core::tools::get_header_value(header, "IM-ZSTD-Response-Dict");

    core::tools::binary_stream out;
    core::tools::decompress_gzip(bytes, int64_t(size), out);

    std::string plain(4096, '\0');
    size_t written = 0;
    core::dict_decompress(bytes, size, plain.data(), plain.size(), written, std::string(), nullptr, 0);
    return 0;
}
