// The configuration tree that names and sets up every algorithm, operator, model runner and
// pipeline of the library. Copies and sub-configurations share the parsed tree.
#pragma once

#include "compat/ucl/ucl.hpp"
#include "enhancement/enh/core/utils/export.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ulo::enh {

struct ENH_EXPORT ConfigInput {
    ConfigInput(const char* source, const char* baseDir);
    ConfigInput(const std::string& source, const std::string& baseDir);
    ConfigInput(const char* source, bool isPath, const char* baseDir);
    ConfigInput(const std::string& source, bool isPath, const std::string& baseDir);
    ConfigInput(const ConfigInput&) = default;
    ConfigInput(ConfigInput&&) = default;
    ConfigInput& operator=(const ConfigInput&) = default;
    ConfigInput& operator=(ConfigInput&&) = default;

    std::string source;
    std::string baseDir;
    bool isPath = true;
};

enum class kEmit : int { kJson = 0, kJsonCompact = 1, kConfig = 2, kYaml = 3, kMsgpack = 4 };

class ENH_EXPORT Config {
public:
    enum FieldType { kObject = 0, kArray, kInt, kFloat, kString, kBoolean, kTime, kUserdata, kNull };

    // Base of every parameter record: keeps a copy of the configuration it was read from.
    template <typename T>
    class Deserializable;

    // Parses the input; throws std::runtime_error with the parser's message on failure.
    explicit Config(ConfigInput input);
    Config(ConfigInput input, std::shared_ptr<ucl::Ucl> tree);
    Config(const Config&) = default;
    Config& operator=(const Config&) = default;
    ~Config() = default;

    const ConfigInput& getInput() const { return input_; }

    // A module's own settings: a separate file in "tree" hierarchy mode, else the inline sub-tree.
    static Config createConfigForModule(const Config& config, const std::string& moduleKey,
                                        const std::string& dirKey);

    bool getFieldBool(const std::string& key) const;
    bool getFieldBool(const std::string& key, bool def) const;
    double getFieldDouble(const std::string& key) const;
    double getFieldDouble(const std::string& key, double def) const;
    int64_t getFieldInt(const std::string& key) const;
    int64_t getFieldInt(const std::string& key, int64_t def) const;
    std::string getFieldStr(const std::string& key) const;
    std::string getFieldStr(const std::string& key, const std::string& def) const;
    std::string getFieldPath(const std::string& key) const;
    std::string getFieldPath(const std::string& key, const std::string& def) const;

    std::vector<float> getArrayFloat(const std::string& key) const;
    std::vector<float> getArrayFloat(const std::string& key, const std::vector<float>& def) const;
    std::vector<int64_t> getArrayInt(const std::string& key) const;
    std::vector<int64_t> getArrayInt(const std::string& key, const std::vector<int64_t>& def) const;
    std::vector<std::string> getArrayString(const std::string& key) const;
    std::vector<std::string> getArrayString(const std::string& key, const std::vector<std::string>& def) const;

    FieldType getFieldType(const std::string& key) const;
    bool hasField(const std::string& key) const;
    std::vector<std::string> getKeys() const;
    Config getSubConfig(const std::string& key) const;
    std::vector<Config> getSubConfigArray(const std::string& key) const;
    std::string stringAsPath(const std::string& value) const;
    std::string dump(kEmit format) const;

    void setFieldBool(const std::string& key, bool value);
    void setFieldDouble(const std::string& key, double value);
    void setFieldInt(const std::string& key, int64_t value);
    void setFieldStr(const std::string& key, const std::string& value);
    void insertFieldBool(const std::string& key, bool value);

protected:
    [[noreturn]] static void throwNoSuchField(const std::string& key);
    [[noreturn]] static void throwBadArray(const std::string& key);
    [[noreturn]] static void throwCantInsert(const std::string& key, const std::string& value);

private:
    // The value under a key of the root object, with a reference taken, or a fresh null value.
    ucl::Ucl lookup(const std::string& key) const;
    bool rootIsObject() const;
    void setField(const std::string& key, ucl_object_t* value, const std::string& valueText, bool replace);
    template <typename T, typename Convert>
    bool readArray(const std::string& key, Convert convert, std::vector<T>& out, bool& present) const;
    template <typename T, typename Convert>
    std::vector<T> arrayOrThrow(const std::string& key, Convert convert) const;
    template <typename T, typename Convert>
    std::vector<T> arrayOrDefault(const std::string& key, Convert convert, const std::vector<T>& def) const;

    ConfigInput input_;
    std::shared_ptr<ucl::Ucl> tree_;
};

template <typename T>
class Config::Deserializable {
public:
    explicit Deserializable(const Config& config) : config(config) {}
    virtual ~Deserializable() = default;
    virtual std::string describe() const {
        std::ostringstream out;
        out << "cls Deserializable<T> at: " << reinterpret_cast<intptr_t>(this);
        return out.str();
    }
    Config config;
};

// Writes the configuration as compact JSON.
ENH_EXPORT std::ostream& operator<<(std::ostream& out, const Config& config);

}  // namespace ulo::enh
