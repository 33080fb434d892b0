#include "compat/ucl/ucl_object.h"

#include <cstdlib>
#include <cstring>

namespace {

void freeNode(ucl_object_t* obj) {
    // Iterative over the chain so that long repeated keys do not recurse deeply.
    while (obj) {
        ucl_object_t* next = obj->next;
        obj->next = nullptr;
        for (auto* e : obj->elems) ucl_object_unref(e);
        for (auto* m : obj->members) ucl_object_unref(m);
        delete obj;
        obj = nullptr;
        if (next && --next->ref == 0) obj = next;
    }
}

ucl_object_t* makeNode(ucl_type_t type) {
    auto* obj = new ucl_object_t;
    obj->type = type;
    return obj;
}

std::string keyText(const char* key, size_t keylen) {
    return keylen == 0 ? std::string(key) : std::string(key, keylen);
}

bool prepareTop(ucl_object_t* top, ucl_object_t* elt, const char* key) {
    if (!top || !elt || !key) return false;
    if (top->type == UCL_NULL) top->type = UCL_OBJECT;
    return top->type == UCL_OBJECT;
}

}  // namespace

bool ucl_detail::addMember(ucl_object_t* top, ucl_object_t* elt, const std::string& key, bool replace) {
    elt->key = key;
    auto it = top->index.find(key);
    if (it == top->index.end()) {
        top->index.emplace(key, top->members.size());
        top->members.push_back(elt);
        return false;
    }
    if (replace) {
        ucl_object_unref(top->members[it->second]);
        top->members[it->second] = elt;
        return true;
    }
    ucl_object_t* tail = top->members[it->second];
    while (tail->next) tail = tail->next;
    tail->next = elt;
    return true;
}

extern "C" {

ucl_object_t* ucl_object_new(void) { return makeNode(UCL_NULL); }

ucl_object_t* ucl_object_typed_new(ucl_type_t type) { return makeNode(type); }

ucl_object_t* ucl_object_ref(const ucl_object_t* obj) {
    auto* o = const_cast<ucl_object_t*>(obj);
    if (o) ++o->ref;
    return o;
}

void ucl_object_unref(ucl_object_t* obj) {
    if (obj && --obj->ref == 0) freeNode(obj);
}

ucl_type_t ucl_object_type(const ucl_object_t* obj) { return obj ? obj->type : UCL_NULL; }

const char* ucl_object_key(const ucl_object_t* obj) { return obj ? obj->key.c_str() : nullptr; }

const ucl_object_t* ucl_object_lookup_len(const ucl_object_t* obj, const char* key, size_t klen) {
    if (!obj || !key || obj->type != UCL_OBJECT) return nullptr;
    auto it = obj->index.find(std::string(key, klen));
    return it == obj->index.end() ? nullptr : obj->members[it->second];
}

const ucl_object_t* ucl_object_lookup(const ucl_object_t* obj, const char* key) {
    return key ? ucl_object_lookup_len(obj, key, std::strlen(key)) : nullptr;
}

bool ucl_object_todouble_safe(const ucl_object_t* obj, double* target) {
    if (!obj || !target) return false;
    switch (obj->type) {
    case UCL_INT: *target = static_cast<double>(obj->iv); return true;
    case UCL_FLOAT:
    case UCL_TIME: *target = obj->dv; return true;
    default: return false;
    }
}

bool ucl_object_toint_safe(const ucl_object_t* obj, int64_t* target) {
    if (!obj || !target) return false;
    switch (obj->type) {
    case UCL_INT: *target = obj->iv; return true;
    case UCL_FLOAT:
    case UCL_TIME: {
        // Truncation toward zero; values beyond the 64-bit range saturate instead of being undefined.
        double d = obj->dv;
        if (d != d) *target = 0;
        else if (d >= 9223372036854775807.0) *target = INT64_MAX;
        else if (d <= -9223372036854775808.0) *target = INT64_MIN;
        else *target = static_cast<int64_t>(d);
        return true;
    }
    default: return false;
    }
}

bool ucl_object_toboolean_safe(const ucl_object_t* obj, bool* target) {
    if (!obj || !target || obj->type != UCL_BOOLEAN) return false;
    *target = obj->bv;
    return true;
}

bool ucl_object_tostring_safe(const ucl_object_t* obj, const char** target) {
    if (!obj || !target || obj->type != UCL_STRING) return false;
    *target = obj->str.c_str();
    return true;
}

bool ucl_object_tolstring_safe(const ucl_object_t* obj, const char** target, size_t* len) {
    if (!ucl_object_tostring_safe(obj, target)) return false;
    if (len) *len = obj->str.size();
    return true;
}

ucl_object_t* ucl_object_frombool(bool value) {
    auto* o = makeNode(UCL_BOOLEAN);
    o->bv = value;
    return o;
}

ucl_object_t* ucl_object_fromdouble(double value) {
    auto* o = makeNode(UCL_FLOAT);
    o->dv = value;
    return o;
}

ucl_object_t* ucl_object_fromint(int64_t value) {
    auto* o = makeNode(UCL_INT);
    o->iv = value;
    return o;
}

ucl_object_t* ucl_object_fromlstring(const char* str, size_t len) {
    if (!str) return nullptr;
    auto* o = makeNode(UCL_STRING);
    o->str.assign(str, len);
    return o;
}

ucl_object_t* ucl_object_fromstring(const char* str) {
    return str ? ucl_object_fromlstring(str, std::strlen(str)) : nullptr;
}

bool ucl_object_insert_key(ucl_object_t* top, ucl_object_t* elt, const char* key, size_t keylen, bool) {
    if (!prepareTop(top, elt, key)) return false;
    ucl_detail::addMember(top, elt, keyText(key, keylen), false);
    return true;
}

bool ucl_object_replace_key(ucl_object_t* top, ucl_object_t* elt, const char* key, size_t keylen, bool) {
    if (!prepareTop(top, elt, key)) return false;
    // A key that was not there is added, but nothing was replaced.
    return ucl_detail::addMember(top, elt, keyText(key, keylen), true);
}

bool ucl_array_append(ucl_object_t* top, ucl_object_t* elt) {
    if (!top || !elt || top->type != UCL_ARRAY) return false;
    top->elems.push_back(elt);
    return true;
}

struct ucl_iter_state {
    const ucl_object_t* chain;
    size_t idx;
};

ucl_object_iter_t ucl_object_iterate_new(const ucl_object_t* obj) {
    return new ucl_iter_state{obj, 0};
}

const ucl_object_t* ucl_object_iterate_safe(ucl_object_iter_t it, bool expand_values) {
    auto* st = static_cast<ucl_iter_state*>(it);
    if (!st) return nullptr;
    while (st->chain) {
        const ucl_object_t* cur = st->chain;
        if (cur->type == UCL_OBJECT) {
            if (st->idx < cur->members.size()) return cur->members[st->idx++];
        } else if (cur->type == UCL_ARRAY) {
            if (st->idx < cur->elems.size()) return cur->elems[st->idx++];
        } else if (st->idx == 0) {
            st->idx = 1;
            return cur;
        }
        st->chain = expand_values ? cur->next : nullptr;
        st->idx = 0;
    }
    return nullptr;
}

void ucl_object_iterate_free(ucl_object_iter_t it) { delete static_cast<ucl_iter_state*>(it); }

}  // extern "C"
