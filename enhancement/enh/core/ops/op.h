// Pipeline operators: typed, named pipes that exchange values through a Context.
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/utils/export.h"
#include "enhancement/enh/modules/asr/asr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace ulo::enh {

enum PipeType : int {
    kPCM = 0,
    kFloat32,
    kFloat64,
    kUInt32,
    kInt32,
    kBool,
    kFloatVector,
    kBoolVector,
    kASRCallback,
    kAnimojiCallback,
    kVecVecFloat,
    kUint32Vector,
    kContextPtr,
    kUnknown,
    _kUndefined
};

ENH_EXPORT PipeType pipeTypeFromName(const std::string& name);
ENH_EXPORT const std::string& pipeTypeName(PipeType type);

class Context;
struct ConfigurableOp;

using ASRCallback = std::function<void(std::unique_ptr<ASRPrediction>)>;

// The tag of each value type a pipe can carry.
template <typename T>
struct PipeTypeOf;
template <> struct PipeTypeOf<std::vector<int16_t>> { static constexpr PipeType value = kPCM; };
template <> struct PipeTypeOf<float> { static constexpr PipeType value = kFloat32; };
template <> struct PipeTypeOf<double> { static constexpr PipeType value = kFloat64; };
template <> struct PipeTypeOf<uint32_t> { static constexpr PipeType value = kUInt32; };
template <> struct PipeTypeOf<int32_t> { static constexpr PipeType value = kInt32; };
template <> struct PipeTypeOf<bool> { static constexpr PipeType value = kBool; };
template <> struct PipeTypeOf<std::vector<float>> { static constexpr PipeType value = kFloatVector; };
template <> struct PipeTypeOf<std::vector<bool>> { static constexpr PipeType value = kBoolVector; };
template <> struct PipeTypeOf<ASRCallback> { static constexpr PipeType value = kASRCallback; };
template <> struct PipeTypeOf<std::vector<std::vector<float>>> { static constexpr PipeType value = kVecVecFloat; };
template <> struct PipeTypeOf<std::vector<uint32_t>> { static constexpr PipeType value = kUint32Vector; };
template <> struct PipeTypeOf<Context*> { static constexpr PipeType value = kContextPtr; };

struct ENH_EXPORT CtxObjectBase {
    virtual ~CtxObjectBase() = default;
};

template <typename T>
struct CtxObjectImpl : CtxObjectBase {
    explicit CtxObjectImpl(T v) : value(std::move(v)) {}
    T value;
};

class ENH_EXPORT Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // A reference to the value stored under the name. A name that holds no value, or a value
    // of another type, is refused with an error instead of being read.
    template <typename T>
    T& get(const std::string& name) {
        auto it = values_.find(name);
        if (it == values_.end()) throw std::runtime_error("No value in context for: " + name);
        auto* holder = dynamic_cast<CtxObjectImpl<T>*>(it->second.get());
        if (!holder) throw std::runtime_error("Value in context has another type, for: " + name);
        return holder->value;
    }

    template <typename T>
    const T& get(const std::string& name) const {
        return const_cast<Context*>(this)->get<T>(name);
    }

    // The value under the name when one of type T is stored, else nullptr.
    template <typename T>
    T* find(const std::string& name) {
        auto it = values_.find(name);
        if (it == values_.end()) return nullptr;
        auto* holder = dynamic_cast<CtxObjectImpl<T>*>(it->second.get());
        return holder ? &holder->value : nullptr;
    }

    template <typename T>
    void set(const std::string& name, T&& value) {
        using V = std::decay_t<T>;
        auto it = values_.find(name);
        if (it != values_.end()) {
            auto* holder = dynamic_cast<CtxObjectImpl<V>*>(it->second.get());
            if (!holder) throw std::runtime_error("Value in context has another type, for: " + name);
            holder->value = std::forward<T>(value);
            return;
        }
        values_.emplace(name, std::make_unique<CtxObjectImpl<V>>(std::forward<T>(value)));
    }

    bool contains(const std::string& name) const { return values_.count(name) != 0; }

private:
    std::unordered_map<std::string, std::unique_ptr<CtxObjectBase>> values_;
};

struct ENH_EXPORT Pipe {
    std::string name;
    PipeType type = kUnknown;

    template <typename T>
    T& get(Context& ctx) const {
        check(PipeTypeOf<T>::value);
        return ctx.get<T>(name);
    }

    template <typename T>
    void set(Context& ctx, T&& value) const {
        check(PipeTypeOf<std::decay_t<T>>::value);
        ctx.set(name, std::forward<T>(value));
    }

private:
    void check(PipeType requested) const;
};

class ENH_EXPORT Op {
public:
    Op() = default;
    Op(const Op&) = default;
    Op& operator=(const Op&) = default;
    virtual ~Op() = default;
    virtual std::vector<Pipe> inputs() const = 0;
    virtual std::vector<Pipe> outputs() const = 0;
};

struct ENH_EXPORT ConfigurableOpParams : Config::Deserializable<ConfigurableOpParams> {
    explicit ConfigurableOpParams(const Config& config);
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

struct ENH_EXPORT ConfigurableOp : Op {
    ConfigurableOp(const std::string& name, const Config& config);
    ~ConfigurableOp() override = default;

    std::vector<Pipe> inputs() const override { return inputPipes; }
    std::vector<Pipe> outputs() const override { return outputPipes; }
    virtual void run(Context& ctx) = 0;
    virtual void init(Context&) {}

    Pipe& input(size_t index);
    Pipe& output(size_t index);
    // The pipe at the index, or a placeholder for an undeclared optional pipe. Each operator
    // has its own placeholder, so pipelines on different threads never share one.
    Pipe& optionalInput(size_t index);
    Pipe& optionalOutput(size_t index);

    std::string name;
    ConfigurableOpParams params;
    std::vector<Pipe> inputPipes;
    std::vector<Pipe> outputPipes;

private:
    Pipe placeholder_{"noop", kUnknown};
};

using OpsMapping = std::unordered_map<std::string, ConfigurableOp*>;
using OpRegistryCreator = ConfigurableOp*(const std::string&, const Config&);

}  // namespace ulo::enh
