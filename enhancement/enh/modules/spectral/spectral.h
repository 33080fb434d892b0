// Short-time Fourier transforms, their inverse and log-mel spectrograms shared by the neural
// algorithms. The calling algorithm owns the FFT engine so that plans are built once per size.
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <unsupported/Eigen/FFT>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace ulo::enh::spectral {

using FftEngine = Eigen::FFT<float>;

// An engine with an unscaled inverse and half-spectrum output, as every operation here expects.
ENH_EXPORT FftEngine makeFftEngine();

ENH_EXPORT std::vector<std::vector<std::complex<float>>> stft(const float* signal, int64_t length, int32_t nFft,
                                                              int32_t hop, int32_t winLength, const std::string& window,
                                                              bool center, const std::string& padMode, FftEngine& fft,
                                                              bool transpose, bool normalized);

ENH_EXPORT std::vector<float> istft(const std::complex<float>* spectrum, int64_t rows, int64_t cols, int32_t nFft,
                                    int32_t hop, int32_t winLength, const std::string& window, bool center,
                                    const std::string& padMode, FftEngine& fft, bool transpose, bool normalized);

ENH_EXPORT std::vector<std::vector<float>> melSpectrogramDb(const float* signal, int64_t length, int32_t sampleRate,
                                                            int32_t nFft, int32_t hop, int32_t winLength,
                                                            const std::string& window, bool center,
                                                            const std::string& padMode, float power, int32_t nMels,
                                                            int32_t fMin, int32_t fMax, FftEngine& fft);

// Building blocks, exposed for the algorithms' own use and for tests.
ENH_EXPORT std::vector<float> getWindow(const std::string& name, int64_t length);
ENH_EXPORT std::vector<float> pad(const std::vector<float>& x, int64_t left, int64_t right, const std::string& mode,
                                  float fill);
ENH_EXPORT std::vector<float> powerToDb(const std::vector<float>& power);

}  // namespace ulo::enh::spectral
