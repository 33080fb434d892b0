#pragma once

#include <cstdint>
#include <functional>

namespace calls::sdk {

// One completion of a gRPC completion queue: the tag the operation was started with and
// whether the queue reported it as unsuccessful.
struct GrpcEvent {
    uint64_t evTag = 0;
    bool isFailure = false;
};

using GrpcEventPublisher = std::function<void(GrpcEvent)>;

// Waits on one completion queue and publishes its completions.
class IGrpcListener {
public:
    virtual ~IGrpcListener() = default;
    virtual void setGrpcEventPublisherAndStart(GrpcEventPublisher publisher) = 0;
    virtual void stop() = 0;
};

} // namespace calls::sdk
