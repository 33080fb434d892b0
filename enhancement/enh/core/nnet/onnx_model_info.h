// Reads the names and shapes of an ONNX model's graph inputs and outputs from its protobuf bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ulo::enh {

struct OnnxValueInfo {
    std::string name;
    int32_t elemType = 0;          // 1 = 32-bit float
    std::vector<int64_t> shape;    // symbolic or missing dimensions read as 1
};

struct OnnxModelInfo {
    std::vector<OnnxValueInfo> inputs;   // graph inputs that are not initializers, in graph order
    std::vector<OnnxValueInfo> outputs;  // graph outputs, in graph order
};

// Throws std::runtime_error "Malformed ONNX model" when the bytes are not a model.
OnnxModelInfo readOnnxModelInfo(const uint8_t* data, size_t size);

}  // namespace ulo::enh
