#include "enhancement/enh/modules/spectral/spectral.h"

#include "enhancement/enh/core/utils/text_utils.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

namespace ulo::enh::spectral {

namespace {

using Row = std::vector<std::complex<float>>;
using ComplexMatrix = Eigen::Matrix<std::complex<float>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using FloatMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

[[noreturn]] void missingKey(const std::string& name) { throw std::runtime_error(joinWords("Cant find key '", name, "'")); }

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("Invalid spectral parameters: ") + what);
}

using WindowFn = std::function<void(std::vector<float>&)>;
using PadFn = std::function<void(std::vector<float>&, const std::vector<float>&, int64_t, int64_t)>;

const std::map<std::string, WindowFn>& windows() {
    static const std::map<std::string, WindowFn> table{
        {"hann",
         [](std::vector<float>& w) {
             const float n = static_cast<float>(w.size());
             for (size_t k = 0; k < w.size(); ++k)
                 w[k] = (1.0f - std::cos(((static_cast<float>(k) * 2.0f) * 3.1415927f) / n)) * 0.5f;
         }},
        {"hamming",
         [](std::vector<float>& w) {
             const float n = static_cast<float>(w.size());
             for (size_t k = 0; k < w.size(); ++k)
                 w[k] = 0.54f - 0.46f * std::cos(((static_cast<float>(k) * 2.0f) * 3.1415927f) / n);
         }},
        {"vorbis",
         [](std::vector<float>& w) {
             const double halfPi = 1.5707963267948966;
             const float half = static_cast<float>(w.size()) * 0.5f;
             for (size_t k = 0; k < w.size(); ++k) {
                 const float pos = static_cast<float>(k) + 0.5f;
                 const double inner = std::sin(static_cast<double>(pos) * halfPi / static_cast<double>(half));
                 w[k] = static_cast<float>(std::sin(inner * halfPi * inner));
             }
         }},
    };
    return table;
}

const std::map<std::string, PadFn>& padModes() {
    static const std::map<std::string, PadFn> table{
        {"reflect",
         [](std::vector<float>& out, const std::vector<float>& x, int64_t left, int64_t right) {
             const int64_t n = static_cast<int64_t>(x.size());
             require((left == 0 || left <= n - 1) && (right == 0 || right <= n - 1), "reflect padding beyond the signal");
             for (int64_t i = 0; i < left; ++i) out[i] = x[left - i];
             for (int64_t j = 0; j < right; ++j) out[left + n + j] = x[n - 2 - j];
         }},
        {"symmetric",
         [](std::vector<float>& out, const std::vector<float>& x, int64_t left, int64_t right) {
             const int64_t n = static_cast<int64_t>(x.size());
             require((left == 0 || left <= n) && (right == 0 || right <= n), "symmetric padding beyond the signal");
             for (int64_t i = 0; i < left; ++i) out[i] = x[left - 1 - i];
             for (int64_t j = 0; j < right; ++j) out[left + n + j] = x[n - 1 - j];
         }},
        {"edge",
         [](std::vector<float>& out, const std::vector<float>& x, int64_t left, int64_t right) {
             const int64_t n = static_cast<int64_t>(x.size());
             require(n > 0 || (left == 0 && right == 0), "edge padding of an empty signal");
             for (int64_t i = 0; i < left; ++i) out[i] = x[0];
             for (int64_t j = 0; j < right; ++j) out[left + n + j] = x[n - 1];
         }},
    };
    return table;
}

std::vector<float> fittedWindow(const std::string& name, int32_t winLength, int32_t nFft) {
    std::vector<float> w = getWindow(name, winLength);
    if (winLength < nFft) w = pad(w, 0, nFft - winLength, "edge", 0.0f);
    w.resize(static_cast<size_t>(nFft));
    return w;
}

ComplexMatrix stftMatrix(const std::vector<float>& signal, int32_t nFft, int32_t hop, int32_t winLength,
                         const std::string& window, bool center, const std::string& padMode, FftEngine& fft,
                         bool normalized) {
    require(nFft >= 1 && hop >= 1 && winLength >= 1, "n_fft, hop and window length must be positive");
    require(!signal.empty(), "empty signal");
    const std::vector<float> w = fittedWindow(window, winLength, nFft);
    const float scale = normalized ? static_cast<float>(std::sqrt(static_cast<double>(nFft))) : 1.0f;
    const int64_t c = center ? hop : 0;
    std::vector<float> x;
    if (static_cast<int64_t>(signal.size()) < nFft) {
        x = pad(signal, 0, nFft - static_cast<int64_t>(signal.size()), padMode, 0.0f);
        x = pad(x, c, c, padMode, 0.0f);
    } else {
        x = pad(signal, c, c, padMode, 0.0f);
    }
    const int64_t bins = nFft / 2 + 1;
    const int64_t frames = (static_cast<int64_t>(x.size()) - nFft) / hop + 1;
    ComplexMatrix out(frames, bins);
    std::vector<float> frame(static_cast<size_t>(nFft));
    std::vector<std::complex<float>> spectrum;
    for (int64_t i = 0; i < frames; ++i) {
        for (int32_t t = 0; t < nFft; ++t) frame[t] = x[static_cast<size_t>(i * hop + t)] * w[t];
        fft.fwd(spectrum, frame);
        for (int64_t k = 0; k < bins; ++k) out(i, k) = {spectrum[k].real() / scale, spectrum[k].imag() / scale};
    }
    return out;
}

std::vector<float> istftMatrix(const ComplexMatrix& spec, int32_t nFft, int32_t hop, int32_t winLength,
                               const std::string& window, bool center, FftEngine& fft, bool normalized) {
    require(nFft >= 2 && nFft % 2 == 0 && hop >= 1, "n_fft must be even and hop positive");
    require(spec.cols() == nFft / 2 + 1 || spec.rows() == 0, "bin count must be n_fft/2 + 1");
    require(winLength >= 1 && winLength <= nFft, "window longer than n_fft");
    const std::vector<float> w = fittedWindow(window, winLength, nFft);
    const float scale = normalized ? static_cast<float>(std::sqrt(static_cast<double>(nFft))) : 1.0f;
    const int64_t frames = spec.rows();
    const int64_t length = nFft + hop * (frames - 1);
    std::vector<float> out(static_cast<size_t>(std::max<int64_t>(length, 0)), 0.0f);
    std::vector<std::complex<float>> z(static_cast<size_t>(spec.cols()));
    std::vector<float> y;
    for (int64_t i = 0; i < frames; ++i) {
        for (int64_t k = 0; k < spec.cols(); ++k) z[k] = spec(i, k) * scale;
        fft.inv(y, z);
        const float l = static_cast<float>(2 * (spec.cols() - 1));
        for (int32_t t = 0; t < nFft && t < static_cast<int32_t>(y.size()); ++t)
            out[static_cast<size_t>(i * hop + t)] += w[t] * y[t] / l;
    }
    if (center) {
        require(static_cast<int64_t>(out.size()) >= 2 * hop, "centred inverse shorter than two hops");
        return std::vector<float>(out.begin() + hop, out.end() - hop);
    }
    return out;
}

float hzToMel(int32_t hz) {
    const float fSp = 200.0f / 3.0f;
    const float minLogHz = 1000.0f;
    const float minLogMel = minLogHz / fSp;
    const float logstep = std::log(6.4f) / 27.0f;
    const float h = static_cast<float>(hz);
    if (h >= minLogHz) return minLogMel + std::log(h / minLogHz) / logstep;
    return h / fSp;
}

float melToHz(float m) {
    const float fSp = 200.0f / 3.0f;
    const float minLogHz = 1000.0f;
    const float minLogMel = minLogHz / fSp;
    const float logstep = std::log(6.4f) / 27.0f;
    if (m > minLogMel) return minLogHz * std::exp((m - minLogMel) * logstep);
    return fSp * m;
}

FloatMatrix melFilterBank(int32_t sampleRate, int32_t nFft, int32_t nMels, int32_t fMin, int32_t fMax) {
    const int64_t bins = nFft / 2 + 1;
    std::vector<float> fftfreqs(static_cast<size_t>(bins));
    for (int64_t j = 0; j < bins; ++j) fftfreqs[j] = (static_cast<float>(j) * static_cast<float>(sampleRate)) / nFft;
    const float lo = hzToMel(fMin), hi = hzToMel(fMax);
    std::vector<float> melF(static_cast<size_t>(nMels + 2));
    for (int32_t i = 0; i < nMels + 2; ++i) {
        const float m = i == nMels + 1 ? hi : lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(nMels + 1);
        melF[i] = melToHz(m);
    }
    FloatMatrix weights(nMels, bins);
    for (int32_t i = 0; i < nMels; ++i) {
        const float fdiffLo = melF[i + 1] - melF[i];
        const float fdiffHi = melF[i + 2] - melF[i + 1];
        const float enorm = 2.0f / (melF[i + 2] - melF[i]);
        for (int64_t j = 0; j < bins; ++j) {
            const float lower = -(melF[i] - fftfreqs[j]) / fdiffLo;
            const float upper = (melF[i + 2] - fftfreqs[j]) / fdiffHi;
            weights(i, j) = std::max(0.0f, lower < upper ? lower : upper) * enorm;
        }
    }
    return weights;
}

}  // namespace

FftEngine makeFftEngine() {
    FftEngine fft;
    fft.SetFlag(FftEngine::Unscaled);
    fft.SetFlag(FftEngine::HalfSpectrum);
    return fft;
}

std::vector<float> getWindow(const std::string& name, int64_t length) {
    auto it = windows().find(name);
    if (it == windows().end()) missingKey(name);
    require(length >= 0, "negative window length");
    std::vector<float> w(static_cast<size_t>(length));
    it->second(w);
    return w;
}

std::vector<float> pad(const std::vector<float>& x, int64_t left, int64_t right, const std::string& mode, float fill) {
    require(left >= 0 && right >= 0, "negative padding");
    std::vector<float> out(static_cast<size_t>(left) + x.size() + static_cast<size_t>(right), fill);
    std::copy(x.begin(), x.end(), out.begin() + left);
    auto it = padModes().find(mode);
    if (it == padModes().end()) missingKey(mode);
    it->second(out, x, left, right);
    return out;
}

std::vector<std::vector<std::complex<float>>> stft(const float* signal, int64_t length, int32_t nFft, int32_t hop,
                                                   int32_t winLength, const std::string& window, bool center,
                                                   const std::string& padMode, FftEngine& fft, bool transpose,
                                                   bool normalized) {
    getWindow(window, 0);  // the window name is checked first
    std::vector<float> x(signal, signal + length);
    ComplexMatrix m = stftMatrix(x, nFft, hop, winLength, window, center, padMode, fft, normalized);
    if (transpose) m.transposeInPlace();
    std::vector<Row> rows(static_cast<size_t>(m.rows()));
    for (int64_t i = 0; i < m.rows(); ++i) rows[i].assign(m.row(i).data(), m.row(i).data() + m.cols());
    return rows;
}

std::vector<float> istft(const std::complex<float>* spectrum, int64_t rows, int64_t cols, int32_t nFft, int32_t hop,
                         int32_t winLength, const std::string& window, bool center, const std::string&,
                         FftEngine& fft, bool transpose, bool normalized) {
    getWindow(window, 0);
    ComplexMatrix m = Eigen::Map<const ComplexMatrix>(spectrum, rows, cols);
    if (transpose) m.transposeInPlace();
    return istftMatrix(m, nFft, hop, winLength, window, center, fft, normalized);
}

std::vector<float> powerToDb(const std::vector<float>& power) {
    std::vector<float> db(power.size());
    float top = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < power.size(); ++i) {
        db[i] = 10.0f * std::log10(std::max(power[i], 1e-8f));
        top = std::max(top, db[i]);
    }
    for (float& d : db) d = std::max(d, top - 80.0f);
    return db;
}

std::vector<std::vector<float>> melSpectrogramDb(const float* signal, int64_t length, int32_t sampleRate, int32_t nFft,
                                                 int32_t hop, int32_t winLength, const std::string& window, bool center,
                                                 const std::string& padMode, float power, int32_t nMels, int32_t fMin,
                                                 int32_t fMax, FftEngine& fft) {
    getWindow(window, 0);
    std::vector<float> x(signal, signal + length);
    ComplexMatrix spec = stftMatrix(x, nFft, hop, winLength, window, center, padMode, fft, false);
    FloatMatrix mag(spec.rows(), spec.cols());
    for (int64_t i = 0; i < spec.rows(); ++i)
        for (int64_t j = 0; j < spec.cols(); ++j)
            mag(i, j) = std::pow(std::hypot(spec(i, j).real(), spec(i, j).imag()), power);
    FloatMatrix mel = melFilterBank(sampleRate, nFft, nMels, fMin, fMax) * mag.transpose();
    std::vector<float> squared(static_cast<size_t>(mel.size()));
    for (int64_t i = 0; i < mel.size(); ++i) squared[i] = mel.data()[i] * mel.data()[i];
    std::vector<float> db = powerToDb(squared);
    std::vector<std::vector<float>> rows(static_cast<size_t>(mel.rows()));
    for (int64_t i = 0; i < mel.rows(); ++i)
        rows[i].assign(db.begin() + i * mel.cols(), db.begin() + (i + 1) * mel.cols());
    return rows;
}

}  // namespace ulo::enh::spectral
