// Reads arbitrary bytes as a storage file: data blocks of a plain and of a block-encrypted
// file, and a whole encrypted file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/archive/storage.h"

namespace
{
    const std::filesystem::path& input_path()
    {
        static const auto path = std::filesystem::temp_directory_path() / ("block_file_fuzz_" + std::to_string(getpid()) + ".db");
        return path;
    }

    void read_blocks(bool encrypted)
    {
        core::archive::storage file(input_path().wstring());
        if (!file.open(core::archive::open_mode::read, core::archive::encryption::custom_key, "fuzz", encrypted))
            return;
        core::tools::binary_stream out;
        for (int i = 0; i < 64 && file.read_data_block(-1, out); ++i)
        {
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(input_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    read_blocks(false);
    read_blocks(true);
    core::tools::binary_stream whole;
    core::archive::storage::read_file(input_path().wstring(), whole, core::archive::encryption::custom_key, "fuzz");
    std::filesystem::remove(input_path());
    return 0;
}
