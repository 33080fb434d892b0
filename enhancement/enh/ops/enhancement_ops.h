// Pipeline operators that run the noise suppressors, the gain controller and the echo canceller.
#pragma once

#include "enhancement/enh/core/ops/op.h"
#include "enhancement/enh/modules/aec/aec.h"
#include "enhancement/enh/modules/agc/agc.h"
#include "enhancement/enh/modules/denoise/enhancement_algorithm.h"

#include <memory>

namespace ulo::enh {

struct ENH_EXPORT DenoiseOpParams : Config::Deserializable<DenoiseOpParams> {
    explicit DenoiseOpParams(const Config& config);
    double disable_by_snr_thres;
};

struct ENH_EXPORT DenoiseOp : ConfigurableOp {
    DenoiseOp(const std::string& name, const Config& config);
    void run(Context& ctx) override;

    std::shared_ptr<EnhancementAlgorithm> algorithm;
    DenoiseOpParams settings;
    bool disabled = false;
};

struct ENH_EXPORT DenoiseOpB : ConfigurableOp {
    DenoiseOpB(const std::string& name, const Config& config);
    void run(Context& ctx) override;

    std::shared_ptr<EnhancementAlgorithm> algorithm;
};

struct ENH_EXPORT AgcOp : ConfigurableOp {
    AgcOp(const std::string& name, const Config& config);
    void run(Context& ctx) override;

    std::shared_ptr<AGC> agc;
};

struct ENH_EXPORT AecOp : ConfigurableOp {
    AecOp(const std::string& name, const Config& config);
    void run(Context& ctx) override;

    std::shared_ptr<AEC> aec;
};

}  // namespace ulo::enh
