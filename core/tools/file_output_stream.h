#pragma once

// The sink that writes a download straight into a file: it keeps the number of bytes written
// while the file stays good, and nothing can be read back from it.

#include <cstdint>
#include <fstream>

#include "core/tools/binary_stream.h"

namespace core::tools
{
    class file_output_stream : public stream
    {
    public:
        explicit file_output_stream(std::ofstream file);
        ~file_output_stream() override;

        void write_bytes(const void* data, int64_t size) override;
        // the bytes written
        int64_t all_size() const override { return total_; }
        int64_t available() const override { return 0; }
        char* get_data() override { return nullptr; }
        char* read_available() override { return nullptr; }
        void swap(stream&) override {}

        bool good() const { return file_.good(); }
        // Closes the file; a failed close marks the stream failed.
        void close();

    private:
        std::ofstream file_;
        int64_t total_ = 0;
    };
}
