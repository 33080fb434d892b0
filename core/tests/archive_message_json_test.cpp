// Messages from the server's JSON, with the remote configuration's lists of unsupported content.

#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "core/archive/history_message.h"

using namespace core::archive;
using namespace core::testing::archive;

namespace
{
    // The feature lists are read once per process, so the configuration goes in before any test.
    class remote_features : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            set_remote_config(R"({"messages_features":"[\"futureThing\",7]","message_part_features":"[\"hologram\",\"aura\"]"})");
        }
    };
    const auto* const environment = ::testing::AddGlobalTestEnvironment(new remote_features);

    history_message from(const char* text, const std::string& contact = "contact")
    {
        rapidjson::Document doc;
        doc.Parse(text);
        EXPECT_FALSE(doc.HasParseError()) << text;
        history_message m;
        EXPECT_EQ(m.unserialize(doc, contact), 0);
        return m;
    }
}

TEST(ArchiveMessageJson, TopLevelMembers)
{
    const auto m = from(R"({"msgId":12,"time":1700000000,"reqId":"r","outgoing":"yes","hideEdit":1,"fromScheduled":true,
        "updatePatchVersion":"7","scheduledMsgId":44,"mentions":["A","B","A",3],"thread":{"threadId":"th"},
        "reactions":{"exist":1,"data":{"chatId":"c","msgId":1}},"inlineKeyboardMarkup":[[{"text":"go","url":5}]]})");
    EXPECT_EQ(m.msgid, 12);
    EXPECT_EQ(m.time, 1700000000);
    EXPECT_EQ(m.internal_id, "r");
    EXPECT_FALSE(m.is_outgoing()) << "only true sets the flag";
    EXPECT_FALSE(m.hide_edit);
    EXPECT_TRUE(m.is_sent_from_scheduled);
    ASSERT_TRUE(m.scheduled_meta_);
    EXPECT_EQ(m.scheduled_meta_->id, 44);
    EXPECT_EQ(m.scheduled_meta_->time, 0);
    EXPECT_EQ(m.mentions, (std::map<std::string, std::string>{ { "A", "A" }, { "B", "B" } }));
    EXPECT_EQ(m.thread_id, "th");
    ASSERT_TRUE(m.reactions && m.reactions->data);
    EXPECT_TRUE(m.reactions->exist);
    EXPECT_EQ(m.reactions->data->msg_id, 12) << "the reactions take the message's id";
    EXPECT_EQ(m.buttons, (buttons_rows{ { { "go", "", "", "" } } }));
    EXPECT_EQ(m.buttons_json, R"([[{"text":"go","url":5}]])");
}

TEST(ArchiveMessageJson, PartsAndSnippets)
{
    const auto cleared = from(R"({"text":"top","parts":[]})");
    EXPECT_TRUE(cleared.text.isEmpty());

    const auto m = from(R"({"parts":[
        {"mediaType":"text","text":"first","format":{"bold":[{"offset":0,"length":1}]}},
        {"mediaType":"text","text":"second","captionedContent":{"url":"https://u","caption":"cap"}},
        {"mediaType":"quote","text":"q","msgId":"77","stickerId":"ext:26:sticker:1234","chat":{"sn":"g@chat.sendrik"}},
        {"mediaType":"forward","sn":"s","contact":{"phone":"+1"},"text":"dropped for a contact"},
        {"mediaType":"sticker","stickerId":"ext:1:sticker:2"},
        "not an object",
        {"mediaType":7}
      ],
      "snippets":[{"https://a":{"title":"A","width":" 640px","height":"-1"}},{"https://a":{"title":"again"}}, 5]})");
    EXPECT_EQ(m.text, "second");
    ASSERT_TRUE(m.format);
    EXPECT_EQ(m.format->size(), 1);
    EXPECT_EQ(m.url, "https://u");
    EXPECT_EQ(m.description, "cap");
    ASSERT_EQ(m.quotes.size(), 2u);
    EXPECT_EQ(m.quotes[0].msg_id, 77);
    EXPECT_EQ(m.quotes[0].set_id, 26);
    EXPECT_EQ(m.quotes[0].sticker_id, 1234);
    EXPECT_EQ(m.quotes[0].chat_id, "g@chat.sendrik");
    EXPECT_FALSE(m.quotes[0].is_forward);
    EXPECT_TRUE(m.quotes[1].is_forward);
    EXPECT_TRUE(m.quotes[1].text.empty());
    EXPECT_EQ(*m.sticker, "ext:1:sticker:2");
    ASSERT_EQ(m.snippets.size(), 1u);
    EXPECT_EQ(m.snippets[0].title, "A");
    EXPECT_EQ(m.snippets[0].preview_width, 640u);
    EXPECT_FALSE(m.unsupported);
}

TEST(ArchiveMessageJson, UnsupportedContentKeepsTheWholeJson)
{
    const char* text = R"({"msgId": 5, "text": "t", "futureThing": {}})";
    const auto m = from(text, "chat@chat.sendrik");
    EXPECT_TRUE(m.unsupported);
    EXPECT_EQ(m.unsupported_json, R"({"msgId":5,"text":"t","futureThing":{}})");
    EXPECT_EQ(m.unsupported_sender, "chat@chat.sendrik");
    EXPECT_EQ(m.text, "t") << "the other members are still read";

    const auto part = from(R"({"parts":[{"mediaType":"hologram"}]})");
    EXPECT_TRUE(part.unsupported);
    const auto member = from(R"({"parts":[{"mediaType":"text","text":"x","aura":1}]})");
    EXPECT_TRUE(member.unsupported);

    const auto bad_quote = from(R"({"parts":[{"mediaType":"quote","text":"q","futureThing":1}]})");
    EXPECT_TRUE(bad_quote.quotes.empty());
    EXPECT_TRUE(bad_quote.unsupported);

    // Kept through the stored form, the message is read again from its JSON with its contact.
    core::tools::binary_stream out;
    m.serialize(out);
    history_message back;
    EXPECT_EQ(back.unserialize(out), 0);
    EXPECT_TRUE(back.unsupported);
    EXPECT_EQ(back.msgid, 5);
    EXPECT_EQ(back.unsupported_sender, "chat@chat.sendrik");
}

TEST(ArchiveMessageJson, CallRecords)
{
    struct call_case
    {
        const char* voip;
        int32_t type; // 0: no call record
        int32_t duration;
    };
    const call_case cases[] = {
        { R"({"type":"terminate","duration":0})", 5, 0 },
        { R"({"type":"terminate","duration":90})", 3, 90 },
        { R"({"type":"terminate","subtype":"missed"})", 2, -1 },
        { R"({"type":"accept"})", 4, -1 },
        { R"({"type":"accept","subtype":"x"})", 0, 0 },
        { R"({"type":"terminate","duration":82801})", 5, -1 },
        { R"({"type":"terminate","duration":-5})", 5, -1 },
        { R"({"type":"terminate","subtype":5})", 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto json = std::string(R"({"voip":)") + c.voip + "}";
        const auto m = from(json.c_str(), "peer");
        if (c.type == 0)
        {
            EXPECT_FALSE(m.voip) << c.voip;
            continue;
        }
        ASSERT_TRUE(m.voip) << c.voip;
        EXPECT_EQ(m.voip->type, c.type) << c.voip;
        EXPECT_EQ(m.voip->duration_sec, c.duration) << c.voip;
        EXPECT_EQ(m.voip->sender_aimid, "peer");
    }
}

TEST(ArchiveMessageJson, SendersLocationsAndChatEvents)
{
    const auto chat = from(R"({"chat":{"sender":"12@uin.zibbo","name":"N"}})");
    EXPECT_EQ(chat.chat->sender, "12");
    const auto empty_chat = from(R"({"chat":{}})");
    ASSERT_TRUE(empty_chat.chat);
    EXPECT_TRUE(empty_chat.chat->sender.isEmpty());

    const auto geo = from(R"({"parts":[{"mediaType":"text","geo":{"name":"n","lat":55,"long":37.5}}]})");
    EXPECT_EQ(geo.geo->lat, 0.0) << "an integer latitude is not taken";
    EXPECT_EQ(geo.geo->long_, 37.5);

    const auto contact = from(R"({"parts":[{"mediaType":"text","text":"card","contact":{"phone":"+1"}}]})");
    EXPECT_TRUE(contact.text.isEmpty());

    const auto generic = from(R"({"class":"event","text":"joined"})");
    ASSERT_TRUE(generic.chat_event);
    EXPECT_EQ(generic.chat_event->get_type(), chat_event_type::generic);
    EXPECT_EQ(generic.chat_event->generic_text(), "joined");

    const auto task = from(R"({"text":"fallback","event":{"type":"taskTitleChanged","data":{"user":"u"}},"captchaChallenge":{}})");
    ASSERT_TRUE(task.chat_event);
    EXPECT_EQ(task.chat_event->get_type(), chat_event_type::generic) << "a task event without changes becomes generic";
    EXPECT_EQ(task.chat_event->generic_text(), "fallback");
    EXPECT_TRUE(task.chat_event->is_captcha_present());

    const auto added = from(R"({"addedToBuddyList":true})", "friend");
    EXPECT_EQ(added.chat_event->sender(), "friend");
}
