// The data channel through a real server: needs merged and written one per write in priority
// order, answers handed to the host, and one duty channel at a time.
#include <gtest/gtest.h>

#include "callservice_sdk/sdk/server.h"
#include "harness.h"

namespace calls::sdk::test {
namespace {

using Channel = grpc::ClientReaderWriter<wire::DataChannelEvent, wire::DataChannelRequest>;

class DataChannelTest : public ::testing::Test {
protected:
    DataChannelTest()
    {
        Config config;
        config.host = "127.0.0.1";
        config.insecure = true;
        server = std::make_unique<Server>(config);
        server->subscribe([this](const CallTokenDataEvent& e) { record("token " + e.userId + " " + e.reqId.value_or("-")); });
        server->subscribe([this](const UsersInfoDataEvent& e) {
            std::string text = "users";
            for (const auto& user : e.users)
                text += " " + user.userId + "/" + std::to_string(user.firstNames.size());
            record(text);
        });
        server->subscribe([this](const ContactListPageDataEvent& e) {
            record("page " + e.sessionId + " " + std::to_string(e.pageToken) + " " + std::to_string(e.users.size()));
        });
        server->start();
        stub = stubFor(server->getPort());
    }
    ~DataChannelTest() override
    {
        server->stop();
        server.reset();
    }

    void record(std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_host.push_back(std::move(text));
    }
    bool hostSaw(const std::string& text)
    {
        return waitFor([&] {
            std::lock_guard lock(m_mutex);
            return std::find(m_host.begin(), m_host.end(), text) != m_host.end();
        });
    }

    struct Open {
        std::unique_ptr<grpc::ClientContext> context = std::make_unique<grpc::ClientContext>();
        std::unique_ptr<Channel> stream;
    };
    Open open()
    {
        Open channel;
        channel.context->set_deadline(std::chrono::system_clock::now() + 20s);
        channel.stream = stub->SetupDataChannel(channel.context.get());
        return channel;
    }
    wire::DataChannelRequest read(Channel& channel)
    {
        wire::DataChannelRequest request;
        EXPECT_TRUE(channel.Read(&request));
        return request;
    }

    LogCapture logs;
    std::unique_ptr<Server> server;
    std::unique_ptr<wire::CallAgent::Stub> stub;
    std::mutex m_mutex;
    std::vector<std::string> m_host;
};

TEST_F(DataChannelTest, PendingNeedsAreWrittenInPriorityOrderOnceAChannelOpens)
{
    server->setStoreSession("r-store", "42", SessionInfo{"key", 9});
    server->setNetworkQualityInfo("r-q1", "c1", NetworkQualityReport{0, std::nullopt});
    server->setNetworkQualityInfo("r-q2", "c1", NetworkQualityReport{1, 1});
    server->setNeedPartiesAvatars("r-av", 64, {"a"});
    server->signalOpenChatOutOfCall("r-chat", "t1");
    server->setStartRecording("r-rec", "c1", std::string("meeting"));
    server->setRecordStateChanged("r-rs1", "c1", true, std::string("42"));
    server->setRecordStateChanged("r-rs2", "c1", false, std::nullopt);
    server->setNeedAddPartiesToCall("r-add", "c1", {"x", "y"}, "https://l");
    server->setNeedCreateCallLink("r-link", "c1");
    server->setNeedContactList("r-cl", "42", "s1", 50, std::nullopt);
    server->setNeedPartiesInfo("r-p1", {"a", "b"});
    server->setNeedPartiesInfo("r-p2", {"b", "c"});
    server->setNeedCallToken("r-token", "42", true);
    ASSERT_TRUE(waitFor([&] { return logs.count("no data channel is available at the moment") == 14; }));
    EXPECT_TRUE(logs.contains("overwrites the pending network quality value 0 by the new value 1"));

    Open channel = open();
    wire::DataChannelRequest r = read(*channel.stream);
    ASSERT_TRUE(r.has_needcalltoken());
    EXPECT_EQ(r.needcalltoken().userid().id(), "42");
    EXPECT_TRUE(r.needcalltoken().mayusecachedsession());
    EXPECT_EQ(r.hdr().reqid(), "r-token");
    EXPECT_NE(r.hdr().timestamp(), 0);
    EXPECT_FALSE(r.hdr().has_callid());

    r = read(*channel.stream);
    ASSERT_TRUE(r.has_needusersinfo());
    ASSERT_EQ(r.needusersinfo().userids_size(), 3);
    EXPECT_EQ(r.hdr().reqid(), "");
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_needcontactlist());
    EXPECT_EQ(r.needcontactlist().sessionid(), "s1");
    EXPECT_EQ(r.needcontactlist().pagesize(), 50u);
    EXPECT_FALSE(r.needcontactlist().has_searchfilter());
    EXPECT_TRUE(read(*channel.stream).has_createcalllink());
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_addpartiestocall());
    EXPECT_EQ(r.addpartiestocall().userids_size(), 2);
    EXPECT_EQ(r.addpartiestocall().link(), "https://l");
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_recordstatechanged());
    EXPECT_EQ(r.hdr().reqid(), "r-rs1");
    EXPECT_EQ(r.recordstatechanged().ownerid().id(), "42");
    r = read(*channel.stream);
    EXPECT_EQ(r.hdr().reqid(), "r-rs2");
    EXPECT_FALSE(r.recordstatechanged().has_ownerid());
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_startrecording());
    EXPECT_EQ(r.hdr().reqid(), "r-rec");
    EXPECT_EQ(r.startrecording().recordingname(), "meeting");
    EXPECT_FALSE(r.startrecording().has_transcription());
    EXPECT_EQ(read(*channel.stream).openchatoutofcall().targetid(), "t1");
    r = read(*channel.stream);
    EXPECT_EQ(r.needusersavatars().size(), 64u);
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_networkqualityreport());
    EXPECT_EQ(r.networkqualityreport().quality(), wire::GOOD);
    EXPECT_EQ(r.networkqualityreport().linkstatus(), wire::UP);
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_storesession());
    EXPECT_EQ(r.storesession().sessioninfo().key(), "key");
    EXPECT_EQ(r.storesession().sessioninfo().uid(), 9);

    // Needs already written and not answered are not asked again.
    server->setNeedCallToken("again", "42", true);
    server->setNeedPartiesInfo("again", {"b"});
    server->setNeedCreateCallLink("r-next", "c2");
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_createcalllink());
    EXPECT_EQ(r.createcalllink().callid(), "c2");
    EXPECT_TRUE(logs.contains("call token request is already scheduled for that user ID, waiting for a data from the client"));

    // The answers reach the host; the answered token may be asked for again.
    wire::DataChannelEvent answer;
    answer.mutable_hdr()->set_reqid("a1");
    wire::CallToken* token = answer.mutable_calltoken();
    token->mutable_userid()->set_id("42");
    token->set_tokenhost("calls.example");
    token->set_tokenvalue("very-secret-token");
    ASSERT_TRUE(channel.stream->Write(answer));
    ASSERT_TRUE(hostSaw("token 42 a1"));
    EXPECT_FALSE(logs.contains("very-secret-token"));

    wire::DataChannelEvent users;
    wire::UserInfo* good = users.mutable_usersinfo()->add_data();
    good->mutable_userid()->set_id("b");
    good->add_firstnames()->set_name("Bea");
    good->add_firstnames(); // empty name: left out
    users.mutable_usersinfo()->add_data()->add_firstnames()->set_name("no user id");
    ASSERT_TRUE(channel.stream->Write(users));
    ASSERT_TRUE(hostSaw("users b/1"));
    EXPECT_TRUE(logs.contains("check(): no user ID provided in the user info"));

    server->setNeedCallToken("r-token2", "42", false);
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_needcalltoken());
    EXPECT_FALSE(r.needcalltoken().mayusecachedsession());
    EXPECT_EQ(r.hdr().reqid(), "r-token2");
}

TEST_F(DataChannelTest, ContactListPagesFollowTheCurrentSession)
{
    Open channel = open();
    server->setNeedContactList("r1", "42", "s1", 20, std::string("ann"));
    wire::DataChannelRequest r = read(*channel.stream);
    ASSERT_TRUE(r.has_needcontactlist());
    EXPECT_EQ(r.needcontactlist().searchfilter(), "ann");

    server->setNeedContactListPage("r2", "s1", 0, Direction::Forward); // no page yet
    ASSERT_TRUE(waitFor([&] { return logs.contains("unexpected session token, ignore"); }));

    wire::DataChannelEvent other;
    other.mutable_contactlistpage()->set_sessionid("s0");
    ASSERT_TRUE(channel.stream->Write(other));
    wire::DataChannelEvent page;
    page.mutable_hdr()->set_reqid("p");
    page.mutable_contactlistpage()->set_sessionid("s1");
    page.mutable_contactlistpage()->set_pagetoken(5);
    ASSERT_TRUE(channel.stream->Write(page));
    ASSERT_TRUE(hostSaw("page s1 5 0"));
    EXPECT_TRUE(logs.contains("unexpected session ID s0, ignore"));

    server->setNeedContactListPage("r3", "s1", 5, Direction(7));
    r = read(*channel.stream);
    ASSERT_TRUE(r.has_needcontactlistpage());
    EXPECT_EQ(r.needcontactlistpage().pagetoken(), 5u);
    EXPECT_EQ(r.needcontactlistpage().direction(), wire::FORWARD);
}

TEST_F(DataChannelTest, ANewChannelReplacesTheOldOneAndNeedsSurviveAClosedChannel)
{
    Open first = open();
    server->setNeedCreateCallLink("r1", "c1");
    ASSERT_TRUE(read(*first.stream).has_createcalllink());

    Open second = open();
    wire::DataChannelRequest ignored;
    EXPECT_FALSE(first.stream->Read(&ignored));
    EXPECT_EQ(first.stream->Finish().error_code(), grpc::StatusCode::ABORTED);
    server->setNeedCreateCallLink("r2", "c2");
    EXPECT_EQ(read(*second.stream).createcalllink().callid(), "c2");

    // The client closes its side: the channel ends, and needs wait for a new one. A call's end
    // drops the needs raised before it, except an out-of-call chat.
    second.stream->WritesDone();
    EXPECT_FALSE(second.stream->Read(&ignored));
    EXPECT_EQ(second.stream->Finish().error_code(), grpc::StatusCode::ABORTED);
    ASSERT_TRUE(waitFor([&] { return logs.count("is no more an active data channel") == 1; }));
    const size_t postponed = logs.count("no data channel is available at the moment");
    server->setNeedPartiesAvatars("r3", 32, {"v"});
    server->setNeedCreateCallLink("r4", "c4");
    server->setCallFailed(std::string("n1"), 500);
    server->signalOpenChatOutOfCall("r5", "t");
    server->setNeedPartiesInfo("r6", {"u"});
    ASSERT_TRUE(waitFor([&] { return logs.count("no data channel is available at the moment") == postponed + 4; }));
    Open third = open();
    wire::DataChannelRequest r = read(*third.stream);
    ASSERT_TRUE(r.has_needusersinfo());
    EXPECT_EQ(r.hdr().reqid(), "r6");
    r = read(*third.stream);
    EXPECT_EQ(r.openchatoutofcall().targetid(), "t");
    server->setNeedCreateCallLink("r7", "c7");
    EXPECT_EQ(read(*third.stream).createcalllink().callid(), "c7");
}

} // namespace
} // namespace calls::sdk::test
