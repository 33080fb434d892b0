#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/tools/tlv.h"

namespace core::tools
{
    // Numbered values kept as one tlv record per number; the file is one pack in ascending order.
    class settings
    {
    public:
        settings() = default;
        virtual ~settings() = default;

        bool value_exists(uint32_t type) const { return values_.count(type) > 0; }

        std::string get_value(uint32_t type, const std::string& def) const;
        bool get_value(uint32_t type, bool def) const;
        int32_t get_value_int(uint32_t type) const;
        binary_stream get_value(uint32_t type, const binary_stream& def) const;

        void set_value(uint32_t type, std::string_view value);
        void set_value(uint32_t type, bool value);
        void set_value(uint32_t type, int32_t value);
        void set_value(uint32_t type, const binary_stream& value);

        void serialize(binary_stream& stream) const;
        bool unserialize(binary_stream& stream);

    private:
        std::map<uint32_t, tlv_ptr> values_;
    };
}
