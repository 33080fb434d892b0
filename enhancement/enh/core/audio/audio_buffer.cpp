#include "enhancement/enh/core/audio/audio_buffer.h"

#include "enhancement/enh/core/utils/scoped_log.h"
#include "enhancement/enh/core/utils/text_utils.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ulo::enh {

namespace {

constexpr const char* kSource = "enh/core/audio/audio_buffer";

FastScopedLog& bufferLog() {
    static FastScopedLog log("AudioBuffer");
    return log;
}

const EnumNames& typeNames() {
    static const EnumNames names("kTextPCM, kTextNormed, kWav, kUnknown, _kUndefined");
    return names;
}

[[noreturn]] void throwInvalidType(AudioBufferFileInputType type) {
    throw std::runtime_error(joinWords("Invalid AudioBufferFileInputType, value: ", static_cast<int>(type)));
}

template <typename T>
void putLE(std::ostream& out, T value) {
    unsigned char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
    out.write(reinterpret_cast<const char*>(bytes), sizeof(T));
    if (out.fail()) throw std::runtime_error("Failed to write to stream");
}

void putTag(std::ostream& out, const char* tag) {
    out.write(tag, 4);
    if (out.fail()) throw std::runtime_error("Failed to write to stream");
}

uint32_t getLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t getLE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::vector<float> pcmToFloats(const int16_t* samples, size_t count) {
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(samples[i]) / 32767.0f;
    return out;
}

std::vector<int16_t> floatsToPcm(const float* samples, size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        float y = samples[i] * 32767.0f;
        float r;
        if (y > 0) r = std::min(std::floor(y), 32767.0f);
        else r = std::max(std::ceil(y), -32767.0f);  // NaN falls through to -32767
        if (std::isnan(r)) r = -32767.0f;
        out[i] = static_cast<int16_t>(r);
    }
    return out;
}

const std::string& audioBufferFileInputTypeName(AudioBufferFileInputType type) {
    return typeNames().nameOf(static_cast<int>(type));
}

AudioBuffer::AudioBuffer(const AudioMeta& meta) : meta_(meta) {}

AudioBuffer::AudioBuffer(std::vector<int16_t>&& pcm, const AudioMeta& meta, bool lazy)
    : pcm_(std::move(pcm)), meta_(meta) {
    mirror(lazy);
}

AudioBuffer::AudioBuffer(std::vector<float>&& floats, const AudioMeta& meta, bool lazy)
    : floats_(std::move(floats)), meta_(meta) {
    mirror(lazy);
}

AudioBuffer::AudioBuffer(const std::vector<int16_t>& pcm, const AudioMeta& meta, bool lazy) : pcm_(pcm), meta_(meta) {
    mirror(lazy);
}

AudioBuffer::AudioBuffer(const std::vector<float>& floats, const AudioMeta& meta, bool lazy)
    : floats_(floats), meta_(meta) {
    mirror(lazy);
}

AudioBuffer::AudioBuffer(const std::string& path, AudioBufferFileInputType type, bool lazy) {
    readFile(path, type, lazy);
}

AudioBuffer::AudioBuffer(const std::string& path, AudioBufferFileInputType type, const AudioMeta& meta, bool lazy) {
    readFile(path, type, lazy);
    meta_ = meta;
}

void AudioBuffer::readFile(const std::string& path, AudioBufferFileInputType type, bool lazy) {
    FastScopedLog& log = bufferLog();
    ENH_LOG_INFO(log, kSource,
                 "Read AudioBuffer from: " + path + ", with input type: " + audioBufferFileInputTypeName(type));
    {
        std::ifstream probe(path);
        if (!probe) throw std::runtime_error(joinWords("Cant read AudioBuffer:", path));
    }
    switch (type) {
    case AudioBufferFileInputType::kTextPCM: readTextPcm(path); break;
    case AudioBufferFileInputType::kTextNormed: readTextFloats(path); break;
    case AudioBufferFileInputType::kWav: readWav(path); break;
    default: throwInvalidType(type);
    }
    mirror(lazy);
}

std::chrono::microseconds AudioBuffer::duration() const {
    float seconds = static_cast<float>(size()) / static_cast<float>(meta_.sample_rate);
    float micros = seconds * 1000000.0f;
    uint64_t whole = static_cast<uint64_t>(micros);
    return std::chrono::microseconds(static_cast<uint32_t>(whole));
}

const std::vector<int16_t>& AudioBuffer::pcm() const {
    if (pcm_.empty() && !floats_.empty()) pcm_ = floatsToPcm(floats_.data(), floats_.size());
    return pcm_;
}

const std::vector<float>& AudioBuffer::floats() const {
    if (floats_.empty() && !pcm_.empty()) floats_ = pcmToFloats(pcm_.data(), pcm_.size());
    return floats_;
}

std::vector<float>& AudioBuffer::floatsMut() const {
    floats();
    return floats_;
}

void AudioBuffer::clear() {
    pcm_.clear();
    floats_.clear();
}

void AudioBuffer::copyFrom(const int16_t* samples, size_t count, const AudioMeta& meta, bool lazy) {
    clear();
    pcm_.assign(samples, samples + count);
    mirror(lazy);
    meta_ = meta;
}

void AudioBuffer::copyFrom(const float* samples, size_t count, const AudioMeta& meta, bool lazy) {
    clear();
    floats_.assign(samples, samples + count);
    mirror(lazy);
    meta_ = meta;
}

void AudioBuffer::append(const AudioBuffer& other, bool lazy) {
    if (other.meta_.sample_rate != meta_.sample_rate)
        throw std::runtime_error(joinWords("sample rate mismatch for ulo::enh::AudioBuffer::append, this.sample_rate:",
                                           meta_.sample_rate, ", other.sample_rate:", other.meta_.sample_rate));
    if (!other.pcm_.empty()) pcm_.insert(pcm_.end(), other.pcm_.begin(), other.pcm_.end());
    else if (!other.floats_.empty()) floats_.insert(floats_.end(), other.floats_.begin(), other.floats_.end());
    mirror(lazy);
}

void AudioBuffer::popFront(size_t count, bool lazy) {
    const size_t n = size();
    if (count > n) return;
    if (count == n) {
        clear();
    } else if (!pcm_.empty()) {
        pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(count));
        floats_.clear();
    } else {
        floats_.erase(floats_.begin(), floats_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    mirror(lazy);
}

void AudioBuffer::leftLast(size_t count, bool lazy) {
    const size_t n = size();
    if (count >= n) return;
    popFront(n - count, lazy);
}

AudioBufferView AudioBuffer::slice(size_t start, size_t end) const { return AudioBufferView(*this, start, end); }

bool AudioBuffer::mirror(bool lazy) {
    if (lazy) return true;
    if (pcm_.empty() == floats_.empty()) return false;
    if (!pcm_.empty()) mirrorPcm(false);
    else mirrorFloats(false);
    return true;
}

void AudioBuffer::mirrorPcm(bool lazy) const {
    if (!lazy) floats_ = pcmToFloats(pcm_.data(), pcm_.size());
}

void AudioBuffer::mirrorFloats(bool lazy) const {
    if (!lazy) pcm_ = floatsToPcm(floats_.data(), floats_.size());
}

void AudioBuffer::readTextPcm(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        int value = 0;
        std::istringstream(line) >> value;
        // Values outside the 16-bit range are clipped rather than wrapped.
        value = std::max(-32768, std::min(32767, value));
        pcm_.push_back(static_cast<int16_t>(value));
    }
}

void AudioBuffer::readTextFloats(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        float value = 0;
        std::istringstream(line) >> value;
        floats_.push_back(value);
    }
}

void AudioBuffer::readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::strerror(errno));
    unsigned char header[44];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() < 44) throw std::runtime_error("Error reading WAV header");
    if (getLE16(header + 22) > 1) throw std::runtime_error("Only mono wav supported!");
    const uint16_t bits = getLE16(header + 34);
    // Only 16-bit sample data can be held; other widths are refused rather than misread.
    if (bits != 16) throw std::runtime_error("Only 16-bit wav supported!");
    meta_.sample_rate = static_cast<int32_t>(getLE32(header + 24));
    const uint32_t dataSize = getLE32(header + 40);
    std::vector<int16_t> samples;
    const size_t count = dataSize / 2;
    // Read what the file holds, never more: a header may claim more data than follows.
    std::vector<unsigned char> raw;
    raw.resize(std::min<size_t>(count * 2, 1u << 20));
    samples.reserve(std::min<size_t>(count, 1u << 24));
    size_t got = 0;
    while (got < count && in) {
        size_t want = std::min(raw.size(), (count - got) * 2);
        in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(want));
        size_t n = static_cast<size_t>(in.gcount()) / 2;
        for (size_t i = 0; i < n; ++i) samples.push_back(static_cast<int16_t>(getLE16(raw.data() + 2 * i)));
        got += n;
        if (n * 2 < want) break;
    }
    // Samples missing at the end of the file stay 0.
    samples.resize(count, 0);
    pcm_ = std::move(samples);
}

void AudioBuffer::writeWav(std::ostream& out) const {
    std::vector<int16_t> converted;
    const std::vector<int16_t>* samples = &pcm_;
    if (pcm_.empty()) {
        converted = floatsToPcm(floats_.data(), floats_.size());
        samples = &converted;
    }
    const uint32_t n = static_cast<uint32_t>(samples->size());
    const uint32_t rate = static_cast<uint32_t>(meta_.sample_rate);
    putTag(out, "RIFF");
    putLE<uint32_t>(out, 2 * n + 36);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putLE<uint32_t>(out, 16);
    putLE<uint16_t>(out, 1);
    putLE<uint16_t>(out, 1);
    putLE<uint32_t>(out, rate);
    putLE<uint32_t>(out, 2 * rate);
    putLE<uint16_t>(out, 2);
    putLE<uint16_t>(out, 16);
    putTag(out, "data");
    putLE<uint32_t>(out, 2 * n);
    for (int16_t s : *samples) putLE<uint16_t>(out, static_cast<uint16_t>(s));
}

void AudioBuffer::write(std::ostream& out, AudioBufferFileInputType type) const {
    switch (type) {
    case AudioBufferFileInputType::kTextPCM: {
        std::vector<int16_t> converted;
        const std::vector<int16_t>* samples = &pcm_;
        if (pcm_.empty()) {
            converted = floatsToPcm(floats_.data(), floats_.size());
            samples = &converted;
        }
        for (int16_t s : *samples) out << s << '\n';
        break;
    }
    case AudioBufferFileInputType::kTextNormed: {
        std::vector<float> converted;
        const std::vector<float>* samples = &floats_;
        if (floats_.empty()) {
            converted = pcmToFloats(pcm_.data(), pcm_.size());
            samples = &converted;
        }
        for (float s : *samples) out << s << '\n';
        break;
    }
    case AudioBufferFileInputType::kWav: writeWav(out); break;
    default: throwInvalidType(type);
    }
}

void AudioBuffer::write(const std::string& path, AudioBufferFileInputType type) const {
    FastScopedLog& log = bufferLog();
    ENH_LOG_INFO(log, kSource,
                 "Write AudioBuffer to: " + path + ", with input type: " + audioBufferFileInputTypeName(type));
    std::ofstream out(path, type == AudioBufferFileInputType::kWav ? std::ios::binary | std::ios::trunc
                                                                    : std::ios::trunc);
    write(out, type);
}

AudioBufferView::AudioBufferView(const AudioBuffer& buffer) : buffer_(&buffer), start_(0), end_(buffer.size()) {}

AudioBufferView::AudioBufferView(const AudioBuffer& buffer, size_t start, size_t end)
    : buffer_(&buffer), start_(start), end_(end) {}

AudioBuffer AudioBufferView::newBuffer() const {
    const auto& pcm = buffer_->pcm();
    std::vector<int16_t> part(pcm.begin() + static_cast<std::ptrdiff_t>(start_),
                              pcm.begin() + static_cast<std::ptrdiff_t>(end_));
    return AudioBuffer(std::move(part), buffer_->meta(), false);
}

}  // namespace ulo::enh
