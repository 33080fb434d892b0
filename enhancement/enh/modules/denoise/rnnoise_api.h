// The interface of Xiph's rnnoise library as the suppressor calls it. The library and its
// built-in weights are not available in this build: creating a denoiser gives nothing.
#pragma once

extern "C" {
struct DenoiseState;
struct RNNModel;
DenoiseState* rnnoise_create(RNNModel* model);
void rnnoise_destroy(DenoiseState* state);
float rnnoise_process_frame(DenoiseState* state, float* out, const float* in);
}
