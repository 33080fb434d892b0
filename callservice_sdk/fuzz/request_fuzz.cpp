// Outside input of the server: any unary request or data-channel answer, parsed as the wire
// delivers it, then checked and converted as the handlers do.
#include <cstddef>
#include <cstdint>

#include "callservice_sdk/runtime/log_line.h"
#include "callservice_sdk/server/data_events_conversion.h"
#include "callservice_sdk/server/request_rules.h"

namespace {

using namespace calls::sdk;

template <typename Request, typename Event>
void unary(const uint8_t* data, size_t size, bool (*valid)(const Request&), Event (*convert)(const Request&))
{
    Request request;
    if (!request.ParseFromArray(data, int(size)))
        return;
    if (valid(request))
        (void)convert(request);
}

void dataEvent(const uint8_t* data, size_t size)
{
    wire::DataChannelEvent event;
    if (!event.ParseFromArray(data, int(size)))
        return;
    if (event.has_calltoken() && check(event.calltoken()))
        (void)toCallTokenDataEvent(event.hdr().reqid(), event.calltoken());
    for (const auto& info : event.usersinfo().data())
        if (check(info))
            (void)toUserInfo(info);
    for (const auto& avatar : event.usersavatars().data())
        if (check(avatar))
            (void)toUserAvatar(avatar);
    for (const auto& info : event.contactlistpage().data())
        if (check(info))
            (void)toUserInfo(info);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setLogLevel(LogLevel(-1));
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 16) {
    case 0: unary(body, length, validLogin, toLoginEvent); break;
    case 1: unary(body, length, validLogout, toLogoutEvent); break;
    case 2: unary(body, length, validNewCall, toNewCallEvent); break;
    case 3: unary(body, length, validChangeCallWindow, toChangeCallWindowEvent); break;
    case 4: unary(body, length, validChangeMyMedia, toChangeMyMediaEvent); break;
    case 5: unary(body, length, validChangeMediaSettings, toChangeMediaSettingsEvent); break;
    case 6: unary(body, length, validEndCall, toEndCallEvent); break;
    case 7: unary(body, length, validHoldCall, toHoldCallEvent); break;
    case 8: unary(body, length, validResumeCall, toResumeCallEvent); break;
    case 9: unary(body, length, validProcessIncomingCall, toProcessIncomingCallEvent); break;
    case 10: unary(body, length, validPushConfig, toPushConfigEvent); break;
    case 11: unary(body, length, validPushCallMetadata, toPushCallMetadataEvent); break;
    case 12: unary(body, length, validChangeVisiblePage, toChangeVisiblePageEvent); break;
    case 13: unary(body, length, validChangeHandState, toChangeHandStateEvent); break;
    case 14: unary(body, length, validSendDiagnosticsReport, toSendDiagnosticsReportEvent); break;
    default: dataEvent(body, length); break;
    }
    return 0;
}
