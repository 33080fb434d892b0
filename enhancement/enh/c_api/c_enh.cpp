#include "enhancement/enh/c_api/c_enh.h"

#include "enhancement/enh/c_api/pcm_stream.h"

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/audio/audio_buffer.h"
#include "enhancement/enh/core/common/factories.h"
#include "enhancement/enh/core/pipeline/pipeline.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

struct c_enh_config_input {
    ulo::enh::ConfigInput value;
};
struct c_enh_config {
    ulo::enh::Config value;
};
struct c_enh_pipeline {
    explicit c_enh_pipeline(std::shared_ptr<ulo::enh::Pipeline> pipeline) : value(pipeline), stream(pipeline) {}
    std::shared_ptr<ulo::enh::Pipeline> value;
    ulo::enh::PcmStream stream;
};
struct c_enh_audio_batch {
    std::vector<ulo::enh::AudioBuffer> buffers;
};

namespace {

// Copies the message into the caller's buffer, cut to C_ENH_ERROR_MAX bytes with the NUL. A cut
// never splits a UTF-8 character: continuation bytes at the cut go with the character they end.
void report(char* error, const char* message) {
    if (!error) return;
    size_t length = std::strlen(message);
    if (length > C_ENH_ERROR_MAX - 1) {
        length = C_ENH_ERROR_MAX - 1;
        size_t start = length;  // the first byte that does not fit
        while (start > 0 && (static_cast<unsigned char>(message[start]) & 0xC0) == 0x80) --start;
        length = start;
    }
    std::memcpy(error, message, length);
    error[length] = '\0';
}

// Runs the operation; any exception becomes -1 and its text.
template <typename Result = int, typename F>
Result guarded(char* error, F&& operation) {
    try {
        operation();
        return 0;
    } catch (const std::exception& e) {
        report(error, e.what());
    } catch (...) {
        report(error, "UNKNOWN FATAL ERROR WHILE HANDLING EXCEPTIONS");
    }
    return -1;
}

#define C_ENH_CHECK(var, name)                                        \
    do {                                                              \
        if ((var) == nullptr) {                                       \
            report(error, "nullptr provided for var: '" name "'");    \
            return -1;                                                \
        }                                                             \
    } while (0)

template <typename T>
T* allocArray(size_t count) {
    void* p = std::calloc(count ? count : 1, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
}

// Frees each list of an array of `count` lists, then the array.
template <typename T>
void freeLists(T** lists, uint64_t count) {
    if (lists)
        for (uint64_t i = 0; i < count; ++i) std::free(lists[i]);
    std::free(lists);
}

// Copies `lists` into newly allocated arrays of the record: audio[i] and audio_sizes[i].
// audio_count grows as arrays are made, so a partly built record can always be freed.
template <typename Record, typename List>
void copyLists(Record* record, const std::vector<List>& lists) {
    using Sample = typename List::value_type;
    record->audio = allocArray<Sample*>(lists.size());
    record->audio_sizes = allocArray<uint64_t>(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        record->audio[i] = allocArray<Sample>(lists[i].size());
        record->audio_count = i + 1;
        record->audio_sizes[i] = lists[i].size();
        if (!lists[i].empty()) std::memcpy(record->audio[i], lists[i].data(), lists[i].size() * sizeof(Sample));
    }
    record->audio_count = lists.size();
}

void fillBuffer(ulo::enh::AudioBuffer& buffer, const c_enh_raw_audio_batch_t* raw, uint64_t i) {
    // Samples are copied as floats; the 16-bit form is derived when first asked for.
    buffer = ulo::enh::AudioBuffer(ulo::enh::AudioMeta(raw->sample_rate));
    buffer.copyFrom(raw->audio[i], static_cast<size_t>(raw->audio_sizes[i]), ulo::enh::AudioMeta(raw->sample_rate),
                    true);
}

void checkRaw(const c_enh_raw_audio_batch_t* raw) {
    for (uint64_t i = 0; i < raw->audio_count; ++i)
        if (raw->audio[i] == nullptr && raw->audio_sizes[i] != 0)
            throw std::runtime_error("nullptr provided for var: 'raw_audio->audio[" + std::to_string(i) + "]'");
}

// The null checks of the functions that take a raw batch, in their order.
bool rawBatchArgsPresent(const c_enh_audio_batch_t* audio_batch, const c_enh_raw_audio_batch_t* raw_audio,
                         char* error) {
    const char* missing = !audio_batch              ? "nullptr provided for var: 'audio_batch'"
                          : !raw_audio              ? "nullptr provided for var: 'raw_audio'"
                          : !raw_audio->audio       ? "nullptr provided for var: 'raw_audio->audio'"
                          : !raw_audio->audio_sizes ? "nullptr provided for var: 'raw_audio->audio_sizes'"
                                                    : nullptr;
    if (missing) report(error, missing);
    return missing == nullptr;
}

}  // namespace

extern "C" {

int c_enh_config_input_create(c_enh_config_input_t** inst, const char* source, bool is_path, const char* base_dir,
                              char* error) {
    C_ENH_CHECK(inst, "inst");
    return guarded(error, [&] {
        if (!source) throw std::runtime_error("nullptr provided for var: 'source'");
        if (!base_dir) throw std::runtime_error("nullptr provided for var: 'base_dir'");
        *inst = new c_enh_config_input{ulo::enh::ConfigInput(source, is_path, base_dir)};
    });
}

int c_enh_config_input_destroy(c_enh_config_input_t* input, char* error) {
    C_ENH_CHECK(input, "input");
    return guarded(error, [&] { delete input; });
}

int c_enh_config_create(c_enh_config_t** inst, const c_enh_config_input_t* input, char* error) {
    C_ENH_CHECK(input, "input");
    C_ENH_CHECK(inst, "inst");
    return guarded(error, [&] { *inst = new c_enh_config{ulo::enh::Config(ulo::enh::ConfigInput(input->value))}; });
}

int c_enh_config_destroy(c_enh_config_t* config, char* error) {
    C_ENH_CHECK(config, "config");
    return guarded(error, [&] { delete config; });
}

int c_enh_config_dump(const c_enh_config_t* config, char* dst, char* error) {
    C_ENH_CHECK(config, "config");
    return guarded(error, [&] {
        if (!dst) throw std::runtime_error("nullptr provided for var: 'dst'");
        const std::string text = config->value.dump(ulo::enh::kEmit::kJson);
        std::memcpy(dst, text.c_str(), text.size() + 1);
    });
}

int c_enh_pipeline_create(c_enh_pipeline_t** inst, const c_enh_config_t* config, char* error) {
    C_ENH_CHECK(inst, "inst");
    return guarded(error, [&] {
        if (!config) throw std::runtime_error("nullptr provided for var: 'config'");
        auto pipeline = ulo::enh::PipelineFactory::createAlgorithm(config->value);
        *inst = new c_enh_pipeline(std::move(pipeline));
    });
}

int c_enh_pipeline_destroy(c_enh_pipeline_t* inst, char* error) {
    C_ENH_CHECK(inst, "inst");
    return guarded(error, [&] { delete inst; });
}

int c_enh_pipeline_accept_pcm(c_enh_pipeline_t* inst, const int16_t* pcm, int16_t** out_frames, uint64_t count,
                              char* error) {
    C_ENH_CHECK(inst, "inst");
    C_ENH_CHECK(out_frames, "out_frames");
    int written = -1;
    int rc = guarded(error, [&] {
        // The count of written samples is returned as an int.
        if (count > static_cast<uint64_t>(INT32_MAX))
            throw std::runtime_error("A frame of " + std::to_string(count) +
                                     " samples is more than one call can take (at most " + std::to_string(INT32_MAX) +
                                     ")");
        if (!pcm && count != 0) throw std::runtime_error("nullptr provided for var: 'pcm'");
        if (!*out_frames && count != 0) throw std::runtime_error("nullptr provided for var: '*out_frames'");
        written = static_cast<int>(inst->stream.push(pcm, static_cast<size_t>(count), *out_frames));
    });
    return rc == 0 ? written : -1;
}

int c_enh_pipeline_run(c_enh_pipeline_t* inst, char* error) {
    C_ENH_CHECK(inst, "inst");
    return guarded(error, [&] { inst->value->run(); });
}

int64_t c_enh_pipeline_set_vec_vec_float(c_enh_pipeline_t* inst, const char* name,
                                         const c_enh_raw_audio_batch_mut_t* audios, char* error) {
    C_ENH_CHECK(inst, "inst");
    C_ENH_CHECK(audios, "audios");
    return guarded(error, [&] {
        if (!name) throw std::runtime_error("nullptr provided for var: 'name'");
        if (audios->audio_count && (!audios->audio || !audios->audio_sizes))
            throw std::runtime_error("nullptr provided for var: 'audios->audio'");
        std::vector<std::vector<float>> lists(static_cast<size_t>(audios->audio_count));
        for (uint64_t i = 0; i < audios->audio_count; ++i) {
            lists[i].resize(static_cast<size_t>(audios->audio_sizes[i]));
            if (audios->audio_sizes[i]) {
                if (!audios->audio[i]) throw std::runtime_error("nullptr provided for var: 'audios->audio'");
                std::memcpy(lists[i].data(), audios->audio[i], lists[i].size() * sizeof(float));
            }
        }
        inst->value->context().set(name, std::move(lists));
    });
}

int64_t c_enh_pipeline_get_vec_vec_float(c_enh_pipeline_t* inst, const char* name,
                                         c_enh_raw_audio_batch_mut_t** audios, char* error) {
    C_ENH_CHECK(inst, "inst");
    C_ENH_CHECK(audios, "audios");
    *audios = nullptr;
    c_enh_raw_audio_batch_mut_t* record = nullptr;
    int rc = guarded(error, [&] {
        if (!name) throw std::runtime_error("nullptr provided for var: 'name'");
        const auto& lists = inst->value->context().get<std::vector<std::vector<float>>>(name);
        record = static_cast<c_enh_raw_audio_batch_mut_t*>(std::calloc(1, sizeof(c_enh_raw_audio_batch_mut_t)));
        if (!record) throw std::runtime_error("Failed to allocate memory for c_enh_raw_audio_batch_mut_t");
        copyLists(record, lists);
    });
    if (rc != 0) {
        c_enh_pipeline_free_raw_audio_batch(record);
        return -1;
    }
    *audios = record;
    return 0;
}

void c_enh_pipeline_free_raw_audio_batch(c_enh_raw_audio_batch_mut_t* audios) {
    if (!audios) return;
    freeLists(audios->audio, audios->audio_count);
    std::free(audios->audio_sizes);
    std::free(audios);
}

void c_enh_pipeline_free_raw_audio_batch_pcm(c_enh_raw_audio_batch_pcm_mut_t** audios) {
    if (!audios || !*audios) return;
    c_enh_raw_audio_batch_pcm_mut_t* r = *audios;
    freeLists(r->audio, r->audio_count);
    std::free(r->audio_sizes);
    std::free(r->sample_rates);
    std::free(r);
    *audios = nullptr;
}

int c_audio_batch_enh_create(c_enh_audio_batch_t** audio_batch, char* error) {
    C_ENH_CHECK(audio_batch, "audio_batch");
    return guarded(error, [&] { *audio_batch = new c_enh_audio_batch; });
}

int c_enh_audio_batch_destroy(c_enh_audio_batch_t* audio_batch, char* error) {
    C_ENH_CHECK(audio_batch, "audio_batch");
    return guarded(error, [&] { delete audio_batch; });
}

int c_enh_audio_batch_reset(c_enh_audio_batch_t* audio_batch, char* error) {
    C_ENH_CHECK(audio_batch, "audio_batch");
    return guarded(error, [&] { audio_batch->buffers.clear(); });
}

int c_enh_audio_batch_add_wav(c_enh_audio_batch_t* audio_batch, const char* path, char* error) {
    C_ENH_CHECK(audio_batch, "audio_batch");
    C_ENH_CHECK(path, "path");
    return guarded(error, [&] {
        audio_batch->buffers.emplace_back(std::string(path), ulo::enh::AudioBufferFileInputType::kWav, false);
    });
}

int c_enh_audio_batch_add_raw_batch(c_enh_audio_batch_t* audio_batch, const c_enh_raw_audio_batch_t* raw_audio,
                                    char* error) {
    if (!rawBatchArgsPresent(audio_batch, raw_audio, error)) return -1;
    return guarded(error, [&] {
        checkRaw(raw_audio);
        for (uint64_t i = 0; i < raw_audio->audio_count; ++i) {
            audio_batch->buffers.emplace_back();
            fillBuffer(audio_batch->buffers.back(), raw_audio, i);
        }
    });
}

int c_enh_audio_batch_fill(c_enh_audio_batch_t* audio_batch, const c_enh_raw_audio_batch_t* raw_audio, char* error) {
    if (!rawBatchArgsPresent(audio_batch, raw_audio, error)) return -1;
    return guarded(error, [&] {
        checkRaw(raw_audio);
        if (audio_batch->buffers.size() < raw_audio->audio_count)
            audio_batch->buffers.resize(static_cast<size_t>(raw_audio->audio_count));
        for (uint64_t i = 0; i < raw_audio->audio_count; ++i) fillBuffer(audio_batch->buffers[i], raw_audio, i);
    });
}

int c_enh_audio_batch_get_pcm(c_enh_audio_batch_t* audio_batch, c_enh_raw_audio_batch_pcm_mut_t** out, char* error) {
    C_ENH_CHECK(audio_batch, "audio_batch");
    C_ENH_CHECK(out, "out");
    *out = nullptr;
    c_enh_raw_audio_batch_pcm_mut_t* record = nullptr;
    int rc = guarded(error, [&] {
        const auto& buffers = audio_batch->buffers;
        record = static_cast<c_enh_raw_audio_batch_pcm_mut_t*>(std::calloc(1, sizeof(c_enh_raw_audio_batch_pcm_mut_t)));
        if (!record) throw std::runtime_error("Failed to allocate memory for c_enh_raw_audio_batch_pcm_mut_t");
        record->sample_rates = allocArray<int64_t>(buffers.size());
        std::vector<std::vector<int16_t>> lists;
        for (size_t i = 0; i < buffers.size(); ++i) {
            lists.push_back(buffers[i].pcm());
            record->sample_rates[i] = buffers[i].meta().sample_rate;
        }
        copyLists(record, lists);
    });
    if (rc != 0) {
        c_enh_pipeline_free_raw_audio_batch_pcm(&record);
        return -1;
    }
    *out = record;
    return 0;
}

int c_enh_audio_batch_debug_dump(c_enh_audio_batch_t* audio_batch, const char* dir, char* error) {
    C_ENH_CHECK(audio_batch, "audio_batch");
    return guarded(error, [&] {
        if (!dir) throw std::runtime_error("nullptr provided for var: 'dir'");
        for (size_t i = 0; i < audio_batch->buffers.size(); ++i)
            audio_batch->buffers[i].write(std::string(dir) + "/" + std::to_string(i) + ".wav",
                                          ulo::enh::AudioBufferFileInputType::kWav);
    });
}

}  // extern "C"
