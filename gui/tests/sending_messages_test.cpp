#include "gui/controls/toast.h"
#include "gui/tests/dispatcher_fixture.h"

#include "gui/cache/federation_info.h"
#include "gui/utils/inter_connector.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace
{
    class SendingMessagesTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            core_->posts.clear();
        }

        core::coll_helper lastPost(const std::string& name) const
        {
            const auto posts = core_->postsNamed(name);
            return core::coll_helper(posts.isEmpty() ? nullptr : posts.back().collection, false);
        }

        static QStringList mentionIds(const core::coll_helper& c)
        {
            QStringList ids;
            if (auto array = c.get_value_as_array("mentions"))
                for (int32_t i = 0; i < array->size(); ++i)
                    ids << core::coll_helper(array->get_at(i)->get_as_collection(), false).get_value_as_qstring("aimid");
            return ids;
        }
    };

    Data::Quote quoteMentioning(const QString& id)
    {
        Data::Quote quote;
        quote.text = QStringLiteral("quoted");
        quote.msgId = 7;
        quote.mentions.insert(id, QStringLiteral("Name"));
        return quote;
    }
}

TEST_F(SendingMessagesTest, SendMessageToContactWritesTheTargetKeys)
{
    // Nothing to send: no contact, or no text and no quotes.
    dispatcher_->sendMessageToContact(QString(), QStringLiteral("text"), {}, {});
    dispatcher_->sendMessageToContact(QStringLiteral("c@x"), QString(), {}, {});
    EXPECT_TRUE(core_->postsNamed("send_message").isEmpty());

    dispatcher_->sendMessageToContact(QStringLiteral("c@x"), QStringLiteral("hello"), {}, {{QStringLiteral("m@x"), QStringLiteral("M")}}, 0);
    auto sent = lastPost("send_message");
    EXPECT_EQ(sent.get_value_as_qstring("message"), QStringLiteral("hello"));
    EXPECT_EQ(sent.get_value_as_qstring("contact"), QStringLiteral("c@x"));
    EXPECT_NE(sent.get_value_as_array("message_format"), nullptr);
    EXPECT_FALSE(sent.is_value_exist("is_scheduled"));
    EXPECT_FALSE(sent.is_value_exist("msg_time"));
    EXPECT_FALSE(sent.is_value_exist("quotes"));
    EXPECT_EQ(mentionIds(sent), QStringList{QStringLiteral("m@x")});

    // Only quotes, scheduled: an empty text goes out; a contact mentioned twice is listed once.
    dispatcher_->sendMessageToContact(QStringLiteral("c@x"), QString(), {quoteMentioning(QStringLiteral("q@x")), quoteMentioning(QStringLiteral("q@x"))},
                                      {{QStringLiteral("m@x"), QStringLiteral("M")}}, 1700000000);
    sent = lastPost("send_message");
    EXPECT_EQ(core_->postsNamed("send_message").size(), 2);
    EXPECT_TRUE(sent.is_value_exist("message"));
    EXPECT_EQ(sent.get_value_as_qstring("message"), QString());
    EXPECT_TRUE(sent.get_value_as_bool("is_scheduled"));
    EXPECT_EQ(sent.get_value_as_int64("msg_time"), 1700000000);
    ASSERT_NE(sent.get_value_as_array("quotes"), nullptr);
    EXPECT_EQ(sent.get_value_as_array("quotes")->size(), 2);
    EXPECT_EQ(mentionIds(sent), (QStringList{QStringLiteral("m@x"), QStringLiteral("q@x")}));
}

TEST_F(SendingMessagesTest, MessageRecordsAndDeletionRequests)
{
    Data::MessageBuddy message;
    message.aimId = QStringLiteral("c@x");
    message.id = 42;
    message.time = 100;
    message.text = QStringLiteral("edited");
    message.internalId = QStringLiteral("guid-1");
    message.setUpdatePatchVersion(QStringLiteral("3"), 1);
    dispatcher_->updateMessage(message);
    auto update = lastPost("update_message");
    EXPECT_EQ(update.get_value_as_int64("id"), 42);
    EXPECT_EQ(update.get_value_as_int64("msg_time"), 100);
    EXPECT_EQ(update.get_value_as_qstring("update_patch_version"), QStringLiteral("3"));
    EXPECT_EQ(update.get_value_as_int("offline_version"), 1);
    EXPECT_FALSE(update.get_value_as_bool("is_scheduled"));

    Data::MessageBuddy fresh;
    fresh.aimId = QStringLiteral("c@x");
    dispatcher_->sendMessage(fresh, Ui::SendMessageParams{int64_t(5), QStringLiteral("input")});
    auto sent = lastPost("send_message");
    EXPECT_FALSE(sent.is_value_exist("id"));
    EXPECT_FALSE(sent.is_value_exist("msg_time"));
    EXPECT_FALSE(sent.is_value_exist("draft_delete_time"));
    EXPECT_EQ(sent.get_value_as_qstring("entry_point"), QStringLiteral("input"));

    dispatcher_->deleteMessages(QStringLiteral("c@x"), {{1, QStringLiteral("a-1"), true}, {2, {}, false}});
    auto removal = lastPost("archive/messages/delete");
    ASSERT_NE(removal.get_value_as_array("messages"), nullptr);
    ASSERT_EQ(removal.get_value_as_array("messages")->size(), 2);
    core::coll_helper first(removal.get_value_as_array("messages")->get_at(0)->get_as_collection(), false);
    EXPECT_EQ(first.get_value_as_int64("id"), 1);
    EXPECT_TRUE(first.get_value_as_bool("for_all"));

    dispatcher_->cancelScheduledMessages(QStringLiteral("c@x"), true, {{1, {}}});
    EXPECT_FALSE(lastPost("scheduled_messages/cancel").is_value_exist("messages"));
    dispatcher_->cancelScheduledMessages(QStringLiteral("c@x"), false, {{1, {}}});
    EXPECT_TRUE(lastPost("scheduled_messages/cancel").is_value_exist("messages"));
    dispatcher_->flushScheduledMessages(QStringLiteral("c@x"), {{3, {}}, {4, {}}});
    EXPECT_EQ(lastPost("scheduled_messages/flush").get_value_as_array("msg_ids")->size(), 2);
    dispatcher_->deleteMessagesFrom(QStringLiteral("c@x"), 9);
    EXPECT_EQ(lastPost("archive/messages/delete_from").get_value_as_int64("from_id"), 9);
    dispatcher_->getBotCallbackAnswer(QStringLiteral("c@x"), QStringLiteral("cb"), 11);
    EXPECT_EQ(lastPost("get_bot_callback_answer").get_value_as_qstring("callback_data"), QStringLiteral("cb"));
}

TEST_F(SendingMessagesTest, RefusalsAreShownAsToasts)
{
    QWidget window;
    window.resize(800, 600);
    Utils::InterConnector::instance().setMainWindow(&window);
    const auto toasts = [&window]()
    {
        QStringList texts;
        for (auto label : window.findChildren<Ui::Toast*>(QStringLiteral("toast")))
            texts << label->getText() + QStringLiteral(" | ") + label->accessibleName();
        qDeleteAll(window.findChildren<Ui::Toast*>(QStringLiteral("toast")));
        return texts;
    };

    struct Case
    {
        const char* name;
        std::function<void(core::coll_helper&)> fill;
        QStringList expected;
    };
    const Case cases[] = {
        {"delete_messages/error", [](core::coll_helper& h) { h.set_value_as_int("error", 10400); }, {QStringLiteral("Deletion time expired | AS General toast deleteTimeLimitExpired")}},
        {"delete_messages/error", [](core::coll_helper& h) { h.set_value_as_int("error", 10401); }, {}},
        {"edit_messages/error", [](core::coll_helper& h) { h.set_value_as_int("error", 10401); }, {QStringLiteral("Editing time expired | AS General toast editTimeLimitExpired")}},
        {"edit_messages/error", {}, {}},
        {"pin_message/error", {}, {}},
        {"pin_message/error", [](core::coll_helper& h) { h.set_value_as_int("error", 10024); }, {QStringLiteral("Only 1 pinned message is available for your tariff | AS General toast")}},
        {"pin_message/error", [](core::coll_helper& h) { h.set_value_as_int("error", 10025); }, {QStringLiteral("The limit of pinned messages has been exceeded | AS General toast")}},
        {"pin_message/error", [](core::coll_helper& h) { h.set_value_as_int("error", 10025); h.set_value_as_int("limit", 3); }, {QStringLiteral("You can pin no more than 3 messages | AS General toast")}},
        {"pin_message/error", [](core::coll_helper& h) { h.set_value_as_int("error", 1); h.set_value_as_bool("unpin", true); }, {QStringLiteral("Unable to unpin message | AS General toast")}},
        {"pin_message/error", [](core::coll_helper& h) { h.set_value_as_int("error", 1); }, {QStringLiteral("Unable to pin message | AS General toast")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        send(c.name, 0, c.fill);
        deliver();
        EXPECT_EQ(toasts(), c.expected);
    }
    Utils::InterConnector::instance().setMainWindow(nullptr);
    send("pin_message/error", 0, [](core::coll_helper& h) { h.set_value_as_int("error", 1); });
    deliver(); // no window: nothing, no crash
}

TEST_F(SendingMessagesTest, DraftsScheduledMessagesAndBotAnswers)
{
    QStringList seen;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::draft, [&](const QString& contact, const Data::Draft& d)
    {
        seen << QStringLiteral("draft %1 %2 %3").arg(contact, d.message.text.string()).arg(d.localTimestamp);
    });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::scheduledMessagesCount, [&](const QString& c, int n) { seen << QStringLiteral("count %1 %2").arg(c).arg(n); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::scheduledMessagesBuddies, [&](const QString& c, const Data::MessageBuddies&, bool) { seen << QStringLiteral("buddies ") + c; });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::botCallbackAnswer, [&](int64_t seq, const QString& req, const QString& text, const QString& url, bool alert)
    {
        seen << QStringLiteral("bot %1 %2 [%3] [%4] %5").arg(seq).arg(req, text, url).arg(alert);
    });
    auto federation = dispatcher_->getFederationInfo();

    send("draft", 0, [](core::coll_helper& h)
    {
        h.set_value_as_string("contact", "c@x");
        h.set_value_as_int64("local_timestamp", 12);
        core::ibase_ptr<core::icollection> message(h->create_collection());
        core::coll_helper(message.get(), false).set_value_as_string("text", "later");
        h.set_value_as_collection("message", message.get());
        h.set_value_as_bool("isFederation", true);
    });
    send("draft", 0, [](core::coll_helper& h) { h.set_value_as_string("contact", "d@x"); });
    send("scheduled_messages/data", 0, [](core::coll_helper& h)
    {
        h.set_value_as_string("contact", "c@x");
        h.set_value_as_int("queued_messages_count", 2);
        h.set_value_as_bool("only_count", true);
    });
    send("scheduled_messages/data", 0, [](core::coll_helper& h)
    {
        h.set_value_as_string("contact", "c@x");
        h.set_value_as_bool("got_failed_messages", true);
    });
    send("scheduled_messages/sent_successfully", 0, [](core::coll_helper& h) { h.set_value_as_string("contact", "c@x"); });
    send("get_bot_callback_answer/result", 5, [](core::coll_helper& h)
    {
        h.set_value_as_string("req_id", "r1");
        core::ibase_ptr<core::icollection> payload(h->create_collection());
        core::coll_helper p(payload.get(), false);
        p.set_value_as_string("text", "ok");
        p.set_value_as_string("url", "https://bot");
        p.set_value_as_bool("show_alert", true);
        h.set_value_as_collection("payload", payload.get());
    });
    send("async_responce", 6, [](core::coll_helper& h) { h.set_value_as_string("req_id", "r2"); });
    send("async_response", 7, [](core::coll_helper& h) { h.set_value_as_string("req_id", "r3"); });
    deliver();

    EXPECT_EQ(seen, (QStringList{QStringLiteral("draft c@x later 12"), QStringLiteral("draft d@x  0"), QStringLiteral("count c@x 2"),
                                 QStringLiteral("count c@x 0"), QStringLiteral("bot 5 r1 [ok] [https://bot] 1"), QStringLiteral("bot 6 r2 [] [] 0")}));
    EXPECT_TRUE(federation->contains(QStringLiteral("c@x")));
    EXPECT_FALSE(federation->contains(QStringLiteral("d@x")));
}

TEST_F(SendingMessagesTest, SmartRepliesSendStickerLinksOrTexts)
{
    Data::SmartreplySuggest sticker;
    sticker.type = 1;
    sticker.msgId = 77;
    sticker.contact = QStringLiteral("c@x");
    sticker.data = Utils::FileSharingId{QStringLiteral("F1"), QStringLiteral("S9")};
    dispatcher_->sendSmartreply(QStringLiteral("c@x"), sticker, {quoteMentioning(QStringLiteral("q@x"))});
    auto sent = lastPost("send_message");
    EXPECT_TRUE(sent.get_value_as_bool("fs_sticker"));
    EXPECT_EQ(sent.get_value_as_qstring("message"), QStringLiteral("https://files.tessary.example/get/F1?source=S9"));
    EXPECT_EQ(mentionIds(sent), QStringList{QStringLiteral("q@x")});
    core::coll_helper reply(sent.get_value_as_collection("smartreply"), false);
    EXPECT_EQ(reply.get_value_as_int64("msgId"), 77);
    EXPECT_EQ(reply.get_value_as_int("type"), 1);
    EXPECT_EQ(reply.get_value_as_qstring("data"), QStringLiteral("F1"));

    Data::SmartreplySuggest text;
    text.type = 3;
    text.data = QStringLiteral("Thanks!");
    dispatcher_->sendSmartreply(QStringLiteral("c@x"), text, {});
    sent = lastPost("send_message");
    EXPECT_FALSE(sent.is_value_exist("fs_sticker"));
    EXPECT_EQ(sent.get_value_as_qstring("message"), QStringLiteral("Thanks!"));

    // A text suggestion carrying a file writes no message; no contact posts nothing.
    text.data = Utils::FileSharingId{QStringLiteral("F2"), std::nullopt};
    dispatcher_->sendSmartreply(QStringLiteral("c@x"), text, {});
    EXPECT_FALSE(lastPost("send_message").is_value_exist("message"));
    dispatcher_->sendSmartreply(QString(), text, {});
    EXPECT_EQ(core_->postsNamed("send_message").size(), 3);
    EXPECT_EQ(Utils::fileSharingUrl({QStringLiteral("F2"), std::nullopt}), QStringLiteral("https://files.tessary.example/get/F2"));
}

TEST_F(SendingMessagesTest, PollsTravelOnlyWithTextOrQuotes)
{
    Ui::MessageParts parts;
    parts.poll.emplace();
    for (const auto& text : {QStringLiteral("Yes"), QStringLiteral("No")})
        parts.poll->answers.push_back(std::make_shared<Data::PollData::Answer>(Data::PollData::Answer{text, {}, 0}));
    dispatcher_->sendMessageToContact(QStringLiteral("c@x"), parts, 0);
    EXPECT_TRUE(core_->postsNamed("send_message").isEmpty()) << "a poll alone is not sent";

    parts.text = QStringLiteral("Lunch?");
    dispatcher_->sendMessageToContact(QStringLiteral("c@x"), parts, 0);
    core::coll_helper poll(lastPost("send_message").get_value_as_collection("poll"), false);
    ASSERT_NE(poll.get(), nullptr);
    ASSERT_EQ(poll.get_value_as_array("answers")->size(), 2);
    EXPECT_EQ(core::coll_helper(poll.get_value_as_array("answers")->get_at(1)->get_as_collection(), false).get_value_as_qstring("answer"), QStringLiteral("No"));
}
