// Configurations of the algorithms over the stand-in models that the build writes.
#pragma once

#include "enhancement/enh/config/config.h"

#include <string>

namespace enh_test {

inline const std::string kModels = LUMORA_TEST_MODELS;

inline ulo::enh::Config modelConfig(const std::string& text) {
    return ulo::enh::Config(ulo::enh::ConfigInput(text, false, kModels));
}

inline std::string dfText(const std::string& model = "df.onnx", int attnLim = 0) {
    return R"(algorithm_name = "df_c"; hop_size = 480; n_windows = 2; window_size = 960; n_df = 8;
        h0_enc_count = 4; h0_erb_count = 4; h0_df_count = 4; lc0_enc_count = 4; lc0_erb_count = 4;
        lc0_df_count = 4; c0_buf_count = 4; attn_lim = )" +
           std::to_string(attnLim) + R"(;
        erb_fb = [4, 4, 8, 16]; mean_band_norm = [-60, -60, -60, -60];
        unit_norm = [0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001];
        model_params { path = ")" +
           model + R"("; input_idxs = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
                       output_idxs = [10, 11, 12, 13, 14, 15, 16, 17, 18] })";
}

inline std::string trunetText() {
    return R"(algorithm_name = "trunet_dereverb"; nfft = 512; hop_size = 256; window_size = 512;
        h0_f_count = 6; h0_t_count = 5; window_shift = 256; window_size_minus_shift = 256;
        model_params { path = "trunet.onnx"; input_idxs = [0, 1, 2, 3, 4]; output_idxs = [5, 6, 7] })";
}

inline std::string aecText(const std::string& model = "aec.onnx") {
    return R"(algorithm_name = "rnn_aec"; stft_window = 960; stft_shift = 480; window_size = 960;
        window_shift = 480; window_size_minus_shift = 480; freq = 16000; h0_count = 8;
        model_params { path = ")" +
           model + R"("; input_idxs = [0, 1, 2, 3]; output_idxs = [4, 5] })";
}

}  // namespace enh_test
