/* The enhancement library's plain C interface. Every object is an opaque handle released by its
 * destroy function. Functions return 0 on success and -1 on failure; on failure a NUL-terminated
 * message is copied into `error` when it is not NULL. A message never takes more than
 * C_ENH_ERROR_MAX bytes including its NUL (longer ones are cut, never inside a UTF-8 character),
 * so an `error` buffer of C_ENH_ERROR_MAX bytes always has room. */
#ifndef TESSARY_ENHANCEMENT_C_ENH_H
#define TESSARY_ENHANCEMENT_C_ENH_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define C_ENH_EXPORT __attribute__((visibility("default")))

/* The largest error message written into an `error` buffer, in bytes, including the NUL. */
#define C_ENH_ERROR_MAX 1024

typedef struct c_enh_config_input c_enh_config_input_t;
typedef struct c_enh_config c_enh_config_t;
typedef struct c_enh_pipeline c_enh_pipeline_t;
typedef struct c_enh_audio_batch c_enh_audio_batch_t;

typedef struct {
    float** audio;
    uint64_t* audio_sizes;
    uint64_t audio_count;
    int32_t sample_rate;
} c_enh_raw_audio_batch_t;

typedef struct {
    float** audio;
    uint64_t* audio_sizes;
    uint64_t audio_count;
} c_enh_raw_audio_batch_mut_t;

typedef struct {
    int16_t** audio;
    uint64_t* audio_sizes;
    uint64_t audio_count;
    int64_t* sample_rates;
} c_enh_raw_audio_batch_pcm_mut_t;

C_ENH_EXPORT int c_enh_config_input_create(c_enh_config_input_t** inst, const char* source, bool is_path,
                                           const char* base_dir, char* error);
C_ENH_EXPORT int c_enh_config_input_destroy(c_enh_config_input_t* input, char* error);
C_ENH_EXPORT int c_enh_config_create(c_enh_config_t** inst, const c_enh_config_input_t* input, char* error);
C_ENH_EXPORT int c_enh_config_destroy(c_enh_config_t* config, char* error);
C_ENH_EXPORT int c_enh_config_dump(const c_enh_config_t* config, char* dst, char* error);

C_ENH_EXPORT int c_enh_pipeline_create(c_enh_pipeline_t** inst, const c_enh_config_t* config, char* error);
C_ENH_EXPORT int c_enh_pipeline_destroy(c_enh_pipeline_t* inst, char* error);
/* Pushes `count` 16-bit samples (`pcm` may be NULL only when `count` is 0) and copies the
 * processed samples that are ready into the buffer `*out_frames` points to; returns their number,
 * or -1. No call writes more than `count` samples, so a buffer of `count` samples is always enough.
 *
 * Frames may have any size. The pipeline works in blocks of its own (10 ms for gain control, the
 * noise suppressor's hop): input short of a whole block, and output beyond `count`, wait inside
 * the pipeline for the next call. The first call with samples fixes the latency: with B the
 * pipeline's block and N that call's `count`, the output starts with B - gcd(N, B) zero samples
 * (none when N is a multiple of B), followed by zero samples for any block the pipeline takes
 * before its first output. Frames that keep the size N then each get exactly N samples back.
 * Frames of another size never get more than they bring and may get fewer while the pipeline
 * catches up; no sample is lost. A `count` above INT32_MAX fails. */
C_ENH_EXPORT int c_enh_pipeline_accept_pcm(c_enh_pipeline_t* inst, const int16_t* pcm, int16_t** out_frames,
                                           uint64_t count, char* error);
C_ENH_EXPORT int c_enh_pipeline_run(c_enh_pipeline_t* inst, char* error);
C_ENH_EXPORT int64_t c_enh_pipeline_set_vec_vec_float(c_enh_pipeline_t* inst, const char* name,
                                                      const c_enh_raw_audio_batch_mut_t* audios, char* error);
C_ENH_EXPORT int64_t c_enh_pipeline_get_vec_vec_float(c_enh_pipeline_t* inst, const char* name,
                                                      c_enh_raw_audio_batch_mut_t** audios, char* error);
C_ENH_EXPORT void c_enh_pipeline_free_raw_audio_batch(c_enh_raw_audio_batch_mut_t* audios);
C_ENH_EXPORT void c_enh_pipeline_free_raw_audio_batch_pcm(c_enh_raw_audio_batch_pcm_mut_t** audios);

C_ENH_EXPORT int c_audio_batch_enh_create(c_enh_audio_batch_t** audio_batch, char* error);
C_ENH_EXPORT int c_enh_audio_batch_destroy(c_enh_audio_batch_t* audio_batch, char* error);
C_ENH_EXPORT int c_enh_audio_batch_reset(c_enh_audio_batch_t* audio_batch, char* error);
C_ENH_EXPORT int c_enh_audio_batch_add_wav(c_enh_audio_batch_t* audio_batch, const char* path, char* error);
C_ENH_EXPORT int c_enh_audio_batch_add_raw_batch(c_enh_audio_batch_t* audio_batch,
                                                 const c_enh_raw_audio_batch_t* raw_audio, char* error);
C_ENH_EXPORT int c_enh_audio_batch_fill(c_enh_audio_batch_t* audio_batch, const c_enh_raw_audio_batch_t* raw_audio,
                                        char* error);
C_ENH_EXPORT int c_enh_audio_batch_get_pcm(c_enh_audio_batch_t* audio_batch, c_enh_raw_audio_batch_pcm_mut_t** out,
                                           char* error);
C_ENH_EXPORT int c_enh_audio_batch_debug_dump(c_enh_audio_batch_t* audio_batch, const char* dir, char* error);

#ifdef __cplusplus
}
#endif

#endif
