#pragma once

// gzip and zstd compression of byte streams, and saving bytes to a file. Each compression
// overwrites its output stream from the start; false means failure.

#include <QtCore/QString>

#include <cstdint>
#include <string>

namespace core::tools
{
    class binary_stream;

    bool compress_gzip(const char* data, int64_t size, binary_stream& output, int level);
    bool compress_gzip(binary_stream& source, binary_stream& output, int level);
    // The most bytes a decompression produces unless its caller gives another cap: the size of
    // the largest answer the transport keeps in memory.
    constexpr int64_t max_decompressed_size = 32 * 1024 * 1024;

    // Decoding fails once the output would pass the cap; `over_limit`, when given, tells that
    // case apart from broken data.
    bool decompress_gzip(const char* data, int64_t size, binary_stream& output, int64_t limit = max_decompressed_size, bool* over_limit = nullptr);
    bool decompress_gzip(binary_stream& source, binary_stream& output);

    // With a named dictionary of the core's zstd dictionaries; compression needs one.
    bool compress_zstd(const char* data, int64_t size, const std::string& dict_name, binary_stream& output);
    bool compress_zstd(binary_stream& source, const std::string& dict_name, binary_stream& output);
    // An empty dictionary name decompresses plain zstd data.
    bool decompress_zstd(const char* data, int64_t size, const std::string& dict_name, binary_stream& output, int64_t limit = max_decompressed_size,
                         bool* over_limit = nullptr);
    bool decompress_zstd(binary_stream& source, const std::string& dict_name, binary_stream& output);

    // Writes the bytes over the file as a whole, creating its folder when needed.
    bool save_bytes_to_file(const char* data, int64_t size, const QString& path);
}
