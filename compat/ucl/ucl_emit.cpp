// Emitters of a tree as JSON (indented or compact), configuration syntax, YAML or MessagePack.
// Repeated keys are written as arrays.
#include "compat/ucl/ucl_object.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Emitter {
public:
    Emitter(ucl_emitter_t type, ucl_emitter_functions* f) : type_(type), f_(f) {}

    void emitTop(const ucl_object_t* obj) {
        switch (type_) {
        case UCL_EMIT_JSON:
        case UCL_EMIT_JSON_COMPACT:
            emitJson(obj, 0, true);
            if (type_ == UCL_EMIT_JSON) chr('\n');
            break;
        case UCL_EMIT_CONFIG:
            if (obj->type == UCL_OBJECT && !obj->next) {
                emitConfigMembers(obj, 0);
            } else {
                emitConfigValue(obj, 0, true);
                chr('\n');
            }
            break;
        case UCL_EMIT_YAML:
            if (obj->type == UCL_OBJECT && !obj->next) {
                emitYamlMembers(obj, 0);
            } else {
                emitYamlScalarOrInline(obj, true);
                chr('\n');
            }
            break;
        case UCL_EMIT_MSGPACK:
            emitMsgpack(obj, true);
            break;
        default: break;
        }
    }

private:
    void chr(char c, size_t n = 1) { f_->ucl_emitter_append_character(static_cast<unsigned char>(c), n, f_->ud); }
    void str(const char* s, size_t n) { f_->ucl_emitter_append_len(reinterpret_cast<const unsigned char*>(s), n, f_->ud); }
    void str(const std::string& s) { str(s.data(), s.size()); }
    void lit(const char* s) { str(s, std::strlen(s)); }
    void indent(int level) {
        if (level > 0) chr(' ', static_cast<size_t>(level) * 4);
    }

    static size_t chainLength(const ucl_object_t* obj) {
        size_t n = 0;
        for (; obj; obj = obj->next) ++n;
        return n;
    }

    void quoted(const std::string& s) {
        chr('"');
        size_t start = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            const char* esc = nullptr;
            char buf[8];
            switch (c) {
            case '"': esc = "\\\""; break;
            case '\\': esc = "\\\\"; break;
            case '\n': esc = "\\n"; break;
            case '\r': esc = "\\r"; break;
            case '\t': esc = "\\t"; break;
            case '\b': esc = "\\b"; break;
            case '\f': esc = "\\f"; break;
            default:
                if (c < 0x20) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    esc = buf;
                }
            }
            if (esc) {
                str(s.data() + start, i - start);
                lit(esc);
                start = i + 1;
            }
        }
        str(s.data() + start, s.size() - start);
        chr('"');
    }

    void scalar(const ucl_object_t* obj) {
        switch (obj->type) {
        case UCL_INT: f_->ucl_emitter_append_int(obj->iv, f_->ud); break;
        case UCL_FLOAT:
        case UCL_TIME: f_->ucl_emitter_append_double(obj->dv, f_->ud); break;
        case UCL_STRING: quoted(obj->str); break;
        case UCL_BOOLEAN: lit(obj->bv ? "true" : "false"); break;
        case UCL_USERDATA:
        case UCL_NULL:
        default: lit("null"); break;
        }
    }

    // JSON: a value (with its chain written as an array when the key repeats).
    void emitJson(const ucl_object_t* obj, int level, bool withChain) {
        bool compact = type_ == UCL_EMIT_JSON_COMPACT;
        if (withChain && obj->next) {
            chr('[');
            bool first = true;
            for (const ucl_object_t* c = obj; c; c = c->next) {
                if (!first) chr(',');
                first = false;
                if (!compact) {
                    chr('\n');
                    indent(level + 1);
                }
                emitJson(c, level + 1, false);
            }
            if (!compact) {
                chr('\n');
                indent(level);
            }
            chr(']');
            return;
        }
        if (obj->type == UCL_OBJECT) {
            chr('{');
            bool first = true;
            for (const ucl_object_t* m : obj->members) {
                if (!first) chr(',');
                first = false;
                if (!compact) {
                    chr('\n');
                    indent(level + 1);
                }
                quoted(m->key);
                lit(compact ? ":" : ": ");
                emitJson(m, level + 1, true);
            }
            if (!compact && !obj->members.empty()) {
                chr('\n');
                indent(level);
            }
            chr('}');
        } else if (obj->type == UCL_ARRAY) {
            chr('[');
            bool first = true;
            for (const ucl_object_t* e : obj->elems) {
                if (!first) chr(',');
                first = false;
                if (!compact) {
                    chr('\n');
                    indent(level + 1);
                }
                emitJson(e, level + 1, true);
            }
            if (!compact && !obj->elems.empty()) {
                chr('\n');
                indent(level);
            }
            chr(']');
        } else {
            scalar(obj);
        }
    }

    // Configuration syntax: "key = value;" lines, "key { ... }" blocks, "key [ ... ]" lists.
    void emitConfigMembers(const ucl_object_t* obj, int level) {
        for (const ucl_object_t* m : obj->members) {
            for (const ucl_object_t* c = m; c; c = c->next) {
                indent(level);
                quoted(c->key);
                if (c->type == UCL_OBJECT) {
                    lit(" {\n");
                    emitConfigMembers(c, level + 1);
                    indent(level);
                    lit("}\n");
                } else if (c->type == UCL_ARRAY) {
                    lit(" [\n");
                    emitConfigArray(c, level + 1);
                    indent(level);
                    lit("]\n");
                } else {
                    lit(" = ");
                    scalar(c);
                    lit(";\n");
                }
            }
        }
    }

    void emitConfigArray(const ucl_object_t* arr, int level) {
        for (const ucl_object_t* e : arr->elems) {
            for (const ucl_object_t* c = e; c; c = c->next) {
                indent(level);
                emitConfigValue(c, level, false);
                lit(",\n");
            }
        }
    }

    void emitConfigValue(const ucl_object_t* obj, int level, bool) {
        if (obj->type == UCL_OBJECT) {
            lit("{\n");
            emitConfigMembers(obj, level + 1);
            indent(level);
            chr('}');
        } else if (obj->type == UCL_ARRAY) {
            lit("[\n");
            emitConfigArray(obj, level + 1);
            indent(level);
            chr(']');
        } else {
            scalar(obj);
        }
    }

    // YAML: block mappings and sequences; empty containers inline.
    void emitYamlScalarOrInline(const ucl_object_t* obj, bool) {
        if (obj->type == UCL_OBJECT) lit("{}");
        else if (obj->type == UCL_ARRAY) lit("[]");
        else scalar(obj);
    }

    void emitYamlValue(const ucl_object_t* obj, int level) {
        if (obj->type == UCL_OBJECT && !obj->members.empty()) {
            chr('\n');
            emitYamlMembers(obj, level + 1);
        } else if (obj->type == UCL_ARRAY && !obj->elems.empty()) {
            chr('\n');
            for (const ucl_object_t* e : obj->elems)
                for (const ucl_object_t* c = e; c; c = c->next) emitYamlItem(c, level + 1);
        } else {
            chr(' ');
            emitYamlScalarOrInline(obj, false);
            chr('\n');
        }
    }

    void emitYamlItem(const ucl_object_t* obj, int level) {
        indent(level);
        chr('-');
        emitYamlValue(obj, level);
    }

    void emitYamlMembers(const ucl_object_t* obj, int level) {
        for (const ucl_object_t* m : obj->members) {
            indent(level);
            quoted(m->key);
            chr(':');
            if (m->next) {
                chr('\n');
                for (const ucl_object_t* c = m; c; c = c->next) emitYamlItem(c, level + 1);
            } else {
                emitYamlValue(m, level);
            }
        }
    }

    // MessagePack, big-endian as the format requires.
    void bytesBE(uint64_t v, int n) {
        char buf[8];
        for (int i = 0; i < n; ++i) buf[i] = static_cast<char>((v >> (8 * (n - 1 - i))) & 0xFF);
        str(buf, static_cast<size_t>(n));
    }

    void mpHeader(size_t n, unsigned char fix, int fixMax, unsigned char c16, unsigned char c32) {
        if (n <= static_cast<size_t>(fixMax)) {
            chr(static_cast<char>(fix | n));
        } else if (n <= 0xFFFF) {
            chr(static_cast<char>(c16));
            bytesBE(n, 2);
        } else {
            chr(static_cast<char>(c32));
            bytesBE(n, 4);
        }
    }

    void mpString(const std::string& s) {
        if (s.size() <= 31) chr(static_cast<char>(0xA0 | s.size()));
        else if (s.size() <= 0xFF) {
            chr(static_cast<char>(0xD9));
            bytesBE(s.size(), 1);
        } else {
            mpHeader(s.size(), 0, -1, 0xDA, 0xDB);
        }
        str(s);
    }

    void emitMsgpack(const ucl_object_t* obj, bool withChain) {
        if (withChain && obj->next) {
            mpHeader(chainLength(obj), 0x90, 15, 0xDC, 0xDD);
            for (const ucl_object_t* c = obj; c; c = c->next) emitMsgpack(c, false);
            return;
        }
        switch (obj->type) {
        case UCL_OBJECT:
            mpHeader(obj->members.size(), 0x80, 15, 0xDE, 0xDF);
            for (const ucl_object_t* m : obj->members) {
                mpString(m->key);
                emitMsgpack(m, true);
            }
            break;
        case UCL_ARRAY:
            mpHeader(obj->elems.size(), 0x90, 15, 0xDC, 0xDD);
            for (const ucl_object_t* e : obj->elems) emitMsgpack(e, true);
            break;
        case UCL_INT:
            chr(static_cast<char>(0xD3));
            bytesBE(static_cast<uint64_t>(obj->iv), 8);
            break;
        case UCL_FLOAT:
        case UCL_TIME: {
            uint64_t bits;
            std::memcpy(&bits, &obj->dv, 8);
            chr(static_cast<char>(0xCB));
            bytesBE(bits, 8);
            break;
        }
        case UCL_STRING: mpString(obj->str); break;
        case UCL_BOOLEAN: chr(static_cast<char>(obj->bv ? 0xC3 : 0xC2)); break;
        default: chr(static_cast<char>(0xC0)); break;
        }
    }

    ucl_emitter_t type_;
    ucl_emitter_functions* f_;
};

struct StringSink {
    std::string text;
};

int sinkChar(unsigned char c, size_t n, void* ud) {
    static_cast<StringSink*>(ud)->text.append(n, static_cast<char>(c));
    return 0;
}
int sinkLen(const unsigned char* s, size_t n, void* ud) {
    static_cast<StringSink*>(ud)->text.append(reinterpret_cast<const char*>(s), n);
    return 0;
}
int sinkInt(int64_t v, void* ud) {
    static_cast<StringSink*>(ud)->text += std::to_string(v);
    return 0;
}
int sinkDouble(double v, void* ud) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", v);
    static_cast<StringSink*>(ud)->text += buf;
    return 0;
}

}  // namespace

extern "C" {

bool ucl_object_emit_full(const ucl_object_t* obj, ucl_emitter_t emit_type, ucl_emitter_functions* emitter,
                          const ucl_object_t*) {
    if (!obj || !emitter || emit_type < UCL_EMIT_JSON || emit_type >= UCL_EMIT_MAX) return false;
    Emitter(emit_type, emitter).emitTop(obj);
    return true;
}

unsigned char* ucl_object_emit(const ucl_object_t* obj, ucl_emitter_t emit_type) {
    StringSink sink;
    ucl_emitter_functions f{sinkChar, sinkLen, sinkInt, sinkDouble, nullptr, &sink};
    if (!ucl_object_emit_full(obj, emit_type, &f, nullptr)) return nullptr;
    auto* out = static_cast<unsigned char*>(std::malloc(sink.text.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, sink.text.data(), sink.text.size());
    out[sink.text.size()] = 0;
    return out;
}

}  // extern "C"
