#pragma once

#include <cstdint>

namespace calls::sdk {

// One completion of a gRPC completion queue: the tag the operation was started with and
// whether the queue reported it as unsuccessful.
struct GrpcEvent {
    uint64_t evTag = 0;
    bool isFailure = false;
};

} // namespace calls::sdk
