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
    bool decompress_gzip(const char* data, int64_t size, binary_stream& output);
    bool decompress_gzip(binary_stream& source, binary_stream& output);

    // With a named dictionary of the core's zstd dictionaries; compression needs one.
    bool compress_zstd(const char* data, int64_t size, const std::string& dict_name, binary_stream& output);
    bool compress_zstd(binary_stream& source, const std::string& dict_name, binary_stream& output);
    // An empty dictionary name decompresses plain zstd data.
    bool decompress_zstd(const char* data, int64_t size, const std::string& dict_name, binary_stream& output);
    bool decompress_zstd(binary_stream& source, const std::string& dict_name, binary_stream& output);

    // Writes the bytes over the file as a whole, creating its folder when needed.
    bool save_bytes_to_file(const char* data, int64_t size, const QString& path);
}
