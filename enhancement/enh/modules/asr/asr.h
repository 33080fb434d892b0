// Speech-recognition results and the recogniser interface.
#pragma once

#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/utils/export.h"

#include <memory>
#include <string>
#include <vector>

namespace ulo::enh {

struct ENH_EXPORT ASRPrediction {
    std::string text;
    int32_t start = 0;
    int32_t length = 0;
    float confidence = 0.0f;
};

class ENH_EXPORT ASR {
public:
    ASR() = default;
    ASR(const ASR&) = default;
    ASR& operator=(const ASR&) = default;
    virtual ~ASR() = default;

    // One prediction per chunk, in chunk order.
    virtual std::vector<std::unique_ptr<ASRPrediction>> recognize(const std::vector<AudioBuffer>& chunks) = 0;

    // Joins the predictions of consecutive pieces of one stretch of audio.
    static std::unique_ptr<ASRPrediction> mergePrediction(const std::vector<std::unique_ptr<ASRPrediction>>& parts);
};

}  // namespace ulo::enh
