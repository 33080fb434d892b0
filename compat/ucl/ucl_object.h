// The tree node behind ucl_object_t. Reference counted; the head of a repeated key owns the
// later values chained behind it.
#pragma once

#include "compat/ucl/ucl.h"

#include <string>
#include <unordered_map>
#include <vector>

struct ucl_object_s {
    ucl_type_t type = UCL_NULL;
    uint32_t ref = 1;
    std::string key;
    std::string str;
    int64_t iv = 0;
    double dv = 0.0;
    bool bv = false;
    std::vector<ucl_object_t*> elems;    // array elements
    std::vector<ucl_object_t*> members;  // object members, first value of each key, in insertion order
    std::unordered_map<std::string, size_t> index;  // key -> position in members
    ucl_object_t* next = nullptr;        // later values of a repeated key
};

namespace ucl_detail {

// Adds `elt` under `key` of the object `top`: a new key is appended to the members; for a key
// already there the value is chained behind the earlier ones, or replaces them when `replace`.
// Returns true when the key was already there.
bool addMember(ucl_object_t* top, ucl_object_t* elt, const std::string& key, bool replace);

}  // namespace ucl_detail
