// A C++ holder of one reference to a tree node (the node may be absent).
#pragma once

#include "compat/ucl/ucl.h"

#include <utility>

namespace ucl {

class UCL_EXPORT Ucl {
public:
    Ucl() = default;
    // Takes over one reference the caller holds.
    explicit Ucl(ucl_object_t* obj) : obj_(obj) {}
    // Takes a new reference on a node someone else holds.
    static Ucl share(const ucl_object_t* obj) { return Ucl(ucl_object_ref(obj)); }
    Ucl(const Ucl& other) : obj_(ucl_object_ref(other.obj_)) {}
    Ucl(Ucl&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    Ucl& operator=(Ucl other) noexcept {
        std::swap(obj_, other.obj_);
        return *this;
    }
    ~Ucl() { ucl_object_unref(obj_); }

    const ucl_object_t* get() const { return obj_; }
    ucl_object_t* get() { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }
    ucl_type_t type() const { return ucl_object_type(obj_); }

private:
    ucl_object_t* obj_ = nullptr;
};

}  // namespace ucl
