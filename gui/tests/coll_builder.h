#pragma once

// Builds core collections for reader tests in a few lines.
#include "core/collection.h"
#include "core/collection_helper.h"

#include <QtCore/QString>

#include <initializer_list>
#include <string>
#include <vector>

class Coll
{
public:
    Coll() : ptr_(new core::collection()), h_(ptr_, false) {}
    Coll(const Coll& other) : ptr_(other.ptr_), h_(ptr_, false) { ptr_->add_ref(); }
    Coll& operator=(const Coll&) = delete;
    ~Coll() { ptr_->release(); }

    Coll& s(std::string_view name, const QString& text) { h_.set_value_as_string(name, text.toStdString()); return *this; }
    Coll& i(std::string_view name, int32_t v) { h_.set_value_as_int(name, v); return *this; }
    Coll& i64(std::string_view name, int64_t v) { h_.set_value_as_int64(name, v); return *this; }
    Coll& u(std::string_view name, uint32_t v) { h_.set_value_as_uint(name, v); return *this; }
    Coll& d(std::string_view name, double v) { h_.set_value_as_double(name, v); return *this; }
    Coll& b(std::string_view name, bool v) { h_.set_value_as_bool(name, v); return *this; }
    Coll& c(std::string_view name, const Coll& child) { h_.set_value_as_collection(name, child.get()); return *this; }
    Coll& a(std::string_view name, std::initializer_list<Coll> children) { return a(name, std::vector<Coll>(children)); }
    Coll& a(std::string_view name, const std::vector<Coll>& children)
    {
        core::ibase_ptr<core::iarray> array(ptr_->create_array());
        for (const auto& child : children)
        {
            core::ibase_ptr<core::ivalue> value(ptr_->create_value());
            value->set_as_collection(child.get());
            array->push_back(value.get());
        }
        h_.set_value_as_array(name, array.get());
        return *this;
    }
    Coll& strings(std::string_view name, std::initializer_list<const char*> texts)
    {
        core::ibase_ptr<core::iarray> array(ptr_->create_array());
        for (const auto* text : texts)
        {
            core::ibase_ptr<core::ivalue> value(ptr_->create_value());
            value->set_as_string(std::string_view(text));
            array->push_back(value.get());
        }
        h_.set_value_as_array(name, array.get());
        return *this;
    }
    Coll& ints(std::string_view name, std::initializer_list<int64_t> numbers)
    {
        core::ibase_ptr<core::iarray> array(ptr_->create_array());
        for (const auto n : numbers)
        {
            core::ibase_ptr<core::ivalue> value(ptr_->create_value());
            value->set_as_int64(n);
            array->push_back(value.get());
        }
        h_.set_value_as_array(name, array.get());
        return *this;
    }

    core::icollection* get() const { return ptr_; }
    const core::coll_helper& helper() const { return h_; }
    operator const core::coll_helper&() const { return h_; }

private:
    core::icollection* ptr_;
    core::coll_helper h_;
};
