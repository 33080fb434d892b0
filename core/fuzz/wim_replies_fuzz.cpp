// Reads arbitrary bytes as a server reply: the first byte picks the request whose reply reader
// runs, the rest is the reply body.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/tools/binary_stream.h"
#include "core/wim/auth_parameters.h"
#include "core/wim/fortel/get_history.h"
#include "core/wim/fortel/get_mentions_suggests.h"
#include "core/wim/plexa/plexa_packet.h"
#include "core/wim/packets/client_login.h"
#include "core/wim/packets/fetch.h"
#include "core/wim/packets/phone_login.h"
#include "core/wim/packets/send_message.h"
#include "core/wim/packets/start_session.h"
#include "core/wim/packets/zendi_send_message.h"
#include "core/wim/wim_packet.h"

namespace
{
    using namespace core::wim;

    class plain_request : public wim_packet
    {
    public:
        using wim_packet::wim_packet;
        std::string_view get_method() const override { return "plain"; }
        int32_t get_min_api_version() const override { return 71; }
    };

    class plain_plexa_request : public plexa::plexa_packet
    {
    public:
        using plexa_packet::plexa_packet;
        std::string_view get_method() const override { return "auth/token"; }
        int32_t get_http_method() const override { return plexa::post; }
    };

    std::shared_ptr<wim_packet> make_request(uint8_t kind)
    {
        wim_packet_params params;
        params.aimsid = QStringLiteral("001.1.2:me@uin");
        params.aimid = QStringLiteral("me@uin");
        // The values from 0xe0 pick the phone sign-in steps, the top sixteen the JSON-API send.
        if (kind >= 0xe0 && kind < 0xf0)
        {
            switch (kind % 3)
            {
                case 0: return std::make_shared<normalize_phone>(params, QStringLiteral("+1"), QStringLiteral("5550100"));
                case 1: return std::make_shared<validate_phone>(params, QStringLiteral("15550100"), QStringLiteral("en"));
                default: return std::make_shared<phone_login>(params, core::phone_info{});
            }
        }
        if (kind >= 0xf0)
            return std::make_shared<zendi_send_message>(params, core::archive::history_message(), -1, QStringLiteral("r"),
                                                        QStringLiteral("you@uin"), QStringLiteral("hi"), core::archive::format_data(),
                                                        std::vector<core::archive::quote>{}, std::map<std::string, std::string>{},
                                                        QString(), core::archive::format_data(), QString(), std::nullopt, std::nullopt,
                                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        switch (kind % 10)
        {
            case 0: return std::make_shared<plain_request>(params);
            case 1: return std::make_shared<client_login>(params, QStringLiteral("me"), QStringLiteral("pw"), token_type::longterm);
            case 2: return std::make_shared<client_login>(params, QStringLiteral("me"), QString(), token_type::otp_via_email);
            case 3: return std::make_shared<start_session>(params, QStringLiteral("d"), QStringLiteral("en"), QStringLiteral("t"));
            case 4: return std::make_shared<fetch>(params, fetch_parameters(), 1, false, fetch::wait_function{});
            case 6: return std::make_shared<get_mentions_suggests>(params, QStringLiteral("chat@t"), QString());
            case 7: return std::make_shared<plain_plexa_request>(params);
            case 8:
            case 9:
            {
                get_history_params page;
                page.aimid = "you@uin";
                page.count = kind % 10 == 8 ? -50 : 50;
                return std::make_shared<get_history>(params, page, QStringLiteral("en"));
            }
            default:
                return std::make_shared<send_message>(params, core::archive::history_message(), -1, 2, QStringLiteral("r"),
                                                      QStringLiteral("you@uin"), QStringLiteral("hi"), core::archive::format_data(),
                                                      std::vector<core::archive::quote>{}, std::map<std::string, std::string>{},
                                                      QString(), core::archive::format_data(), QString(), std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt);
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
    if (auto poll = std::dynamic_pointer_cast<fetch>(request))
    {
        while (poll->pop_event())
        {
        }
    }
    return 0;
}
