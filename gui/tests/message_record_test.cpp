// The GUI's message record: its content parts and queries, the reader of the core's message
// collections, the writer of send requests, and the records that travel beside messages.
#include "gui/tests/coll_builder.h"
#include "gui/tests/log_capture.h"

#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/message_reader.h"
#include "gui/data/my_info.h"
#include "gui/history_control/chat_event_info.h"
#include "gui/history_control/file_sharing_info.h"
#include "gui/history_control/history/message_key.h"
#include "gui/history_control/sticker_info.h"
#include "gui/history_control/voip_event_info.h"

#include <gtest/gtest.h>

using core::data::format_type;

namespace
{
    HistoryControl::FileSharingInfoSptr file(int contentType, const QString& uploadingId = {})
    {
        Coll c;
        c.i("content_type", contentType).s("uri", QStringLiteral("https://f/1"));
        if (!uploadingId.isEmpty())
            c.s("uploading_id", uploadingId);
        return std::make_shared<HistoryControl::FileSharingInfo>(c, QString());
    }

    Data::MessageBuddySptr read(const Coll& c, int64_t lastRead = -1, const QString& source = {})
    {
        return Data::unserializeMessage(c, QStringLiteral("chat@x"), QStringLiteral("me@x"), -1, lastRead, source);
    }

    core::coll_helper written(const Data::MessageBuddy& m, Coll& target)
    {
        m.serialize(target.get());
        return target.helper();
    }

    Coll formatRange(uint32_t type, int32_t offset, int32_t length, const char* data = nullptr)
    {
        Coll f;
        f.u("type", type).i("offset", offset).i("length", length);
        if (data)
            f.s("data", QString::fromUtf8(data));
        return f;
    }
}

TEST(MessageRecord, NewRecordAndPendingIds)
{
    const Data::MessageBuddy m;
    EXPECT_EQ(m.id, -1);
    EXPECT_EQ(m.prev, -1);
    EXPECT_EQ(m.pendingId, -1);
    EXPECT_EQ(m.type, Data::MessageType::base);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_FALSE(m.outgoing || m.edited || m.pending || m.deleted || m.isScheduled);

    EXPECT_EQ(Data::MessageBuddy::pendingIdFromInternalId(QStringLiteral("guid-17")), 17);
    EXPECT_EQ(Data::MessageBuddy::pendingIdFromInternalId(QStringLiteral("42")), 42);
    EXPECT_EQ(Data::MessageBuddy::pendingIdFromInternalId(QStringLiteral("guid-x1")), 0);
}

TEST(MessageRecord, OneContentPartOnly)
{
    LogCapture log;
    Data::MessageBuddy m;
    m.setFileSharing(file(2));
    m.setSticker(HistoryControl::StickerInfo::Make(1, 2));
    EXPECT_TRUE(m.getFileSharing());
    EXPECT_FALSE(m.getSticker());
    EXPECT_TRUE(log.contains(QStringLiteral("inconsistent state, msg already contains: chat event no, voip event no, file sharing yes, file sharing group no")));

    log.clear();
    m.setFilesSharingGroup({});
    EXPECT_TRUE(log.messages().isEmpty()) << "an empty group is ignored silently";
    m.setFilesSharingGroup({file(2)});
    EXPECT_TRUE(m.filesSharingGroup.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("inconsistent state, msg already contains: sticker: no, chat event no, voip event no, file sharing yes")));
}

TEST(MessageRecord, SenderGroupsAndDirections)
{
    Data::MessageBuddy a, b;
    a.isChat = true;
    a.aimId = QStringLiteral("chat@x");
    a.chatSender = QStringLiteral("12345@uin.zibbo");
    EXPECT_EQ(a.getSenderAimId(), QStringLiteral("12345"));
    a.isChat = false;
    EXPECT_EQ(a.getSenderAimId(), QStringLiteral("chat@x"));

    b.chatSender = a.chatSender;
    a.time = 1000;
    b.time = 1599;
    EXPECT_FALSE(a.breaksSenderGroup(b));
    b.time = 1600;
    EXPECT_TRUE(a.breaksSenderGroup(b));
    EXPECT_TRUE(a.isTimeGap(b));

    Data::MessageBuddy event;
    event.type = Data::MessageType::chat_event;
    EXPECT_TRUE(a.breaksAvatarGroup(event, true)) << "a message next to a chat event";
    EXPECT_FALSE(event.breaksAvatarGroup(a, true)) << "the chat event itself does not break";
    b.time = a.time;
    EXPECT_FALSE(a.breaksAvatarGroup(b, false));
    b.outgoing = true;
    EXPECT_TRUE(a.breaksAvatarGroup(b, false));

    Logic::getContactListModel()->addContact(QStringLiteral("channel@x"), false, true);
    Data::MessageBuddy post;
    post.aimId = QStringLiteral("channel@x");
    post.outgoing = true;
    EXPECT_FALSE(post.isOutgoingPosition());
    post.isScheduled = true;
    EXPECT_TRUE(post.isOutgoingPosition());

    const auto key = post.toKey();
    EXPECT_EQ(key.getControlType(), 1);
    EXPECT_TRUE(key.isScheduled());
}

TEST(MessageRecord, UpdatesModificationsAndGroupFiles)
{
    Data::MessageBuddy stored, newer;
    stored.updatePatchVersion = QStringLiteral("9");
    newer.updatePatchVersion = QStringLiteral("10");
    EXPECT_TRUE(stored.needsUpdate(newer)) << "the longer version is newer";
    EXPECT_FALSE(newer.needsUpdate(stored));
    newer.updatePatchVersion = stored.updatePatchVersion;
    stored.poll.emplace();
    newer.poll.emplace();
    newer.poll->id = QStringLiteral("p1");
    EXPECT_TRUE(stored.needsUpdate(newer)) << "the newer copy fills in the poll id";

    Data::MessageBuddy group;
    group.type = Data::MessageType::file_sharing_group;
    group.setFilesSharingGroup({file(2, QStringLiteral("u1")), file(2, QStringLiteral("u2"))});
    EXPECT_TRUE(group.setGroupFileUploadError(QStringLiteral("u2"), 190));
    EXPECT_FALSE(group.setGroupFileUploadError(QStringLiteral("u3"), 5));
    EXPECT_FALSE(group.hasFailedGroupFiles()) << "error 190 is not a failure";
    EXPECT_FALSE(group.allGroupFilesFailed());
    group.setGroupFileUploadError(QStringLiteral("u1"), 3);
    EXPECT_TRUE(group.allGroupFilesFailed());
    EXPECT_TRUE(group.hasUploadingGroupFile());

    Data::MessageBuddy edited;
    edited.setText(Data::FString(QStringLiteral("new text")));
    group.applyModification(edited);
    EXPECT_TRUE(group.filesSharingGroup.isEmpty());
    EXPECT_EQ(group.type, Data::MessageType::base);
    EXPECT_EQ(group.text.string(), QStringLiteral("new text"));
}

TEST(MessageReader, KeysReadMarksAndScheduledData)
{
    Coll c;
    c.i64("id", 5).b("outgoing", true);
    EXPECT_TRUE(read(c, 4)->notReadByPeer);
    EXPECT_FALSE(read(c, 5)->notReadByPeer);

    Coll pending;
    pending.i64("id", -1).s("internal_id", QStringLiteral("abc-3"));
    auto p = read(pending, -1, QStringLiteral("pending_messages"));
    EXPECT_TRUE(p->pending);
    EXPECT_EQ(p->pendingId, 3);
    EXPECT_FALSE(p->notReadByPeer);

    Coll scheduled;
    scheduled.i64("id", 7).i("time", 10).c("scheduled_meta", Coll().i64("id", 555).i64("time", 1000).b("is_failed", true));
    auto s = read(scheduled);
    EXPECT_TRUE(s->isScheduled);
    EXPECT_TRUE(s->sendFailed);
    EXPECT_EQ(s->id, 555);
    EXPECT_EQ(s->time, 1000);

    Coll patch;
    patch.s("update_patch_version", QString()).i("offline_version", 0);
    EXPECT_FALSE(read(patch)->edited);
    patch.i("offline_version", 1);
    EXPECT_TRUE(read(patch)->edited);
}

TEST(MessageReader, PartsFormatsAndQuotes)
{
    Logic::getFriendlyContainer()->updateFriendly(QStringLiteral("ann@x"), QStringLiteral("Ann"), {});
    Coll c;
    c.i64("id", 1)
        .s("text", QStringLiteral("a\u202Ebold"))
        .c("chat", Coll().s("sender", QStringLiteral("bob@x")))
        .a("format", {formatRange(1, 1, 4), Coll()})
        .a("mentions", {Coll().s("sn", QStringLiteral("ann@x")), Coll().s("sn", QString())})
        .a("quotes", {Coll().s("text", QStringLiteral("q")).s("sender", QStringLiteral("ann@x")).i64("msg", 9).a("format", {formatRange(2, 0, 1)})})
        .a("snippets", {Coll().s("url", QStringLiteral("https://s")).i("preview_width", 40)})
        .a("buttons", {})
        .c("geo", Coll().s("name", QStringLiteral("here")).d("lat", 1.5).d("long", 2.5))
        .c("shared_contact", Coll().s("name", QStringLiteral("N")).s("sn", QStringLiteral("n@x")))
        .c("poll", Coll().s("id", QStringLiteral("p")).s("type", QStringLiteral("public")))
        .c("task", Coll().s("id", QStringLiteral("t")).c("params", Coll().s("title", QStringLiteral("Do"))))
        .c("reactions", Coll().b("exist", true))
        .s("thread_id", QStringLiteral("th"));
    const auto m = read(c);
    EXPECT_EQ(m->text.string(), QStringLiteral("abold")) << "U+202E removed";
    ASSERT_EQ(m->text.formats().size(), 2);
    EXPECT_EQ(m->text.formats()[1].type, format_type::bold);
    EXPECT_EQ(m->text.formats()[1].range.offset, 1);
    EXPECT_EQ(m->chatFriendly, QStringLiteral("bob@x")) << "a sender without a name shows the id";
    EXPECT_EQ(m->mentions.value(QStringLiteral("ann@x")), QStringLiteral("Ann"));
    EXPECT_EQ(m->mentions.size(), 1);
    ASSERT_EQ(m->quotes.size(), 1);
    EXPECT_EQ(m->quotes[0].senderFriendly, QStringLiteral("Ann"));
    EXPECT_EQ(m->quotes[0].quoterId, QStringLiteral("bob@x"));
    EXPECT_EQ(m->quotes[0].msgId, 9);
    EXPECT_TRUE(m->quotes[0].text.containsFormat(format_type::italic));
    ASSERT_EQ(m->snippets.size(), 1);
    EXPECT_EQ(m->snippets[0].previewSize, QSize(40, -1));
    EXPECT_DOUBLE_EQ(m->geo->lon, 2.5);
    EXPECT_EQ(m->sharedContact->sn, QStringLiteral("n@x"));
    EXPECT_EQ(m->poll->type, Data::PollData::Type::public_poll);
    EXPECT_EQ(m->task->params.title, QStringLiteral("Do"));
    EXPECT_EQ(m->hasReactions, std::optional<bool>(true));
    EXPECT_EQ(m->threadId, QStringLiteral("th"));

    Coll blank;
    blank.s("text", QStringLiteral("   ")).a("format", {formatRange(1, 0, 3)});
    EXPECT_FALSE(read(blank)->text.hasFormats()) << "no formats for a white-space text";

    Coll styles;
    styles.a("buttons", {}).helper();
    core::ibase_ptr<core::iarray> rows(styles.get()->create_array());
    for (const char* style : {"primary", "Primary", "attention"})
    {
        core::ibase_ptr<core::iarray> row(styles.get()->create_array());
        core::ibase_ptr<core::ivalue> button(styles.get()->create_value());
        button->set_as_collection(Coll().s("style", QString::fromUtf8(style)).get());
        row->push_back(button.get());
        core::ibase_ptr<core::ivalue> rowValue(styles.get()->create_value());
        rowValue->set_as_array(row.get());
        rows->push_back(rowValue.get());
    }
    core::coll_helper(styles.get(), false).set_value_as_array("buttons", rows.get());
    const auto buttons = read(styles)->buttons;
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0][0].style, Data::ButtonData::Style::primary);
    EXPECT_EQ(buttons[1][0].style, Data::ButtonData::Style::base);
    EXPECT_EQ(buttons[2][0].style, Data::ButtonData::Style::attention);
}

TEST(MessageReader, ContentPartsAndUnsupportedMessages)
{
    LogCapture log;
    Coll both;
    both.c("file_sharing", Coll().i("content_type", 3)).c("sticker", Coll().i("set_id", 1).i("sticker_id", 2));
    const auto m = read(both);
    EXPECT_EQ(m->type, Data::MessageType::sticker) << "the type of the last part key";
    EXPECT_TRUE(m->getFileSharing());
    EXPECT_TRUE(m->isGif()) << "the kept file still answers the file queries";
    EXPECT_FALSE(m->getSticker());
    EXPECT_TRUE(log.contains(QStringLiteral("inconsistent state, msg already contains: chat event no, voip event no, file sharing yes, file sharing group no")));

    Coll group;
    group.a("file_sharing_group", {Coll().s("uploading_id", QStringLiteral("u")).s("file_id_in_group", QStringLiteral("g1")), Coll()});
    const auto g = read(group);
    EXPECT_EQ(g->type, Data::MessageType::file_sharing_group);
    ASSERT_EQ(g->filesSharingGroup.size(), 2);
    EXPECT_EQ(g->filesSharingGroup[0]->uploadingId(), QStringLiteral("u~g1"));
    EXPECT_TRUE(log.contains(QStringLiteral("file_id_in_group is empty")));

    Coll call;
    call.i("time", 100).c("voip", Coll().s("sid", QStringLiteral("s1")).b("is_incoming", true).i("type", 2));
    const auto v = read(call);
    EXPECT_TRUE(v->isVoipEvent());
    EXPECT_FALSE(v->isOutgoing()) << "an incoming call";
    EXPECT_TRUE(v->getVoipEvent()->isMissed());

    Coll unsupported;
    unsupported.c("chat", Coll().s("sender", QStringLiteral("bob@x"))).b("unsupported", true).s("url", QStringLiteral("u"))
        .c("sticker", Coll()).a("quotes", {Coll()}).a("format", {formatRange(1, 0, 2)});
    const auto u = read(unsupported);
    EXPECT_TRUE(u->unsupported);
    EXPECT_EQ(u->chatSender, QStringLiteral("bob@x"));
    EXPECT_TRUE(u->url.isEmpty());
    EXPECT_FALSE(u->getSticker());
    EXPECT_TRUE(u->quotes.isEmpty());
    EXPECT_FALSE(u->text.hasFormats());
    EXPECT_TRUE(u->text.string().startsWith(QStringLiteral("The message is not supported")));
}

// Whatever the core sends, the reader answers a record with the fallbacks and never fails.
TEST(MessageReader, BadInputFallsBack)
{
    const QString huge(1 << 20, u'x');
    struct Case
    {
        const char* name;
        Coll collection;
        std::function<void(const Data::MessageBuddy&)> check;
    };
    const std::vector<Case> cases = {
        {"empty collection", Coll(), [](const auto& m) { EXPECT_EQ(m.id, 0); EXPECT_TRUE(m.text.isEmpty()); EXPECT_EQ(m.type, Data::MessageType::base); }},
        {"wrong-typed id and text", Coll().s("id", QStringLiteral("5")).i("text", 3).s("time", QStringLiteral("now")),
         [](const auto& m) { EXPECT_EQ(m.id, 0); EXPECT_TRUE(m.text.isEmpty()); EXPECT_EQ(m.time, 0); }},
        {"parts of the wrong kind", Coll().s("chat", QStringLiteral("x")).i("quotes", 1).s("file_sharing", QStringLiteral("f")).b("poll", true).i("buttons", 2),
         [](const auto& m) { EXPECT_FALSE(m.isChat); EXPECT_TRUE(m.quotes.isEmpty()); EXPECT_FALSE(m.getFileSharing()); EXPECT_FALSE(m.poll); }},
        {"unknown sender and mention ids", Coll().c("chat", Coll().s("sender", QStringLiteral("ghost@x"))).a("mentions", {Coll().s("sn", QStringLiteral("nobody@x"))}),
         [](const auto& m) { EXPECT_EQ(m.chatFriendly, QStringLiteral("ghost@x")); EXPECT_EQ(m.mentions.value(QStringLiteral("nobody@x")), QStringLiteral("nobody@x")); }},
        {"empty text with formats", Coll().s("text", QString()).a("format", {formatRange(1, 0, 5)}), [](const auto& m) { EXPECT_FALSE(m.text.hasFormats()); }},
        {"huge text with formats beyond it", Coll().s("text", huge).a("format", {formatRange(1, 1 << 21, 10), formatRange(2, -4, -1)}),
         [&huge](const auto& m) { EXPECT_EQ(m.text.size(), huge.size()); EXPECT_EQ(m.text.formats().size(), 2); }},
        {"formats holding numbers", Coll().s("text", QStringLiteral("ab")).ints("format", {1, 2}), [](const auto& m) { EXPECT_FALSE(m.text.hasFormats()); }},
        {"group file entries that are not collections", Coll().ints("file_sharing_group", {1, 2}), [](const auto& m) { EXPECT_TRUE(m.filesSharingGroup.isEmpty()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto m = read(c.collection);
        ASSERT_TRUE(m);
        c.check(*m);
        // What was read can be written back.
        Coll out;
        m->serialize(out.get());
    }
}

TEST(MessageWriter, KeysOfASendRequest)
{
    Data::MessageBuddy m;
    m.aimId = QStringLiteral("c@x");
    Coll plain;
    const auto w = written(m, plain);
    for (const char* key : {"message", "description", "url", "chat_sender", "contact", "is_scheduled"})
        EXPECT_TRUE(w.is_value_exist(key)) << key;
    for (const char* key : {"id", "msg_time", "quotes", "mentions", "poll", "task", "geo", "shared_contact", "message_format", "internal_id"})
        EXPECT_FALSE(w.is_value_exist(key)) << key;

    m.isScheduled = true;
    m.time = 77;
    m.text = Data::FString(QStringLiteral("see `ls`"));
    m.description = Data::FString(QStringLiteral("cap"), core::data::range_format{format_type::link, {0, 3, 1}, std::string()});
    m.mentions.insert(QStringLiteral("b@x"), QStringLiteral("Bob"));
    m.geo = Data::Geo{QStringLiteral("home"), 1.0, 2.0};
    Data::Quote quote;
    quote.text = Data::FString(QStringLiteral("hi @[b@x]"), core::data::range_format{format_type::mention, {3, 6, 1}, std::string("b@x")});
    quote.mentions.insert(QStringLiteral("b@x"), QStringLiteral("Bob"));
    m.quotes.push_back(quote);
    Coll full;
    const auto f = written(m, full);
    EXPECT_EQ(f.get_value_as_int64("msg_time"), 77);
    EXPECT_FALSE(f.is_value_exist("id"));
    EXPECT_EQ(f.get_value_as_qstring("message"), QStringLiteral("see ls")) << "formatting in the input is on in the product";
    const auto formats = Data::unserializeFormats(f.get_value_as_array("message_format"));
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].type, format_type::inline_code);
    EXPECT_EQ(m.text.string(), QStringLiteral("see `ls`")) << "the record itself is unchanged";
    const core::coll_helper descriptionFormat(f.get_value_as_array("description_format")->get_at(0)->get_as_collection(), false);
    EXPECT_FALSE(descriptionFormat.is_value_exist("data")) << "empty data is not written";
    EXPECT_DOUBLE_EQ(core::coll_helper(f.get_value_as_collection("geo"), false).get_value_as_double("long"), 2.0);
    const core::coll_helper q(f.get_value_as_array("quotes")->get_at(0)->get_as_collection(), false);
    EXPECT_EQ(q.get_value_as_qstring("text"), QStringLiteral("hi Bob")) << "quote mentions become names";
    const core::coll_helper mention(f.get_value_as_array("mentions")->get_at(0)->get_as_collection(), false);
    EXPECT_EQ(mention.get_value_as_qstring("aimid"), QStringLiteral("b@x"));

    // A written message reads back to the same text and formats.
    Coll back;
    back.s("text", f.get_value_as_qstring("message"));
    core::ibase_ptr<core::iarray> array(f.get_value_as_array("message_format"));
    array->add_ref();
    core::coll_helper(back.get(), false).set_value_as_array("format", array.get());
    EXPECT_EQ(read(back)->text.formats(), formats);
}

TEST(MessageCollections, PagesChangesAndDrafts)
{
    auto msg = [](int64_t id, bool outgoing = true) { return Coll().i64("id", id).b("outgoing", outgoing); };
    Coll page;
    page.s("contact", QStringLiteral("c@x"))
        .a("messages", {msg(1), msg(2), msg(3)})
        .a("pending_messages", {Coll().i64("id", -1).s("internal_id", QStringLiteral("a-1")), Coll().i64("id", -1)})
        .a("reactions", {Coll().i64("msg_id", 2).a("reactions", {Coll().s("reaction", QStringLiteral("+")).i64("count", 1)}),
                         Coll().i64("msg_id", 99)})
        .a("thread_updates", {Coll().s("id", QStringLiteral("t")).c("parentTopic", Coll().i("type", 1).i64("msgId", 3)),
                              Coll().s("id", QStringLiteral("u")).c("parentTopic", Coll().i("type", 1).i64("msgId", 42))})
        .i64("last_msg_in_index", 3);
    const auto data = Data::unserializeMessages(page, QStringLiteral("me@x"));
    ASSERT_EQ(data.messages.size(), 5);
    EXPECT_TRUE(data.havePending);
    EXPECT_TRUE(data.messages[3]->pending && data.messages[4]->pending);
    EXPECT_TRUE(data.messages[0]->notReadByPeer) << "without theirs_last_read every outgoing message is unread";
    ASSERT_TRUE(data.messages[1]->reactions);
    EXPECT_FALSE(data.messages[1]->reactions->isEmpty());
    ASSERT_TRUE(data.messages[2]->threadUpdate);
    EXPECT_EQ(data.messages[2]->threadUpdate->id, QStringLiteral("t"));
    EXPECT_FALSE(data.messages[0]->threadUpdate);
    EXPECT_EQ(data.lastMsgInIndex, 3);

    Coll emptyPending;
    emptyPending.a("pending_messages", {});
    EXPECT_TRUE(Data::unserializeMessages(emptyPending, {}).havePending);
    EXPECT_FALSE(Data::unserializeMessages(Coll(), {}).havePending);

    Coll twice;
    twice.a("messages", {msg(2), msg(2)}).a("reactions", {Coll().i64("msg_id", 2)});
    const auto dup = Data::unserializeMessages(twice, {});
    EXPECT_TRUE(dup.messages[0]->reactions && !dup.messages[1]->reactions);

    Coll failedPage;
    failedPage.s("contact", QStringLiteral("c@x")).b("result", false).a("messages", {msg(1)});
    EXPECT_EQ(Data::unserializeMessages(failedPage, {}).contact, QStringLiteral("c@x"));
    EXPECT_TRUE(Data::unserializeMessages(failedPage, {}).messages.isEmpty());
    EXPECT_TRUE(Data::unserializeMessagesChanges(failedPage).contact.isEmpty());

    Coll changes;
    changes.s("contact", QStringLiteral("c@x")).ints("ids", {4, 5}).a("deleted", {msg(4)}).a("modified", {msg(5)}).i64("theirs_last_read", 9);
    const auto ch = Data::unserializeMessagesChanges(changes);
    EXPECT_EQ(ch.ids, (QList<int64_t>{4, 5}));
    ASSERT_EQ(ch.deleted.size(), 1);
    EXPECT_FALSE(ch.deleted[0]->notReadByPeer);
    EXPECT_EQ(Data::unserializePatchedIds(Coll().s("contact", QStringLiteral("c")).s("msg_ids", QStringLiteral("x"))).ids.size(), 0);

    Data::Draft draft;
    Data::unserializeDraft(draft, Coll().i64("local_timestamp", 5).c("message", Coll().s("text", QString())), QStringLiteral("c@x"));
    EXPECT_TRUE(draft.isEmpty());
    EXPECT_EQ(draft.localTimestamp, 5);
}

TEST(MessageParts, PollsAndReactions)
{
    Data::PollData poll;
    Data::PollData::unserialize(poll, Coll().s("type", QStringLiteral("quiz")).a("answers", {
        Coll().s("answer", QStringLiteral("a")).s("answer_id", QStringLiteral("1")).i64("votes", 2),
        Coll().s("answer", QStringLiteral("b")).s("answer_id", QStringLiteral("1")).i64("votes", 3),
        Coll().s("answer", QStringLiteral("c")).i64("votes", 4)}));
    EXPECT_EQ(poll.type, Data::PollData::Type::none);
    EXPECT_EQ(poll.answers.size(), 3);
    EXPECT_EQ(poll.answersById.size(), 1);
    EXPECT_EQ(poll.answersById.value(QStringLiteral("1"))->text, QStringLiteral("b"));
    EXPECT_EQ(poll.votes, 9);

    Data::PollData untyped;
    Data::PollData::unserialize(untyped, Coll().s("id", QStringLiteral("p")));
    EXPECT_EQ(untyped.type, Data::PollData::Type::anonymous);
    EXPECT_EQ(untyped.votes, 0);

    Coll target;
    poll.serialize(target.get());
    const core::coll_helper written(target.helper().get_value_as_collection("poll"), false);
    const core::coll_helper firstAnswer(written.get_value_as_array("answers")->get_at(0)->get_as_collection(), false);
    EXPECT_EQ(firstAnswer.get_value_as_qstring("answer"), QStringLiteral("a"));
    EXPECT_FALSE(firstAnswer.is_value_exist("answer_id"));

    Data::Reactions zero, one, swapped;
    Data::Reactions::unserialize(zero, Coll().a("reactions", {Coll().s("reaction", QStringLiteral("+")).i64("count", 0)}));
    Data::Reactions::unserialize(one, Coll().a("reactions", {Coll().s("reaction", QStringLiteral("+")).i64("count", 1), Coll().s("reaction", QStringLiteral("-"))}));
    Data::Reactions::unserialize(swapped, Coll().a("reactions", {Coll().s("reaction", QStringLiteral("-")), Coll().s("reaction", QStringLiteral("+")).i64("count", 1)}));
    EXPECT_TRUE(zero.isEmpty());
    EXPECT_TRUE(Data::Reactions().isEmpty());
    EXPECT_FALSE(one.isEmpty());
    EXPECT_NE(one, swapped);

    Data::AllowedReactions allowed;
    Data::AllowedReactions::unserialize(allowed, Coll().s("chat_id", QStringLiteral("c")).strings("emojis", {"a", "b"}).i64("version", 3));
    EXPECT_EQ(allowed.emojis, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    Data::ReactionsPage page;
    Data::ReactionsPage::unserialize(page, Coll().b("exhausted", true).a("reactions", {Coll().s("user", QStringLiteral("u")).i64("time", 4)}));
    ASSERT_EQ(page.reactions.size(), 1u);
    EXPECT_EQ(page.reactions[0].time, 4);
}

TEST(MessageParts, ThreadsAndParentTopics)
{
    Data::ThreadUpdate none;
    Data::ThreadUpdate::unserialize(none, Coll().s("id", QStringLiteral("t")));
    EXPECT_FALSE(none.parent);
    EXPECT_EQ(none.lastRead, 0) << "an absent key reads as 0";

    Data::ThreadUpdate task;
    Data::ThreadUpdate::unserialize(task, Coll().c("parentTopic", Coll().i("type", 2).s("taskId", QStringLiteral("k"))));
    ASSERT_TRUE(task.parent);
    EXPECT_EQ(static_cast<Data::TaskParentTopic&>(*task.parent).taskId, QStringLiteral("k"));
    EXPECT_TRUE(Data::parentTopicChat(task.parent).isEmpty());

    Data::ThreadUpdate unknown;
    Data::ThreadUpdate::unserialize(unknown, Coll().c("parentTopic", Coll().i("type", 7)));
    EXPECT_FALSE(unknown.parent);

    Data::MessageParentTopic topic;
    EXPECT_EQ(topic.msgId, -1);
    topic.chat = QStringLiteral("c@x");
    topic.msgId = 12;
    Coll target;
    topic.serialize(target.get());
    auto back = Data::createParentTopic(Data::readParentTopicType(target));
    ASSERT_TRUE(back);
    back->unserialize(target);
    EXPECT_EQ(back->type, Data::ParentTopic::Type::message);
    EXPECT_EQ(Data::parentTopicChat(back), QStringLiteral("c@x"));
    EXPECT_EQ(static_cast<Data::MessageParentTopic&>(*back).msgId, 12);

    Data::MessageParentTopic withoutId;
    withoutId.unserialize(Coll().c("parentTopic", Coll().s("chat", QStringLiteral("c"))));
    EXPECT_EQ(withoutId.msgId, 0);
}

TEST(MessageParts, Tasks)
{
    Data::TaskData task;
    Data::TaskData::unserialize(task, Coll().s("id", QStringLiteral("t")).c("params", Coll().s("title", QStringLiteral("Do")).strings("tags", {"a", "", "b"})));
    EXPECT_FALSE(task.params.endTime.isValid());
    EXPECT_EQ(task.params.receivedEndTime, task.params.endTime);
    EXPECT_EQ(task.params.tagsText(), QStringLiteral("#a #b"));
    EXPECT_TRUE(task.isComplete());
    EXPECT_EQ(Data::TaskData::statusText(7), QStringLiteral("New"));

    Data::TaskData reassigned = task;
    reassigned.params.assignee = QStringLiteral("bob@x");
    const Data::TaskChange change(task, reassigned);
    EXPECT_EQ(change.assignee, std::optional<QString>(QStringLiteral("bob@x")));
    EXPECT_EQ(change.status, std::optional<int32_t>(1));
    EXPECT_FALSE(change.title);

    Data::TaskData untagged = task;
    untagged.params.tags.clear();
    untagged.params.endTime = QDateTime::fromSecsSinceEpoch(100);
    Data::TaskData noDeadline = untagged;
    noDeadline.params.endTime = QDateTime();
    const Data::TaskChange removed(untagged, noDeadline);
    EXPECT_EQ(removed.tags, std::optional<QStringList>(QStringList())) << "an empty tag list is always sent";
    Coll changeOut;
    Data::TaskChange::serialize(removed, changeOut.get());
    EXPECT_EQ(core::coll_helper(changeOut.helper().get_value_as_collection("task"), false).get_value_as_int64("end_time", -1), 0);

    Data::TaskData draft;
    draft.params.title = QStringLiteral("New");
    Coll created;
    Data::TaskData::serialize(draft, created.get());
    const core::coll_helper t(created.helper().get_value_as_collection("task"), false);
    EXPECT_FALSE(t.is_value_exist("id"));
    EXPECT_FALSE(core::coll_helper(t.get_value_as_collection("params"), false).is_value_exist("tags"));
}
