#include "core/tools/settings.h"

namespace core::tools
{
    std::string settings::get_value(uint32_t type, const std::string& def) const
    {
        const auto it = values_.find(type);
        return it == values_.end() ? def : it->second->get_value(def);
    }

    bool settings::get_value(uint32_t type, bool def) const
    {
        const auto it = values_.find(type);
        if (it == values_.end())
            return def;
        const auto& stream = it->second->value_stream();
        return stream.available() > 0 && *stream.read_available() != 0;
    }

    int32_t settings::get_value_int(uint32_t type) const
    {
        const auto it = values_.find(type);
        return it == values_.end() ? 0 : it->second->get_value<int32_t>();
    }

    binary_stream settings::get_value(uint32_t type, const binary_stream& def) const
    {
        const auto it = values_.find(type);
        return it == values_.end() ? def : it->second->get_value<binary_stream>();
    }

    void settings::set_value(uint32_t type, std::string_view value)
    {
        auto record = std::make_shared<tlv>();
        record->set_type(type);
        record->set_value(value);
        values_[type] = std::move(record);
    }

    void settings::set_value(uint32_t type, bool value) { values_[type] = std::make_shared<tlv>(type, value); }

    void settings::set_value(uint32_t type, int32_t value) { values_[type] = std::make_shared<tlv>(type, value); }

    void settings::set_value(uint32_t type, const binary_stream& value) { values_[type] = std::make_shared<tlv>(type, value); }

    void settings::serialize(binary_stream& stream) const
    {
        tlvpack pack;
        for (const auto& [type, record] : values_)
            pack.push_child(record);
        pack.serialize(stream);
    }

    bool settings::unserialize(binary_stream& stream)
    {
        tlvpack pack;
        if (!pack.unserialize(stream))
            return false;
        for (auto record = pack.get_first(); record; record = pack.get_next())
            values_[record->get_type()] = record;
        return true;
    }
}
