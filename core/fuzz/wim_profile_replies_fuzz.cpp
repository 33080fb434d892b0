// Reads arbitrary bytes as the reply of a privacy, last-seen, nickname or common-chat request:
// the first byte picks the request, the rest is the reply body.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/tools/binary_stream.h"
#include "core/wim/packets/check_nick.h"
#include "core/wim/packets/get_common_chats.h"
#include "core/wim/packets/get_user_last_seen.h"
#include "core/wim/packets/privacy_settings_packets.h"

namespace
{
    using namespace core::wim;

    std::shared_ptr<wim_packet> make_request(uint8_t kind)
    {
        wim_packet_params params;
        params.aimsid = QStringLiteral("001.1.2:me@uin");
        params.aimid = QStringLiteral("me@uin");
        switch (kind % 5)
        {
            case 0: return std::make_shared<get_privacy_settings>(params);
            case 1: return std::make_shared<get_user_last_seen>(params, std::vector<std::string>{ "a@uin", "b@uin" });
            case 2: return std::make_shared<get_common_chats>(params, QStringLiteral("you@uin"));
            case 3: return std::make_shared<check_nick>(params, QStringLiteral("nick"), true);
            default: return std::make_shared<check_group_nick>(params, QStringLiteral("stamp"));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto request = make_request(data[0]);
    core::tools::binary_stream reply;
    reply.write_bytes(data + 1, static_cast<int64_t>(size - 1));
    request->parse_reply(reply);
    return 0;
}
