#include "enhancement/enh/config/config.h"

#include "enhancement/enh/core/utils/scoped_log.h"

#include <cstdio>
#include <stdexcept>

namespace ulo::enh {

namespace {

constexpr const char* kSource = "enh/config";

std::string withSlash(std::string dir) {
    if (!dir.empty()) dir += "/";
    return dir;
}

FastScopedLog& configLog() {
    static FastScopedLog log("config");
    return log;
}

struct DumpSink {
    std::string text;
};

int dumpChar(unsigned char c, size_t n, void* ud) {
    static_cast<DumpSink*>(ud)->text.append(n, static_cast<char>(c));
    return 0;
}
int dumpLen(const unsigned char* s, size_t n, void* ud) {
    static_cast<DumpSink*>(ud)->text.append(reinterpret_cast<const char*>(s), n);
    return 0;
}
int dumpInt(int64_t v, void* ud) {
    static_cast<DumpSink*>(ud)->text += std::to_string(v);
    return 0;
}
int dumpDouble(double v, void* ud) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", v);
    static_cast<DumpSink*>(ud)->text += buf;
    return 0;
}

std::string emitTree(const ucl_object_t* obj, kEmit format) {
    DumpSink sink;
    if (!obj) return sink.text;
    ucl_emitter_functions f{dumpChar, dumpLen, dumpInt, dumpDouble, nullptr, &sink};
    ucl_object_emit_full(obj, static_cast<ucl_emitter_t>(format), &f, nullptr);
    return sink.text;
}

}  // namespace

ConfigInput::ConfigInput(const char* source, const char* baseDir)
    : source(source ? source : ""), baseDir(withSlash(baseDir ? baseDir : "")), isPath(true) {}
ConfigInput::ConfigInput(const std::string& source, const std::string& baseDir)
    : source(source), baseDir(withSlash(baseDir)), isPath(true) {}
ConfigInput::ConfigInput(const char* source, bool isPath, const char* baseDir)
    : source(source ? source : ""), baseDir(withSlash(baseDir ? baseDir : "")), isPath(isPath) {}
ConfigInput::ConfigInput(const std::string& source, bool isPath, const std::string& baseDir)
    : source(source), baseDir(withSlash(baseDir)), isPath(isPath) {}

Config::Config(ConfigInput input) : input_(std::move(input)) {
    FastScopedLog& log = configLog();
    ucl_parser* parser = ucl_parser_new(0);
    bool ok;
    if (input_.isPath) {
        const std::string file = input_.baseDir + input_.source;
        ENH_LOG_INFO(log, kSource, "Read config from file: " + file);
        ok = ucl_parser_add_file(parser, file.c_str());
    } else {
        ENH_LOG_INFO(log, kSource, "Read config from memory: " + input_.source);
        ok = ucl_parser_add_chunk_full(parser, reinterpret_cast<const unsigned char*>(input_.source.data()),
                                       input_.source.size(), ucl_parser_get_default_priority(parser),
                                       UCL_DUPLICATE_APPEND, UCL_PARSE_UCL);
    }
    if (!ok) {
        const char* err = ucl_parser_get_error(parser);
        std::string message = err ? err : "";
        ucl_parser_free(parser);
        throw std::runtime_error(message);
    }
    ucl_object_t* root = ucl_parser_get_object(parser);
    ucl_parser_free(parser);
    tree_ = std::make_shared<ucl::Ucl>(root);
    ENH_LOG_INFO(log, kSource, dump(kEmit::kJsonCompact));
}

Config::Config(ConfigInput input, std::shared_ptr<ucl::Ucl> tree) : input_(std::move(input)), tree_(std::move(tree)) {
    if (!tree_) tree_ = std::make_shared<ucl::Ucl>();
}

bool Config::rootIsObject() const { return tree_->get() && tree_->type() == UCL_OBJECT; }

ucl::Ucl Config::lookup(const std::string& key) const {
    if (rootIsObject()) {
        const ucl_object_t* found = ucl_object_lookup_len(tree_->get(), key.data(), key.size());
        if (found) return ucl::Ucl::share(found);
        return ucl::Ucl();
    }
    return ucl::Ucl(ucl_object_typed_new(UCL_NULL));
}

void Config::throwNoSuchField(const std::string& key) {
    throw std::runtime_error("No such field '" + key + "' present in config");
}

void Config::throwBadArray(const std::string& key) {
    throw std::runtime_error("Failed to parse array \"" + key + "\"");
}

void Config::throwCantInsert(const std::string& key, const std::string& value) {
    throw std::runtime_error("Cant insert key '" + key + "' with value '" + value + "'\n");
}

bool Config::getFieldBool(const std::string& key) const {
    bool v;
    if (!ucl_object_toboolean_safe(lookup(key).get(), &v)) throwNoSuchField(key);
    return v;
}

bool Config::getFieldBool(const std::string& key, bool def) const {
    bool v;
    return ucl_object_toboolean_safe(lookup(key).get(), &v) ? v : def;
}

double Config::getFieldDouble(const std::string& key) const {
    double v;
    if (!ucl_object_todouble_safe(lookup(key).get(), &v)) throwNoSuchField(key);
    return v;
}

double Config::getFieldDouble(const std::string& key, double def) const {
    double v;
    return ucl_object_todouble_safe(lookup(key).get(), &v) ? v : def;
}

int64_t Config::getFieldInt(const std::string& key) const {
    int64_t v;
    if (!ucl_object_toint_safe(lookup(key).get(), &v)) throwNoSuchField(key);
    return v;
}

int64_t Config::getFieldInt(const std::string& key, int64_t def) const {
    int64_t v;
    return ucl_object_toint_safe(lookup(key).get(), &v) ? v : def;
}

std::string Config::getFieldStr(const std::string& key) const {
    const char* s;
    size_t len;
    ucl::Ucl value = lookup(key);
    if (!ucl_object_tolstring_safe(value.get(), &s, &len)) throwNoSuchField(key);
    return std::string(s, len);
}

std::string Config::getFieldStr(const std::string& key, const std::string& def) const {
    const char* s;
    size_t len;
    ucl::Ucl value = lookup(key);
    return ucl_object_tolstring_safe(value.get(), &s, &len) ? std::string(s, len) : def;
}

std::string Config::getFieldPath(const std::string& key) const { return stringAsPath(getFieldStr(key)); }

std::string Config::getFieldPath(const std::string& key, const std::string& def) const {
    return stringAsPath(getFieldStr(key, def));
}

template <typename T, typename Convert>
bool Config::readArray(const std::string& key, Convert convert, std::vector<T>& out, bool& present) const {
    ucl::Ucl value = lookup(key);
    present = false;
    if (!value) return false;
    if (value.type() == UCL_NULL) return false;
    if (value.type() == UCL_BOOLEAN) {
        bool b = false;
        ucl_object_toboolean_safe(value.get(), &b);
        if (!b) return false;
    }
    present = true;
    ucl_object_iter_t it = ucl_object_iterate_new(value.get());
    bool ok = true;
    while (const ucl_object_t* elt = ucl_object_iterate_safe(it, true)) {
        T item;
        if (!convert(elt, item)) {
            ok = false;
            break;
        }
        out.push_back(std::move(item));
    }
    ucl_object_iterate_free(it);
    if (!ok) out.clear();
    return ok;
}

namespace {

bool toFloat(const ucl_object_t* o, float& out) {
    double d;
    if (!ucl_object_todouble_safe(o, &d)) return false;
    out = static_cast<float>(d);
    return true;
}

bool toInt(const ucl_object_t* o, int64_t& out) { return ucl_object_toint_safe(o, &out); }

bool toString(const ucl_object_t* o, std::string& out) {
    const char* s;
    size_t len;
    if (!ucl_object_tolstring_safe(o, &s, &len)) return false;
    out.assign(s, len);
    return true;
}

}  // namespace

template <typename T, typename Convert>
std::vector<T> Config::arrayOrThrow(const std::string& key, Convert convert) const {
    std::vector<T> out;
    bool present;
    if (!readArray<T>(key, convert, out, present)) {
        if (!present) throwNoSuchField(key);
        throwBadArray(key);
    }
    return out;
}

template <typename T, typename Convert>
std::vector<T> Config::arrayOrDefault(const std::string& key, Convert convert, const std::vector<T>& def) const {
    std::vector<T> out;
    bool present;
    return readArray<T>(key, convert, out, present) ? out : def;
}

std::vector<float> Config::getArrayFloat(const std::string& key) const { return arrayOrThrow<float>(key, toFloat); }

std::vector<float> Config::getArrayFloat(const std::string& key, const std::vector<float>& def) const {
    return arrayOrDefault<float>(key, toFloat, def);
}

std::vector<int64_t> Config::getArrayInt(const std::string& key) const { return arrayOrThrow<int64_t>(key, toInt); }

std::vector<int64_t> Config::getArrayInt(const std::string& key, const std::vector<int64_t>& def) const {
    return arrayOrDefault<int64_t>(key, toInt, def);
}

std::vector<std::string> Config::getArrayString(const std::string& key) const {
    return arrayOrThrow<std::string>(key, toString);
}

std::vector<std::string> Config::getArrayString(const std::string& key, const std::vector<std::string>& def) const {
    return arrayOrDefault<std::string>(key, toString, def);
}

Config::FieldType Config::getFieldType(const std::string& key) const {
    if (!rootIsObject()) return kNull;
    ucl::Ucl value = lookup(key);
    if (!value) throwNoSuchField(key);
    return static_cast<FieldType>(value.type());
}

bool Config::hasField(const std::string& key) const {
    return rootIsObject() && ucl_object_lookup_len(tree_->get(), key.data(), key.size()) != nullptr;
}

std::vector<std::string> Config::getKeys() const {
    std::vector<std::string> keys;
    if (!tree_->get()) return keys;
    ucl_object_iter_t it = ucl_object_iterate_new(tree_->get());
    if (tree_->type() == UCL_OBJECT) {
        // Each key once, even when it repeats.
        while (const ucl_object_t* elt = ucl_object_iterate_safe(it, false)) keys.emplace_back(ucl_object_key(elt));
    }
    ucl_object_iterate_free(it);
    return keys;
}

Config Config::getSubConfig(const std::string& key) const {
    return Config(input_, std::make_shared<ucl::Ucl>(lookup(key)));
}

std::vector<Config> Config::getSubConfigArray(const std::string& key) const {
    ucl::Ucl value = lookup(key);
    bool present = value && value.type() != UCL_NULL;
    if (present && value.type() == UCL_BOOLEAN) {
        bool b = false;
        ucl_object_toboolean_safe(value.get(), &b);
        present = b;
    }
    if (!present) throwNoSuchField(key);
    std::vector<Config> out;
    ucl_object_iter_t it = ucl_object_iterate_new(value.get());
    while (const ucl_object_t* elt = ucl_object_iterate_safe(it, true))
        out.emplace_back(input_, std::make_shared<ucl::Ucl>(ucl::Ucl::share(elt)));
    ucl_object_iterate_free(it);
    return out;
}

std::string Config::stringAsPath(const std::string& value) const {
    const std::string& dir = input_.baseDir;
    if (!dir.empty() && dir.back() == '/') return dir + value;
    return dir + "/" + value;
}

std::string Config::dump(kEmit format) const { return emitTree(tree_->get(), format); }

Config Config::createConfigForModule(const Config& config, const std::string& moduleKey, const std::string& dirKey) {
    if (config.getFieldStr("hierarchy", "tree") == "tree") {
        try {
            const std::string file = config.getFieldStr(moduleKey);
            const std::string dir = config.stringAsPath(config.getFieldStr(dirKey));
            return Config(ConfigInput(file, dir));
        } catch (const std::exception&) {
            // Falls back to the inline sub-tree.
        }
    }
    return config.getSubConfig(moduleKey);
}

void Config::setField(const std::string& key, ucl_object_t* value, const std::string& valueText, bool replace) {
    ucl_object_t* root = tree_->get();
    bool ok = false;
    if (root && (ucl_object_type(root) == UCL_OBJECT || ucl_object_type(root) == UCL_NULL)) {
        if (replace) {
            // A key the root lacks is added: setting a field that is not there yet succeeds.
            ucl_object_replace_key(root, value, key.c_str(), 0, true);
            ok = true;
        } else {
            ok = ucl_object_insert_key(root, value, key.c_str(), 0, true);
        }
    }
    if (!ok) {
        ucl_object_unref(value);
        throwCantInsert(key, valueText);
    }
}

void Config::setFieldBool(const std::string& key, bool value) {
    setField(key, ucl_object_frombool(value), value ? "1" : "0", true);
}

void Config::setFieldDouble(const std::string& key, double value) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", value);
    setField(key, ucl_object_fromdouble(value), buf, true);
}

void Config::setFieldInt(const std::string& key, int64_t value) {
    setField(key, ucl_object_fromint(value), std::to_string(value), true);
}

void Config::setFieldStr(const std::string& key, const std::string& value) {
    setField(key, ucl_object_fromlstring(value.data(), value.size()), value, true);
}

void Config::insertFieldBool(const std::string& key, bool value) {
    setField(key, ucl_object_frombool(value), value ? "1" : "0", false);
}

std::ostream& operator<<(std::ostream& out, const Config& config) { return out << config.dump(kEmit::kJsonCompact); }

}  // namespace ulo::enh
