/* The configuration-language library's C interface: the subset that the enhancement library
 * and its callers use (parse, look up, iterate, convert, change and emit trees). */
#ifndef TESSARY_COMPAT_UCL_H
#define TESSARY_COMPAT_UCL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UCL_EXPORT __attribute__((visibility("default")))

typedef enum ucl_type {
    UCL_OBJECT = 0,
    UCL_ARRAY,
    UCL_INT,
    UCL_FLOAT,
    UCL_STRING,
    UCL_BOOLEAN,
    UCL_TIME,
    UCL_USERDATA,
    UCL_NULL
} ucl_type_t;

typedef enum ucl_emitter {
    UCL_EMIT_JSON = 0,
    UCL_EMIT_JSON_COMPACT,
    UCL_EMIT_CONFIG,
    UCL_EMIT_YAML,
    UCL_EMIT_MSGPACK,
    UCL_EMIT_MAX
} ucl_emitter_t;

enum ucl_duplicate_strategy {
    UCL_DUPLICATE_APPEND = 0,
    UCL_DUPLICATE_MERGE,
    UCL_DUPLICATE_REWRITE,
    UCL_DUPLICATE_ERROR
};

enum ucl_parse_type {
    UCL_PARSE_UCL = 0,
    UCL_PARSE_MSGPACK,
    UCL_PARSE_CSEXP,
    UCL_PARSE_AUTO
};

typedef struct ucl_object_s ucl_object_t;
struct ucl_parser;
typedef void* ucl_object_iter_t;

struct ucl_emitter_functions {
    int (*ucl_emitter_append_character)(unsigned char c, size_t nchars, void* ud);
    int (*ucl_emitter_append_len)(unsigned const char* str, size_t len, void* ud);
    int (*ucl_emitter_append_int)(int64_t elt, void* ud);
    int (*ucl_emitter_append_double)(double elt, void* ud);
    void (*ucl_emitter_free_func)(void* ud);
    void* ud;
};

/* Parser */
UCL_EXPORT struct ucl_parser* ucl_parser_new(int flags);
UCL_EXPORT unsigned ucl_parser_get_default_priority(struct ucl_parser* parser);
UCL_EXPORT bool ucl_parser_add_chunk_full(struct ucl_parser* parser, const unsigned char* data, size_t len,
                                          unsigned priority, enum ucl_duplicate_strategy strat,
                                          enum ucl_parse_type parse_type);
UCL_EXPORT bool ucl_parser_add_chunk(struct ucl_parser* parser, const unsigned char* data, size_t len);
UCL_EXPORT bool ucl_parser_add_string(struct ucl_parser* parser, const char* data, size_t len);
UCL_EXPORT bool ucl_parser_add_file(struct ucl_parser* parser, const char* filename);
UCL_EXPORT ucl_object_t* ucl_parser_get_object(struct ucl_parser* parser);
UCL_EXPORT const char* ucl_parser_get_error(struct ucl_parser* parser);
UCL_EXPORT void ucl_parser_free(struct ucl_parser* parser);

/* Objects */
UCL_EXPORT ucl_object_t* ucl_object_new(void);
UCL_EXPORT ucl_object_t* ucl_object_typed_new(ucl_type_t type);
UCL_EXPORT ucl_object_t* ucl_object_ref(const ucl_object_t* obj);
UCL_EXPORT void ucl_object_unref(ucl_object_t* obj);
UCL_EXPORT ucl_type_t ucl_object_type(const ucl_object_t* obj);
UCL_EXPORT const char* ucl_object_key(const ucl_object_t* obj);
UCL_EXPORT const ucl_object_t* ucl_object_lookup(const ucl_object_t* obj, const char* key);
UCL_EXPORT const ucl_object_t* ucl_object_lookup_len(const ucl_object_t* obj, const char* key, size_t klen);

UCL_EXPORT bool ucl_object_todouble_safe(const ucl_object_t* obj, double* target);
UCL_EXPORT bool ucl_object_toint_safe(const ucl_object_t* obj, int64_t* target);
UCL_EXPORT bool ucl_object_toboolean_safe(const ucl_object_t* obj, bool* target);
UCL_EXPORT bool ucl_object_tostring_safe(const ucl_object_t* obj, const char** target);
UCL_EXPORT bool ucl_object_tolstring_safe(const ucl_object_t* obj, const char** target, size_t* len);

UCL_EXPORT ucl_object_t* ucl_object_frombool(bool value);
UCL_EXPORT ucl_object_t* ucl_object_fromdouble(double value);
UCL_EXPORT ucl_object_t* ucl_object_fromint(int64_t value);
UCL_EXPORT ucl_object_t* ucl_object_fromstring(const char* str);
UCL_EXPORT ucl_object_t* ucl_object_fromlstring(const char* str, size_t len);

/* Both take over the caller's reference on elt only when they return true. A key length of 0
 * means the key is NUL-terminated. */
UCL_EXPORT bool ucl_object_insert_key(ucl_object_t* top, ucl_object_t* elt, const char* key, size_t keylen,
                                      bool copy_key);
UCL_EXPORT bool ucl_object_replace_key(ucl_object_t* top, ucl_object_t* elt, const char* key, size_t keylen,
                                       bool copy_key);
UCL_EXPORT bool ucl_array_append(ucl_object_t* top, ucl_object_t* elt);

/* Iteration: array elements, object member values, or a scalar; with expand_values the later
 * values of a repeated key follow. */
UCL_EXPORT ucl_object_iter_t ucl_object_iterate_new(const ucl_object_t* obj);
UCL_EXPORT const ucl_object_t* ucl_object_iterate_safe(ucl_object_iter_t it, bool expand_values);
UCL_EXPORT void ucl_object_iterate_free(ucl_object_iter_t it);

/* Emitting */
UCL_EXPORT bool ucl_object_emit_full(const ucl_object_t* obj, enum ucl_emitter emit_type,
                                     struct ucl_emitter_functions* emitter, const ucl_object_t* comments);
/* A NUL-terminated text allocated with malloc (free it with free), or NULL. */
UCL_EXPORT unsigned char* ucl_object_emit(const ucl_object_t* obj, enum ucl_emitter emit_type);

#ifdef __cplusplus
}
#endif

#endif
