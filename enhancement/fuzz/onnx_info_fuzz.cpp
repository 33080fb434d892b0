// Model files are outside input: reading their graph description must end in the description
// or an error, never a crash.
#include "enhancement/enh/core/nnet/onnx_model_info.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)ulo::enh::readOnnxModelInfo(data, size);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
