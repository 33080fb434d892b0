// Process-wide tables from a class name to a creator, one per family of components. Classes
// register while the library loads; factories and the pipeline create them by name.
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/utils/export.h"
#include "enhancement/enh/core/utils/scoped_log.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace ulo::enh {

namespace registry_detail {

constexpr const char* kSource = "enh/core/common/registry";

inline void writeArg(std::ostream& out, const Config& config) { out << config.dump(kEmit::kJsonCompact); }
inline void writeArg(std::ostream& out, const std::string& text) { out << text; }
ENH_EXPORT void writeArg(std::ostream& out, const std::vector<uint8_t>& bytes);

template <typename... Args>
std::string describeArgs(const Args&... args) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : ","), writeArg(out, args), first = false), ...);
    return out.str();
}

}  // namespace registry_detail

template <typename Key, typename Signature>
class Registry;

template <typename Key, typename Result, typename... Args>
class Registry<Key, Result(Args...)> {
public:
    using Creator = std::function<Result(Args...)>;
    using Map = std::unordered_map<Key, Creator>;

    static bool registerClass(const Key& name, const Creator& creator) {
        FastScopedLog log("registry");
        Map& m = map();
        if (log->admits(LogLevel::kDebug)) {
            std::ostringstream text;
            text << "register class: '" << name << "' with map addr at: '" << static_cast<const void*>(&m) << "'\n";
            text << "registered classes: 'size = " << m.size() << ", [";
            bool first = true;
            for (const auto& [key, value] : m) {
                text << (first ? "" : ", ") << "{key=" << key << ", value=address: "
                     << static_cast<const void*>(&value) << ", type: " << typeid(Creator).name() << "}";
                first = false;
            }
            text << "]'";
            log->debug(registry_detail::kSource, __LINE__, __PRETTY_FUNCTION__, text.str());
        }
        m[name] = creator;
        return true;
    }

    template <typename... CallArgs>
    static Result createClass(const Key& name, CallArgs&&... args) {
        FastScopedLog log("registry");
        if (log->admits(LogLevel::kDebug)) {
            log->debug(registry_detail::kSource, __LINE__, __PRETTY_FUNCTION__,
                       "create class with name: '" + name +
                           "', with args: '" + registry_detail::describeArgs(args...) + "'");
        }
        Map& m = map();
        auto it = m.find(name);
        if (it == m.end()) {
            std::string message = "Class " + name + " not present in registry. " + "Existing classes: ";
            for (const auto& entry : m) message += entry.first + " ";
            throw std::runtime_error(message);
        }
        return it->second(std::forward<CallArgs>(args)...);
    }

    static Map& map() {
        static Map m = [] {
            Map fresh(8);
            fresh.max_load_factor(1.0f);
            return fresh;
        }();
        return m;
    }
};

// The factory pattern: the class named by "algorithm_name", built from the same configuration.
template <typename Base>
using ConfigRegistry = Registry<std::string, std::shared_ptr<Base>(const Config&)>;

template <typename Base>
std::shared_ptr<Base> createFromConfig(const Config& config) {
    const std::string name = config.getFieldStr("algorithm_name");
    return ConfigRegistry<Base>::createClass(name, config);
}

}  // namespace ulo::enh
