#pragma once

// Small helpers for the archive's collection writers: arrays of collections and of strings.

#include <string_view>

#include <QString>

#include "core/collection_helper.h"
#include "core/iface.h"

namespace core::archive::coll
{
    inline void push_collection(icollection* factory, iarray* array, icollection* item)
    {
        ibase_ptr<ivalue> value(factory->create_value());
        value->set_as_collection(item);
        array->push_back(value.get());
    }

    inline void push_string(icollection* factory, iarray* array, std::string_view text)
    {
        ibase_ptr<ivalue> value(factory->create_value());
        value->set_as_string(text);
        array->push_back(value.get());
    }

    inline void push_qstring(icollection* factory, iarray* array, const QString& text)
    {
        ibase_ptr<ivalue> value(factory->create_value());
        value->set_as_string(text);
        array->push_back(value.get());
    }

    inline void push_int(icollection* factory, iarray* array, int32_t number)
    {
        ibase_ptr<ivalue> value(factory->create_value());
        value->set_as_int(number);
        array->push_back(value.get());
    }

    inline void push_int64(icollection* factory, iarray* array, int64_t number)
    {
        ibase_ptr<ivalue> value(factory->create_value());
        value->set_as_int64(number);
        array->push_back(value.get());
    }

    // The collection held by one array element; null when it holds none.
    inline icollection* collection_at(iarray* array, int32_t index)
    {
        auto* value = array ? array->get_at(index) : nullptr;
        return value ? value->get_as_collection() : nullptr;
    }
}
