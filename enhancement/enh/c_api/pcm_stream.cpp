#include "enhancement/enh/c_api/pcm_stream.h"

#include "enhancement/enh/modules/agc/webrtc_agc2.h"
#include "enhancement/enh/modules/denoise/df.h"
#include "enhancement/enh/modules/denoise/recurrent_suppressors.h"
#include "enhancement/enh/ops/enhancement_ops.h"

#include <algorithm>
#include <numeric>

namespace ulo::enh {

namespace {

size_t frameLengthOf(ConfigurableOp* op) {
    if (auto* agcOp = dynamic_cast<AgcOp*>(op)) {
        if (auto* agc = dynamic_cast<WebrtcAgc2*>(agcOp->agc.get())) return agc->frameLength();
    } else if (auto* denoiseOp = dynamic_cast<DenoiseOp*>(op)) {
        EnhancementAlgorithm* algorithm = denoiseOp->algorithm.get();
        if (auto* df = dynamic_cast<Df*>(algorithm)) return df->hopSize();
        if (dynamic_cast<RnNoise*>(algorithm)) return RnNoise::kFrameLength;
        if (auto* truNet = dynamic_cast<TruNET*>(algorithm)) return truNet->windowShift();
    }
    return 1;
}

}  // namespace

size_t pipelineBlockLength(Pipeline& pipeline) {
    std::vector<ConfigurableOp*> ops;
    if (auto* configurable = dynamic_cast<ConfigurablePipeline*>(&pipeline)) {
        const OpsMapping all = configurable->operators();
        for (const auto& name : configurable->runOrder()) ops.push_back(all.at(name));
    } else {
        for (const auto& [name, op] : pipeline.operators()) ops.push_back(op);
    }
    size_t block = 1;
    for (ConfigurableOp* op : ops) {
        const size_t frame = frameLengthOf(op);
        if (frame > 0) block = std::lcm(block, frame);
    }
    return block;
}

PcmStream::PcmStream(std::shared_ptr<Pipeline> pipeline)
    : pipeline_(std::move(pipeline)), block_(pipelineBlockLength(*pipeline_)) {}

size_t PcmStream::push(const int16_t* input, size_t count, int16_t* output) {
    if (count > 0 && !latencySet_) {
        ready_.insert(ready_.end(), block_ - std::gcd(count, block_), 0);
        latencySet_ = true;
    }
    pending_.insert(pending_.end(), input, input + count);
    const size_t whole = pending_.size() - pending_.size() % block_;
    if (whole > 0) {
        // The block leaves the queue before it runs: a failing block is not tried again.
        std::vector<int16_t> blocks(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
        taken_ += whole;
        const std::vector<int16_t> out = pipeline_->process(blocks.data(), blocks.size());
        if (!outputStarted_) {
            // Until the pipeline's first output, what it takes without giving back is its start-up
            // delay: zero samples stand in for it, so the calls keep getting their frame's worth.
            const uint64_t delay = taken_ - std::min<uint64_t>(taken_, out.size());
            if (delay > startFill_) {
                ready_.insert(ready_.end(), static_cast<size_t>(delay - startFill_), 0);
                startFill_ = delay;
            }
            outputStarted_ = !out.empty();
        }
        ready_.insert(ready_.end(), out.begin(), out.end());
    }
    const size_t n = std::min(count, ready_.size());
    std::copy_n(ready_.begin(), n, output);
    ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace ulo::enh
