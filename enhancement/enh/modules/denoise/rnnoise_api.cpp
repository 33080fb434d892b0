#include "enhancement/enh/modules/denoise/rnnoise_api.h"

extern "C" {

DenoiseState* rnnoise_create(RNNModel*) { return nullptr; }

void rnnoise_destroy(DenoiseState*) {}

float rnnoise_process_frame(DenoiseState*, float*, const float*) { return 0.0f; }

}  // extern "C"
