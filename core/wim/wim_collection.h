#pragma once

// Building the collections that the core posts to the GUI: child collections and arrays.

#include <cstdint>
#include <string_view>

#include <QString>

#include "core/collection_helper.h"
#include "core/iface.h"

namespace core::wim::coll
{
    // A new, empty collection made by the factory of `parent`; the caller owns its reference.
    inline icollection* new_collection(const coll_helper& parent)
    {
        return parent->create_collection();
    }

    inline iarray* new_array(const coll_helper& parent, int32_t reserve = 0)
    {
        iarray* array = parent->create_array();
        if (reserve > 0)
            array->reserve(reserve);
        return array;
    }

    template <typename Setter>
    void push_value(const coll_helper& factory, iarray* array, Setter&& set)
    {
        ibase_ptr<ivalue> value(factory->create_value());
        set(*value.get());
        array->push_back(value.get());
    }

    inline void push_collection(const coll_helper& factory, iarray* array, icollection* item)
    {
        push_value(factory, array, [item](ivalue& v) { v.set_as_collection(item); });
    }

    inline void push_string(const coll_helper& factory, iarray* array, std::string_view text)
    {
        push_value(factory, array, [text](ivalue& v) { v.set_as_string(text); });
    }

    inline void push_qstring(const coll_helper& factory, iarray* array, const QString& text)
    {
        push_value(factory, array, [&text](ivalue& v) { v.set_as_string(text); });
    }

    inline void push_int(const coll_helper& factory, iarray* array, int32_t number)
    {
        push_value(factory, array, [number](ivalue& v) { v.set_as_int(number); });
    }

    inline void push_int64(const coll_helper& factory, iarray* array, int64_t number)
    {
        push_value(factory, array, [number](ivalue& v) { v.set_as_int64(number); });
    }

    // The collection of one array element; null when it holds none.
    inline icollection* collection_at(const iarray* array, int32_t index)
    {
        const auto* value = array ? array->get_at(index) : nullptr;
        return value ? value->get_as_collection() : nullptr;
    }
}
