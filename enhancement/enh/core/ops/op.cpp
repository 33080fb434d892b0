#include "enhancement/enh/core/ops/op.h"

#include "enhancement/enh/core/utils/text_utils.h"

namespace ulo::enh {

namespace {

const EnumNames& pipeTypeNames() {
    static const EnumNames names(
        "kPCM, kFloat32, kFloat64, kUInt32, kInt32, kBool, kFloatVector, kBoolVector, kASRCallback, "
        "kAnimojiCallback, kVecVecFloat, kUint32Vector, kContextPtr, kUnknown, _kUndefined");
    return names;
}

}  // namespace

PipeType pipeTypeFromName(const std::string& name) { return static_cast<PipeType>(pipeTypeNames().valueOf(name)); }

const std::string& pipeTypeName(PipeType type) { return pipeTypeNames().nameOf(type); }

void Pipe::check(PipeType requested) const {
    if (requested != type)
        throw std::runtime_error("Type mismatch for get in Pipe, for: " + name + ", type requested: " +
                                 pipeTypeName(requested) + ", but real is: " + pipeTypeName(type));
}

ConfigurableOpParams::ConfigurableOpParams(const Config& config)
    : Deserializable(config), inputs(config.getArrayString("inputs")), outputs(config.getArrayString("outputs")) {}

ConfigurableOp::ConfigurableOp(const std::string& name, const Config& config) : name(name), params(config) {
    for (const auto& in : params.inputs) inputPipes.push_back(Pipe{in, kUnknown});
    for (const auto& out : params.outputs) outputPipes.push_back(Pipe{out, kUnknown});
}

Pipe& ConfigurableOp::input(size_t index) {
    if (index >= inputPipes.size())
        throw std::runtime_error(joinWords("Accessing input pipe out of range for op:", name, "at:", index));
    return inputPipes[index];
}

Pipe& ConfigurableOp::output(size_t index) {
    if (index >= outputPipes.size())
        throw std::runtime_error(joinWords("Accessing output pipe out of range for op:", name, "at:", index));
    return outputPipes[index];
}

Pipe& ConfigurableOp::optionalInput(size_t index) {
    if (index < inputPipes.size()) return inputPipes[index];
    placeholder_.type = kUnknown;
    return placeholder_;
}

Pipe& ConfigurableOp::optionalOutput(size_t index) {
    if (index < outputPipes.size()) return outputPipes[index];
    placeholder_.type = kUnknown;
    return placeholder_;
}

}  // namespace ulo::enh
