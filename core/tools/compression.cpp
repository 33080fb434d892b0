#include "core/tools/compression.h"

#include "common/files/file_utils.h"
#include "core/core_dispatcher.h"
#include "core/tools/binary_stream.h"
#include "core/zstd/zstd_helper.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <zlib.h>

#include <algorithm>

namespace core::tools
{
    namespace
    {
        constexpr int64_t max_gzip_input = 2'000'000'000;
        // No decompression may take more memory than this.
        constexpr int64_t max_output = 1'000'000'000;

        // Ends the inflate stream on every way out.
        struct inflate_guard
        {
            z_stream* stream;
            ~inflate_guard() { inflateEnd(stream); }
        };

        std::shared_ptr<zstd_helper> dictionaries()
        {
            return g_core ? g_core->get_zstd_helper() : nullptr;
        }

        char* data_at(binary_stream& stream, int64_t offset)
        {
            return stream.get_data() + offset;
        }

        // Ends a successful decompression: the data, then one zero byte the write position does
        // not count.
        void finish_with_zero(binary_stream& output, int64_t written)
        {
            output.resize(written + 1);
            output.get_data()[written] = 0;
            output.set_output_pos(written);
        }
    }

    bool compress_gzip(const char* data, int64_t size, binary_stream& output, int level)
    {
        if (size < 0 || size > max_gzip_input)
            return false;
        z_stream stream{};
        if (deflateInit2(&stream, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;

        output.reset();
        const int64_t chunk = size / 2 + 1024;
        int64_t written = 0;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(size);
        for (;;) {
            if (output.all_size() < written + chunk)
                output.resize(written + chunk);
            stream.next_out = reinterpret_cast<Bytef*>(data_at(output, written));
            stream.avail_out = uInt(chunk);
            deflate(&stream, Z_FINISH);
            written += chunk - int64_t(stream.avail_out);
            if (stream.avail_out != 0)
                break;
        }
        deflateEnd(&stream);
        output.resize(written);
        output.set_output_pos(written);
        return true;
    }

    bool compress_gzip(binary_stream& source, binary_stream& output, int level)
    {
        return compress_gzip(source.get_data(), source.available(), output, level);
    }

    bool decompress_gzip(const char* data, int64_t size, binary_stream& output, int64_t limit, bool* over_limit)
    {
        if (over_limit)
            *over_limit = false;
        if (size < 0 || size > max_output || 2 * size > max_output)
            return false;
        z_stream stream{};
        if (inflateInit2(&stream, 47) != Z_OK)
            return false;
        inflate_guard guard{&stream};

        limit = std::clamp<int64_t>(limit, 0, max_output);
        output.reset();
        // An empty input still gets room for one step, so that the loop ends.
        const int64_t step = std::max<int64_t>(2 * size, 1);
        int64_t written = 0;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(size);
        for (;;) {
            // One byte past the cap is room enough to see that the output does not fit.
            const int64_t room = std::min(step, limit + 1 - written);
            output.resize(written + room);
            stream.next_out = reinterpret_cast<Bytef*>(data_at(output, written));
            stream.avail_out = uInt(room);
            const int result = inflate(&stream, Z_FINISH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                output.set_output_pos(0);
                return false;
            }
            written += room - int64_t(stream.avail_out);
            if (written > limit) {
                if (over_limit)
                    *over_limit = true;
                output.reset();
                output.resize(0);
                return false;
            }
            // A stream that ends early counts as complete: what was inflated is the result.
            if (stream.avail_out != 0)
                break;
        }
        finish_with_zero(output, written);
        return true;
    }

    bool decompress_gzip(binary_stream& source, binary_stream& output)
    {
        return decompress_gzip(source.get_data(), source.available(), output);
    }

    bool compress_zstd(const char* data, int64_t size, const std::string& dict_name, binary_stream& output)
    {
        if (!data || size <= 0 || dict_name.empty())
            return false;
        const auto helper = dictionaries();
        if (!helper)
            return false;

        output.reset();
        int64_t capacity = std::max<int64_t>(output.all_size(), 2 * size);
        output.resize(capacity);
        for (int attempt = 0; attempt < 2; ++attempt) {
            size_t written = 0;
            const int code = helper->compress(data, size_t(size), output.get_data(), size_t(capacity), written, dict_name, -1);
            if (code == 0) {
                output.resize(int64_t(written));
                output.set_output_pos(int64_t(written));
                return true;
            }
            if (code == 2)
                helper->reinit_dicts(dict_name);
            if (code != 1)
                return false;
            capacity = int64_t(written);
            output.resize(capacity);
        }
        return false;
    }

    bool compress_zstd(binary_stream& source, const std::string& dict_name, binary_stream& output)
    {
        return compress_zstd(source.get_data(), source.available(), dict_name, output);
    }

    bool decompress_zstd(const char* data, int64_t size, const std::string& dict_name, binary_stream& output, int64_t limit, bool* over_limit)
    {
        if (over_limit)
            *over_limit = false;
        if (!data || size <= 0)
            return false;
        const auto helper = dictionaries();
        if (!helper)
            return false;

        limit = std::clamp<int64_t>(limit, 0, max_output);
        output.reset();
        // One byte past the cap is room enough to see that the output does not fit.
        int64_t capacity = std::min(std::max<int64_t>(output.all_size(), 3 * size), limit + 1);
        output.resize(capacity);
        const auto too_large = [&] {
            if (over_limit)
                *over_limit = true;
            output.reset();
            output.resize(0);
            return false;
        };
        for (int attempt = 0; attempt < 2; ++attempt) {
            size_t written = 0;
            const int code = helper->decompress(data, size_t(size), output.get_data(), size_t(capacity), written, dict_name);
            if (code == 0) {
                if (int64_t(written) > limit)
                    return too_large();
                finish_with_zero(output, int64_t(written));
                return true;
            }
            if (code == 2)
                helper->reinit_dicts(dict_name);
            if (code != 1)
                return false;
            // A frame may claim any size: the buffer never grows past the cap.
            if (capacity > limit)
                return too_large();
            capacity = std::min(int64_t(written), limit + 1);
            output.resize(capacity);
        }
        return false;
    }

    bool decompress_zstd(binary_stream& source, const std::string& dict_name, binary_stream& output)
    {
        return decompress_zstd(source.get_data(), source.available(), dict_name, output);
    }

    bool save_bytes_to_file(const char* data, int64_t size, const QString& path)
    {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return false;
        const QByteArray bytes = size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
        return Utils::saveDataToFile(QFileInfo(path).absoluteFilePath(), bytes, Utils::WriteMode::Overwrite);
    }
}
