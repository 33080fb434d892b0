#include "core/zstd/zstd_compression_state.h"

#include "core/tools/folder_tools.h"

#include <zstd.h>

#include <filesystem>
#include <fstream>

zstd_compression_state::zstd_compression_state()
    : cctx_(ZSTD_createCCtx())
    , dctx_(ZSTD_createDCtx())
{
}

zstd_compression_state::~zstd_compression_state()
{
    ZSTD_freeCDict(cdict_);
    ZSTD_freeDDict(ddict_);
    ZSTD_freeCCtx(cctx_);
    ZSTD_freeDCtx(dctx_);
}

zstd_compression_state& zstd_compression_state::instance()
{
    static zstd_compression_state state;
    return state;
}

namespace
{
    // The bytes to prepare a dictionary from: the given ones, or the file named by the key.
    // A dictionary must carry zstd's dictionary header; other bytes are refused.
    bool dictionary_bytes(const std::string& key, const void*& data, size_t& size, std::unique_ptr<char[]>& holder)
    {
        if (size == 0) {
            if (read_whole_file(key, holder, size) != 0)
                return false;
            data = holder.get();
        }
        return data && ZSTD_getDictID_fromDict(data, size) != 0;
    }
}

int zstd_compression_state::load_compression_dict(const std::string& key, const void* data, size_t size, int level)
{
    if (key.empty() && !data)
        return 0;
    if (cdict_ && cdict_key_ == key && cdict_level_ == level)
        return 0;
    ZSTD_freeCDict(cdict_);
    cdict_ = nullptr;
    cdict_key_.clear();
    std::unique_ptr<char[]> holder;
    if (!dictionary_bytes(key, data, size, holder))
        return -1;
    cdict_ = ZSTD_createCDict(data, size, level);
    if (!cdict_)
        return -1;
    cdict_key_ = key;
    cdict_level_ = level;
    return 0;
}

int zstd_compression_state::load_decompression_dict(const std::string& key, const void* data, size_t size)
{
    if (key.empty() && !data)
        return 0;
    if (ddict_ && ddict_key_ == key)
        return 0;
    ZSTD_freeDDict(ddict_);
    ddict_ = nullptr;
    ddict_key_.clear();
    std::unique_ptr<char[]> holder;
    if (!dictionary_bytes(key, data, size, holder))
        return -1;
    ddict_ = ZSTD_createDDict(data, size);
    if (!ddict_)
        return -1;
    ddict_key_ = key;
    return 0;
}

int read_whole_file(const std::string& path, std::unique_ptr<char[]>& buffer, size_t& length)
{
    std::ifstream in(core::tools::from_utf8(path), std::ios::binary | std::ios::ate);
    if (!in)
        return -1;
    const auto size = in.tellg();
    if (size < 0)
        return -1;
    in.seekg(0);
    auto data = std::make_unique<char[]>(size_t(size) + 1);
    if (size > 0 && !in.read(data.get(), size))
        return -1;
    buffer = std::move(data);
    length = size_t(size);
    return 0;
}
