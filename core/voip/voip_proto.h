#pragma once

#include <cstdint>
#include <string>

namespace voip_manager
{
    // One signalling message of the voice/video bridge, relayed by the session engine.
    struct VoipProtoMsg
    {
        int32_t msg_type = 0;
        std::string payload; // name=value pairs made by the library
        std::string request_id;
    };
}
