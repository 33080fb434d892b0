#include "enhancement/enh/modules/asr/asr.h"

namespace ulo::enh {

std::unique_ptr<ASRPrediction> ASR::mergePrediction(const std::vector<std::unique_ptr<ASRPrediction>>& parts) {
    auto merged = std::make_unique<ASRPrediction>();
    if (parts.empty()) {
        merged->length = 1;
        return merged;
    }
    if (parts.size() == 1) {
        *merged = *parts.front();
        return merged;
    }
    for (const auto& p : parts) merged->text += p->text;
    merged->start = parts.front()->start;
    merged->length = parts.back()->start + parts.back()->length;
    merged->confidence = 0.0f;
    return merged;
}

}  // namespace ulo::enh
