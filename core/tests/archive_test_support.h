#pragma once

// Helpers of the archive's tests: byte fixtures built record by record from the format tables,
// fresh collections, and a remote configuration installed for the process.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "core/archive/history_message.h"
#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/tools/binary_stream.h"

namespace core::testing::archive
{
    // Little-endian bytes of a number.
    template <typename T>
    std::string le(T value)
    {
        std::string out(sizeof(T), '\0');
        std::memcpy(out.data(), &value, sizeof(T));
        return out;
    }

    inline std::string i64(int64_t v) { return le(v); }
    inline std::string i32(int32_t v) { return le(v); }
    inline std::string u32(uint32_t v) { return le(v); }
    inline std::string f64(double v) { return le(v); }
    inline std::string byte(bool v) { return std::string(1, v ? '\1' : '\0'); }

    // One record [u32 type][u32 length][value].
    inline std::string rec(uint32_t type, std::string_view value)
    {
        return u32(type) + u32(static_cast<uint32_t>(value.size())) + std::string(value);
    }

    inline std::string bytes_of(const tools::binary_stream& s)
    {
        return s.available() > 0 ? std::string(s.read_available(), static_cast<size_t>(s.available())) : std::string();
    }

    inline tools::binary_stream stream_of(std::string_view bytes)
    {
        tools::binary_stream s;
        s.write_bytes(bytes.data(), static_cast<int64_t>(bytes.size()));
        return s;
    }

    // A new collection with the helper owning its one reference.
    inline coll_helper new_collection() { return coll_helper(new collection(), true); }

    // Replaces the process's remote configuration by the given "config" object (JSON text).
    void set_remote_config(const std::string& config_json);

    // A parsed JSON document; text that does not parse fails the test.
    rapidjson::Document parse_json(const char* text);

    // A message of a chain: its id, the id before it, and text naming it.
    core::archive::history_message_sptr chained_message(int64_t id, int64_t prev);

    // Lower-case hexadecimal text of bytes, for readable failures.
    std::string hex(std::string_view bytes);
}
