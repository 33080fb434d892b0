// Acceptance rules of the unary requests and their conversion into request events.
#include <gtest/gtest.h>

#include <functional>

#include "callservice_sdk/server/request_rules.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

template <typename Request>
struct Case {
    const char* name;
    std::function<void(Request&)> change;
    bool valid;
};

// Each case changes a valid base request; the rule must give the expected verdict.
template <typename Request>
void checkCases(Request base, bool (*rule)(const Request&), const std::vector<Case<Request>>& cases)
{
    ASSERT_TRUE(rule(base)) << "base request must be valid";
    for (const auto& c : cases) {
        Request request = base;
        c.change(request);
        EXPECT_EQ(rule(request), c.valid) << c.name;
    }
}

template <typename Request>
std::vector<Case<Request>> headerCases()
{
    return {
        {"no header", [](Request& r) { r.clear_hdr(); }, false},
        {"zero timestamp", [](Request& r) { r.mutable_hdr()->set_timestamp(0); }, false},
        {"seconds timestamp", [](Request& r) { r.mutable_hdr()->set_timestamp(1); }, true},
        {"100ns timestamp", [](Request& r) { r.mutable_hdr()->set_timestamp(170000000000000000); }, true},
        {"empty reqId", [](Request& r) { r.mutable_hdr()->set_reqid(""); }, false},
        {"empty callId present", [](Request& r) { r.mutable_hdr()->set_callid(""); }, false},
    };
}

template <typename Request>
std::vector<Case<Request>> operator+(std::vector<Case<Request>> a, const std::vector<Case<Request>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RequestRules, LoginLogoutAndDiagnostics)
{
    wire::LoginRequest login;
    *login.mutable_hdr() = header("1");
    login.mutable_userid()->set_id("42");
    checkCases<wire::LoginRequest>(login, validLogin,
        headerCases<wire::LoginRequest>() +
            std::vector<Case<wire::LoginRequest>>{
                {"callId present", [](auto& r) { r.mutable_hdr()->set_callid("c"); }, true},
                {"no user", [](auto& r) { r.clear_userid(); }, false},
                {"empty user", [](auto& r) { r.mutable_userid()->set_id(""); }, false},
                {"token", [](auto& r) { r.mutable_token()->set_value("t"); }, true},
                {"empty token", [](auto& r) { r.mutable_token()->set_type(wire::CALL_TOKEN); }, false},
            });

    wire::LogoutRequest logout;
    *logout.mutable_hdr() = header("1");
    logout.mutable_userid()->set_id("42");
    checkCases<wire::LogoutRequest>(logout, validLogout,
        headerCases<wire::LogoutRequest>() +
            std::vector<Case<wire::LogoutRequest>>{{"no user", [](auto& r) { r.clear_userid(); }, false}});

    wire::SendDiagnosticsReportRequest report;
    *report.mutable_hdr() = header("1");
    checkCases<wire::SendDiagnosticsReportRequest>(report, validSendDiagnosticsReport,
        headerCases<wire::SendDiagnosticsReportRequest>() +
            std::vector<Case<wire::SendDiagnosticsReportRequest>>{
                {"any report type", [](auto& r) { r.set_reporttype(wire::DiagnosticsReportType(7)); }, true}});
    report.set_reporttype(wire::DiagnosticsReportType(7));
    EXPECT_EQ(toSendDiagnosticsReportEvent(report).reportType, DiagnosticsReportType::Unknown);

    login.mutable_token()->set_value("secret");
    login.mutable_token()->set_type(wire::TokenType(5));
    auto event = toLoginEvent(login);
    ASSERT_TRUE(event.token.has_value());
    EXPECT_EQ(event.token->type, TokenType::AccessToken);
    login.mutable_token()->set_type(wire::CALL_TOKEN);
    EXPECT_EQ(toLoginEvent(login).token->type, TokenType::CallToken);
}

TEST(RequestRules, NewCallKinds)
{
    wire::NewCallRequest base;
    *base.mutable_hdr() = header("1");
    base.mutable_userid()->set_id("42");
    checkCases<wire::NewCallRequest>(base, validNewCall,
        headerCases<wire::NewCallRequest>() +
            std::vector<Case<wire::NewCallRequest>>{
                {"no user", [](auto& r) { r.clear_userid(); }, false},
                {"peer", [](auto& r) { r.mutable_peerid()->set_id("7"); }, true},
                {"empty peer", [](auto& r) { r.mutable_peerid(); }, false},
                {"peer and chat call", [](auto& r) { r.mutable_peerid()->set_id("7"); r.set_ischatcall(true); }, false},
                {"peer, chat call false", [](auto& r) { r.mutable_peerid()->set_id("7"); r.set_ischatcall(false); }, true},
                {"peer and link", [](auto& r) { r.mutable_peerid()->set_id("7"); r.set_link("l"); }, false},
                {"empty link", [](auto& r) { r.set_link(""); }, false},
                {"link and payload", [](auto& r) { r.set_link("l"); r.set_createcallpayload("p"); r.set_ischatcall(true); }, false},
                {"payload without chat call", [](auto& r) { r.set_createcallpayload("p"); }, false},
                {"payload, chat call false", [](auto& r) { r.set_createcallpayload("p"); r.set_ischatcall(false); }, false},
                {"payload with chat call", [](auto& r) { r.set_createcallpayload("p"); r.set_ischatcall(true); }, true},
                {"failure and link", [](auto& r) { r.mutable_fastcallerrorinfo(); r.set_link("l"); }, false},
                {"setup without params", [](auto& r) { r.mutable_fastcallsetupinfo()->set_conversationid("c"); }, false},
                {"link with setup", [](auto& r) {
                     r.set_link("l");
                     r.mutable_fastcallsetupinfo()->set_internalcallerparams("x");
                 }, true},
            });

    wire::NewCallRequest request = base;
    request.mutable_peerid()->set_id("7");
    request.set_micro_on(true);
    request.set_preferredcamera("cam");
    request.mutable_fastcallsetupinfo()->set_conversationid("c");
    request.mutable_fastcallsetupinfo()->set_internalcallerparams("x");
    request.mutable_hdr()->set_callid("ignored");
    const NewCallRequestEvent event = toNewCallEvent(request);
    EXPECT_EQ(event.reqId, "1");
    EXPECT_EQ(event.userId, "42");
    EXPECT_EQ(event.peerId, "7");
    EXPECT_TRUE(event.micro_on);
    EXPECT_FALSE(event.isChatCall);
    EXPECT_EQ(event.preferredCamera, "cam");
    EXPECT_FALSE(event.preferredMicrophone.has_value());
    EXPECT_FALSE(event.link.has_value());
    ASSERT_TRUE(event.fastCallSetupInfo.has_value());
    EXPECT_FALSE(event.fastCallSetupInfo->joinLink.has_value());
}

TEST(RequestRules, CallKeyRequests)
{
    wire::EndCallRequest end;
    *end.mutable_hdr() = header("1", "c1");
    checkCases<wire::EndCallRequest>(end, validEndCall,
        headerCases<wire::EndCallRequest>() +
            std::vector<Case<wire::EndCallRequest>>{
                {"both keys", [](auto& r) { r.set_origreqid("n"); }, false},
                {"neither key", [](auto& r) { r.mutable_hdr()->clear_callid(); }, false},
                {"request key", [](auto& r) { r.mutable_hdr()->clear_callid(); r.set_origreqid("n"); }, true},
                {"empty request key", [](auto& r) { r.mutable_hdr()->clear_callid(); r.set_origreqid(""); }, false},
            });
    EXPECT_EQ(toEndCallEvent(end).callKey, (CallKey{"c1", true}));

    wire::ChangeCallWindowRequest window;
    *window.mutable_hdr() = header("1");
    window.set_origreqid("n1");
    window.set_action(wire::WindowAction(9));
    ASSERT_TRUE(validChangeCallWindow(window));
    auto event = toChangeCallWindowEvent(window);
    EXPECT_EQ(event.callKey, (CallKey{"n1", false}));
    EXPECT_EQ(event.action, WindowAction::Hide);
    EXPECT_FALSE(event.casual);
    window.set_action(wire::FULLSCREENIZE);
    EXPECT_EQ(toChangeCallWindowEvent(window).action, WindowAction::Fullscreenize);
}

TEST(RequestRules, CallBoundRequests)
{
    wire::ChangeCallHoldStateRequest hold;
    *hold.mutable_hdr() = header("1", "c1");
    checkCases<wire::ChangeCallHoldStateRequest>(hold, validHoldCall,
        headerCases<wire::ChangeCallHoldStateRequest>() +
            std::vector<Case<wire::ChangeCallHoldStateRequest>>{
                {"no call", [](auto& r) { r.mutable_hdr()->clear_callid(); }, false}});

    wire::IncomingCallActionRequest incoming;
    *incoming.mutable_hdr() = header("1", "Call-1");
    checkCases<wire::IncomingCallActionRequest>(incoming, validProcessIncomingCall,
        std::vector<Case<wire::IncomingCallActionRequest>>{
            {"no call", [](auto& r) { r.mutable_hdr()->clear_callid(); }, false},
            {"same conversation", [](auto& r) {
                 r.mutable_fastcallsetupinfo()->set_conversationid("Call-1");
                 r.mutable_fastcallsetupinfo()->set_internalcallerparams("x");
             }, true},
            {"conversation differs by case", [](auto& r) {
                 r.mutable_fastcallsetupinfo()->set_conversationid("call-1");
                 r.mutable_fastcallsetupinfo()->set_internalcallerparams("x");
             }, false},
            {"no caller params", [](auto& r) { r.mutable_fastcallsetupinfo()->set_conversationid("Call-1"); }, false},
            {"any action", [](auto& r) { r.set_action(wire::IncomingCallAction(7)); }, true},
        });
    incoming.set_action(wire::IncomingCallAction(7));
    auto event = toProcessIncomingCallEvent(incoming);
    EXPECT_EQ(event.action, IncomingCallAction::Reject);
    EXPECT_FALSE(event.micro_on);
    incoming.set_action(wire::INDICATE_BUSY);
    incoming.set_camera_on(true);
    event = toProcessIncomingCallEvent(incoming);
    EXPECT_EQ(event.action, IncomingCallAction::IndicateBusy);
    EXPECT_TRUE(event.camera_on);

    wire::ChangeMediaSettingsRequest media;
    *media.mutable_hdr() = header("1");
    media.set_targetspeaker("spk");
    checkCases<wire::ChangeMediaSettingsRequest>(media, validChangeMediaSettings,
        std::vector<Case<wire::ChangeMediaSettingsRequest>>{
            {"volume without call", [](auto& r) { r.set_volumemute(true); }, false},
            {"volume with call", [](auto& r) { r.set_volumelevel(3); r.mutable_hdr()->set_callid("c"); }, true},
            {"empty target", [](auto& r) { r.set_targetcamera(""); }, false},
            {"only the flag", [](auto& r) { r.clear_targetspeaker(); r.set_selectdevicebyuid(true); }, false},
        });
    EXPECT_FALSE(toChangeMediaSettingsEvent(media).callId.has_value());

    wire::CallMetadataEvent metadata;
    *metadata.mutable_hdr() = header("1", "c1");
    metadata.set_unreadmsgcount(0);
    checkCases<wire::CallMetadataEvent>(metadata, validPushCallMetadata,
        std::vector<Case<wire::CallMetadataEvent>>{
            {"only header", [](auto& r) { r.clear_unreadmsgcount(); }, false},
            {"empty target", [](auto& r) { r.clear_unreadmsgcount(); r.mutable_targetid(); }, true},
        });
    metadata.mutable_targetid();
    EXPECT_EQ(toPushCallMetadataEvent(metadata).targetId, std::optional<std::string>(""));

    wire::ChangeVisiblePageRequest page;
    *page.mutable_hdr() = header("1", "c1");
    EXPECT_FALSE(validChangeVisiblePage(page));
    page.set_tilegridpageidx(0);
    EXPECT_TRUE(validChangeVisiblePage(page));

    wire::ChangeHandStateRequest hand;
    *hand.mutable_hdr() = header("1", "c1");
    hand.set_handstate(wire::HAND_UP);
    EXPECT_TRUE(validChangeHandState(hand));
    EXPECT_EQ(toChangeHandStateEvent(hand).handState, 1);
    hand.set_handstate(wire::HandState(2));
    EXPECT_FALSE(validChangeHandState(hand));

    wire::ConfigEvent config;
    *config.mutable_hdr() = header("1");
    config.set_data("{}");
    EXPECT_TRUE(validPushConfig(config));
    config.set_data("");
    EXPECT_FALSE(validPushConfig(config));
}

} // namespace
} // namespace calls::sdk::test
