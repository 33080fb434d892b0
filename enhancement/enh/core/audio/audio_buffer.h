// Mono audio as 16-bit PCM and/or normalised floats with its sample rate; 16-bit mono WAV and
// text files of PCM values or floats.
#pragma once

#include "enhancement/enh/core/utils/export.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace ulo::enh {

// f = s / 32767 in single precision.
ENH_EXPORT std::vector<float> pcmToFloats(const int16_t* samples, size_t count);
// x * 32767 truncated toward zero, clipped to +-32767 (never -32768; NaN gives -32767).
ENH_EXPORT std::vector<int16_t> floatsToPcm(const float* samples, size_t count);

struct ENH_EXPORT AudioMeta {
    AudioMeta() = default;
    AudioMeta(int32_t rate) : sample_rate(rate) {}
    int32_t sample_rate = 16000;
};

enum class AudioBufferFileInputType : int { kTextPCM = 0, kTextNormed = 1, kWav = 2, kUnknown = 3, _kUndefined = 4 };

ENH_EXPORT const std::string& audioBufferFileInputTypeName(AudioBufferFileInputType type);

class AudioBufferView;

class ENH_EXPORT AudioBuffer {
public:
    AudioBuffer() = default;
    explicit AudioBuffer(const AudioMeta& meta);
    AudioBuffer(std::vector<int16_t>&& pcm, const AudioMeta& meta, bool lazy);
    AudioBuffer(std::vector<float>&& floats, const AudioMeta& meta, bool lazy);
    AudioBuffer(const std::vector<int16_t>& pcm, const AudioMeta& meta, bool lazy);
    AudioBuffer(const std::vector<float>& floats, const AudioMeta& meta, bool lazy);
    AudioBuffer(const std::string& path, AudioBufferFileInputType type, bool lazy);
    AudioBuffer(const std::string& path, AudioBufferFileInputType type, const AudioMeta& meta, bool lazy);
    AudioBuffer(const AudioBuffer&) = default;
    AudioBuffer(AudioBuffer&&) noexcept = default;
    AudioBuffer& operator=(const AudioBuffer&) = default;
    AudioBuffer& operator=(AudioBuffer&&) noexcept = default;
    ~AudioBuffer() = default;

    size_t size() const { return pcm_.size() > floats_.size() ? pcm_.size() : floats_.size(); }
    AudioMeta meta() const { return meta_; }
    std::chrono::microseconds duration() const;

    const std::vector<int16_t>& pcm() const;
    const std::vector<float>& floats() const;
    std::vector<float>& floatsMut() const;
    const int16_t* pcmRaw() const { return pcm().data(); }
    const float* floatsRaw() const { return floats().data(); }

    void clear();
    void copyFrom(const int16_t* samples, size_t count, const AudioMeta& meta, bool lazy);
    void copyFrom(const float* samples, size_t count, const AudioMeta& meta, bool lazy);
    // Throws when the sample rates differ; nothing changes then.
    void append(const AudioBuffer& other, bool lazy);
    void popFront(size_t count, bool lazy);
    void leftLast(size_t count, bool lazy);
    AudioBufferView slice(size_t start, size_t end) const;

    void write(std::ostream& out, AudioBufferFileInputType type) const;
    void write(const std::string& path, AudioBufferFileInputType type) const;

private:
    bool mirror(bool lazy);
    void mirrorPcm(bool lazy) const;
    void mirrorFloats(bool lazy) const;
    void readTextPcm(const std::string& path);
    void readTextFloats(const std::string& path);
    void readWav(const std::string& path);
    void writeWav(std::ostream& out) const;
    void readFile(const std::string& path, AudioBufferFileInputType type, bool lazy);

    mutable std::vector<int16_t> pcm_;
    mutable std::vector<float> floats_;
    AudioMeta meta_;
};

class ENH_EXPORT AudioBufferView {
public:
    explicit AudioBufferView(const AudioBuffer& buffer);
    AudioBufferView(const AudioBuffer& buffer, size_t start, size_t end);

    const AudioBuffer* buffer() const { return buffer_; }
    uint64_t start() const { return start_; }
    uint64_t end() const { return end_; }
    size_t size() const { return static_cast<size_t>(end_ - start_); }
    const int16_t* pcm() const { return buffer_->pcm().data() + start_; }
    const float* floats() const { return buffer_->floats().data() + start_; }
    AudioBuffer newBuffer() const;

private:
    const AudioBuffer* buffer_;
    uint64_t start_;
    uint64_t end_;
};

}  // namespace ulo::enh
