// The protocol file: services, method order and paths, and field presence on the wire.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include "ulo-call-service.grpc.pb.h"

namespace v1 = com::ulo::calls::sdk::v1;

TEST(Protocol, CallAgentMethodsInDeclarationOrder)
{
    const auto* service = v1::Header::descriptor()->file()->FindServiceByName("CallAgent");
    ASSERT_EQ(service->full_name(), "com.ulo.calls.sdk.v1.CallAgent");
    const std::vector<std::string> expected = {
        "GetStatus", "SubscribeToStatusNotifications", "Login", "Logout", "NewCall",
        "ChangeCallWindow", "ChangeMyMedia", "ChangeMediaSettings", "ChangeVisiblePage",
        "ChangeHandState", "HoldCall", "ResumeCall", "EndCall", "PushConfig", "PushCallMetadata",
        "ProcessIncomingCall", "SubscribeToCallNotifications", "SubscribeToPartyNotifications",
        "SetupDataChannel", "SendDiagnosticsReport"};
    ASSERT_EQ(service->method_count(), int(expected.size()));
    for (int i = 0; i < service->method_count(); ++i)
        EXPECT_EQ(service->method(i)->name(), expected[size_t(i)]) << i;

    EXPECT_TRUE(service->FindMethodByName("SubscribeToStatusNotifications")->server_streaming());
    EXPECT_FALSE(service->FindMethodByName("SubscribeToStatusNotifications")->client_streaming());
    EXPECT_TRUE(service->FindMethodByName("SetupDataChannel")->client_streaming());
    EXPECT_TRUE(service->FindMethodByName("SetupDataChannel")->server_streaming());
    // HoldCall and ResumeCall share a request type; only the method tells them apart.
    EXPECT_EQ(service->FindMethodByName("HoldCall")->input_type(),
              service->FindMethodByName("ResumeCall")->input_type());

    const auto* bootstrap = v1::Header::descriptor()->file()->FindServiceByName("BootstrapAgent");
    ASSERT_EQ(bootstrap->method_count(), 1);
    EXPECT_EQ(bootstrap->method(0)->name(), "Discover");

    const auto* file = service->file();
    EXPECT_EQ(file->name(), "ulo-call-service.proto");
    EXPECT_EQ(file->message_type_count(), 69);
    EXPECT_EQ(file->enum_type_count(), 17);
}

TEST(Protocol, OptionalFieldSetToDefaultTravelsPlainFieldDoesNot)
{
    v1::GenericResponse response;
    response.mutable_hdr()->set_callid("");
    response.set_errorcode(0);
    response.set_accepted(false);

    v1::GenericResponse parsed;
    ASSERT_TRUE(parsed.ParseFromString(response.SerializeAsString()));
    EXPECT_TRUE(parsed.hdr().has_callid());
    EXPECT_TRUE(parsed.has_errorcode());
    EXPECT_FALSE(parsed.accepted());

    v1::Header plain;
    plain.set_timestamp(0);
    plain.set_reqid("");
    EXPECT_EQ(plain.ByteSizeLong(), 0u);
}

TEST(Protocol, UnknownFieldsAreSkippedAndInvalidUtf8Refused)
{
    // A newer sender's field 99 (varint 7) in front of a known reqId.
    std::string wire;
    wire += char(0x98); wire += char(0x06); wire += char(0x07);   // field 99, varint
    wire += char(0x12); wire += char(0x01); wire += 'x';          // field 2 "x"
    v1::Header header;
    ASSERT_TRUE(header.ParseFromString(wire));
    EXPECT_EQ(header.reqid(), "x");

    std::string bad;
    bad += char(0x12); bad += char(0x01); bad += char(0xff);
    EXPECT_FALSE(header.ParseFromString(bad));
}
