#pragma once

// The result of every upload step and of every download of the core's content transfer. The
// session engine compares results against these numbers, so each keeps its value.

#include <cstdint>

enum class loader_errors : int32_t
{
    success = 0,
    // the file no longer exists on the server
    file_deleted = 101,
    upload_session_error = 103,
    // the upload-session reply's status code is 413
    file_too_big = 104,
    empty_file = 105,
    file_read_error = 106,
    range_upload_error = 107,
    // the request did not reach the server
    network_error = 113,
    output_file_error = 114,
    move_file_error = 115,
    // the upload-session request was answered with HTTP status 413
    payload_too_large = 117,
    meta_parse_error = 118,
    unexpected_http_status = 119,
    // cancelled by the user, or no requester is left
    download_cancelled = 122,
    no_preview = 123,
    status_not_accepted = 125,
    // to be repeated: the server asked to wait, or the transfer stopped without the user
    repeat_later = 126,
    file_not_found = 128,
    token_refresh_needed = 129,
    // an upload was aborted
    cancelled = 190,
    size_mismatch = 201,
};
