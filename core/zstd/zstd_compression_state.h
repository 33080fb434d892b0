#pragma once

// The process-wide zstd state: one compression and one decompression context, each with the
// last prepared dictionary kept for reuse. Callers serialise their use (see zstd_helper).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;
struct ZSTD_CDict_s;
struct ZSTD_DDict_s;

class zstd_compression_state
{
public:
    zstd_compression_state();
    ~zstd_compression_state();
    zstd_compression_state(const zstd_compression_state&) = delete;
    zstd_compression_state& operator=(const zstd_compression_state&) = delete;

    static zstd_compression_state& instance();

    ZSTD_CCtx_s* cctx() const { return cctx_; }
    ZSTD_DCtx_s* dctx() const { return dctx_; }
    const ZSTD_CDict_s* cdict() const { return cdict_; }
    const ZSTD_DDict_s* ddict() const { return ddict_; }

    int load_compression_dict(const std::string& key, const void* data, size_t size, int level);
    int load_decompression_dict(const std::string& key, const void* data, size_t size);

private:
    ZSTD_CCtx_s* cctx_ = nullptr;
    ZSTD_DCtx_s* dctx_ = nullptr;
    ZSTD_CDict_s* cdict_ = nullptr;
    std::string cdict_key_;
    int cdict_level_ = 0;
    ZSTD_DDict_s* ddict_ = nullptr;
    std::string ddict_key_;
};

// The whole content of a file; -1 when it cannot be opened or read.
int read_whole_file(const std::string& path, std::unique_ptr<char[]>& buffer, size_t& length);
