// The PCM path of the C interface: frames of any size in, never more samples out than came in
// with the call, a latency fixed by the first frame's size.
#pragma once

#include "enhancement/enh/core/pipeline/pipeline.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace ulo::enh {

// The number of samples the pipeline takes as one block: the least common multiple of the frame
// lengths of the operators it runs (gain control takes 10 ms frames and drops a partial one; the
// noise suppressors give their output in whole hops). 1 when no operator needs whole frames.
size_t pipelineBlockLength(Pipeline& pipeline);

class PcmStream {
public:
    explicit PcmStream(std::shared_ptr<Pipeline> pipeline);

    // Takes `count` samples and writes at most `count` samples into `output`; returns their number.
    // Input short of a whole block and output beyond `count` wait for the next call. The first
    // call with samples puts block - gcd(count, block) zero samples in front of the output, so
    // frames of that size each get exactly their size back. Blocks that the pipeline takes
    // before its first output (its start-up delay) are answered with zero samples the same way.
    size_t push(const int16_t* input, size_t count, int16_t* output);

    Pipeline& pipeline() { return *pipeline_; }
    size_t blockLength() const { return block_; }

private:
    std::shared_ptr<Pipeline> pipeline_;
    size_t block_;
    bool latencySet_ = false;
    bool outputStarted_ = false;
    uint64_t taken_ = 0;      // samples handed to the pipeline
    uint64_t startFill_ = 0;  // zero samples standing in for the pipeline's start-up delay
    std::vector<int16_t> pending_;
    std::deque<int16_t> ready_;
};

}  // namespace ulo::enh
