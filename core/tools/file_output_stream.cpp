#include "core/tools/file_output_stream.h"

namespace core::tools
{
    file_output_stream::file_output_stream(std::ofstream file)
        : file_(std::move(file))
    {
    }

    file_output_stream::~file_output_stream() = default;

    void file_output_stream::write_bytes(const void* data, int64_t size)
    {
        file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (file_.good())
            total_ += size;
    }

    void file_output_stream::close()
    {
        if (file_.is_open())
            file_.close();
    }
}
