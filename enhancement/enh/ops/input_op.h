// The entry of a pipeline: copies the caller's PCM from the caller's Context into the pipeline's.
#pragma once

#include "enhancement/enh/core/ops/op.h"

namespace ulo::enh {

struct ENH_EXPORT InputOpParams : Config::Deserializable<InputOpParams> {
    explicit InputOpParams(const Config& config);
    std::string user_input_name;
    std::string input_type;
};

struct ENH_EXPORT InputOp : ConfigurableOp {
    InputOp(const std::string& name, const Config& config);
    void run(Context& ctx) override;

    InputOpParams settings;
};

}  // namespace ulo::enh
