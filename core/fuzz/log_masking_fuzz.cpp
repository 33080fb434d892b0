// Masks arbitrary texts (the transport logs server answers) with every kind of marker.
#include "core/masking/log_replace_functor.h"
#include "core/tools/binary_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const core::log_replace_functor functor = [] {
        core::log_replace_functor f;
        f.add_marker("aimsid", core::aimsid_range_evaluator{});
        f.add_marker("a");
        f.add_marker("jwt", core::jwt_payload_and_signature_range_evaluator{});
        f.add_marker("sig", core::jwt_signature_range_evaluator{});
        f.add_marker("poll", core::poll_responses_ranges_evaluator{});
        f.add_marker("file", core::speechtotext_fileid_range_evaluator{});
        f.add_marker("qr", core::qrcode_token_range_evaluator{});
        f.add_marker("p", core::ulocalls_internal_params_range_evaluator{});
        f.add_json_array_marker("ids");
        f.add_message_markers();
        return f;
    }();
    core::tools::binary_stream stream;
    stream.write_bytes(data, int64_t(size));
    functor(stream);
    return 0;
}
