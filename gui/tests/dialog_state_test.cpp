// Dialog states as the chat list receives them: the record, its reader and the dispatcher's "dlg_states".
#include "gui/tests/coll_builder.h"
#include "gui/tests/dispatcher_fixture.h"

#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/dlg_state.h"

#include <QtCore/QMetaProperty>
#include <QtTest/QSignalSpy>

namespace
{
    Data::DlgState readState(const Coll& c)
    {
        return Data::unserializeDlgState(c, QStringLiteral("me@x"));
    }

    Logic::TypingFires typing(const QString& name)
    {
        Logic::TypingFires t;
        t.chatterName = name;
        return t;
    }
}

TEST(DialogState, DefaultsEqualityAndProperties)
{
    const Data::DlgState fresh;
    EXPECT_EQ(fresh.lastMsgId, -1);
    EXPECT_TRUE(fresh.visible);
    EXPECT_TRUE(fresh.isLastMessageDelivered);
    EXPECT_EQ(fresh.lastMessageFileDlpResult, FileDlpCheckResult::unknown);

    const auto& meta = Data::DlgState::staticMetaObject;
    EXPECT_EQ(meta.propertyCount(), 43);
    EXPECT_STREQ(meta.property(0).name(), "aimid");
    EXPECT_STREQ(meta.property(34).name(), "lastMessage");
    EXPECT_STREQ(meta.property(42).name(), "links");

    Data::DlgState state;
    ASSERT_TRUE(meta.property(meta.indexOfProperty("unreadCount")).writeOnGadget(&state, QVariant::fromValue<qint64>(4)));
    EXPECT_EQ(state.unreadCount, 4);
    auto message = std::make_shared<Data::MessageBuddy>();
    meta.property(meta.indexOfProperty("lastMessage")).writeOnGadget(&state, QVariant::fromValue(message));
    EXPECT_EQ(state.getLastMessage(), message);

    Data::DlgState other;
    other.aimid = state.aimid = QStringLiteral("a@x");
    other.unreadCount = 9;
    EXPECT_EQ(state, other) << "only the id counts";
    EXPECT_TRUE(QVariant::fromValue(state) == QVariant::fromValue(other));

    Data::DlgState typingState;
    typingState.typings = {typing(QStringLiteral("Anna Maria Smith")), typing(QStringLiteral("  Bob   Jones")), typing(QString())};
    EXPECT_EQ(typingState.typingsText(), QStringLiteral("Anna, Bob, "));
}

TEST(DialogState, ReaderFillsWhatTheCoreSends)
{
    Logic::getFriendlyContainer()->updateFriendly(QStringLiteral("ann@x"), QStringLiteral("Ann"), {});
    Logic::getContactListModel()->addContact(QStringLiteral("chat@x"), true);

    const auto bare = readState(Coll().s("contact", QStringLiteral("Chat@X")));
    EXPECT_EQ(bare.aimid, QStringLiteral("chat@x"));
    EXPECT_EQ(bare.lastMsgId, 0) << "a missing id reads as 0";
    EXPECT_FALSE(bare.visible);
    EXPECT_TRUE(bare.isLastMessageDelivered);
    EXPECT_EQ(bare.time, -1);
    EXPECT_TRUE(bare.isMuted);

    Coll message;
    message.i64("id", -1).i("time", 50).i("server_time", 60).b("outgoing", true).s("text", QStringLiteral("see https://x.org"))
        .c("chat", Coll().s("sender", QStringLiteral("ann@x")).s("friendly", QStringLiteral("Annie")))
        .a("mentions", {Coll().s("sn", QStringLiteral("me@x"))});
    Coll full;
    full.s("contact", QStringLiteral("chat@x")).c("message", message).b("serialize_message", true)
        .a("heads", {Coll().s("aimid", QStringLiteral("ann@x")), Coll()})
        .a("pinned", {Coll().i64("id", 3)})
        .c("draft", Coll().i64("local_timestamp", 2).c("message", Coll().s("text", QStringLiteral("hi @[ann@x]"))
            .a("mentions", {Coll().s("sn", QStringLiteral("ann@x"))})))
        .c("parentTopic", Coll().i("type", 1).s("chat", QStringLiteral("p@x")).i64("msgId", 8));
    const auto state = readState(full);
    EXPECT_TRUE(state.hasMentionMe);
    EXPECT_EQ(state.getText(), QStringLiteral("see https://x.org"));
    EXPECT_EQ(state.links, QStringList{QStringLiteral("https://x.org")});
    EXPECT_FALSE(state.isLastMessageDelivered);
    EXPECT_EQ(state.mentionMsgId, -1);
    EXPECT_EQ(state.senderAimId, QStringLiteral("ann@x"));
    EXPECT_EQ(state.senderNick, QStringLiteral("Annie"));
    EXPECT_EQ(state.time, 50);
    EXPECT_EQ(state.serverTime, 60);
    EXPECT_TRUE(state.outgoing);
    ASSERT_EQ(state.heads.size(), 2);
    EXPECT_EQ(state.heads[0].friendly, QStringLiteral("Ann"));
    EXPECT_TRUE(state.heads[1].aimId.isEmpty());
    ASSERT_EQ(state.getPinnedMessages().size(), 1);
    EXPECT_EQ(state.draftText, QStringLiteral("hi Ann"));
    EXPECT_EQ(Data::parentTopicChat(state.getParentTopic()), QStringLiteral("p@x"));

    full.b("serialize_message", false);
    const auto quiet = readState(full);
    EXPECT_TRUE(quiet.getText().isEmpty());
    EXPECT_EQ(quiet.mentionMsgId, -1);
    ASSERT_TRUE(quiet.getLastMessage());
    EXPECT_EQ(quiet.senderAimId, QStringLiteral("ann@x"));
    EXPECT_EQ(quiet.time, 50);
}

// The reader never fails: whatever is missing or of the wrong kind keeps its default.
TEST(DialogState, BadInputFallsBack)
{
    const QString huge(1 << 20, u'y');
    struct Case
    {
        const char* name;
        Coll collection;
        std::function<void(const Data::DlgState&)> check;
    };
    const std::vector<Case> cases = {
        {"empty", Coll(), [](const auto& s) { EXPECT_TRUE(s.aimid.isEmpty()); EXPECT_FALSE(s.getLastMessage()); }},
        {"wrong-typed keys", Coll().i("contact", 1).s("unreads", QStringLiteral("many")).s("message", QStringLiteral("m")).i("pinned", 2).s("heads", QStringLiteral("h")),
         [](const auto& s) { EXPECT_TRUE(s.aimid.isEmpty()); EXPECT_EQ(s.unreadCount, 0); EXPECT_FALSE(s.getLastMessage()); EXPECT_TRUE(s.getPinnedMessages().isEmpty()); EXPECT_TRUE(s.heads.isEmpty()); }},
        {"unknown contact and head", Coll().s("contact", QStringLiteral("ghost@x")).a("heads", {Coll().s("aimid", QStringLiteral("nobody@x"))}),
         [](const auto& s) { EXPECT_FALSE(s.isMuted); ASSERT_EQ(s.heads.size(), 1); EXPECT_EQ(s.heads[0].friendly, QStringLiteral("nobody@x")); }},
        {"unknown parent topic type", Coll().c("parentTopic", Coll().i("type", 9)), [](const auto& s) { EXPECT_FALSE(s.hasParentTopic()); }},
        {"empty and huge texts", Coll().s("friendly", QString()).b("serialize_message", true).c("message", Coll().s("text", huge)).c("draft", Coll().c("message", Coll().s("text", QString()))),
         [&huge](const auto& s) { EXPECT_EQ(s.getText().size(), huge.size()); EXPECT_TRUE(s.draftText.isEmpty()); EXPECT_TRUE(s.draft.isEmpty()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.check(readState(c.collection));
    }
}

using DialogStatesMessageTest = DispatcherFixture;

TEST_F(DialogStatesMessageTest, StatesArriveInArrayOrder)
{
    QSignalSpy spy(dispatcher_, &Ui::core_dispatcher::dlgStates);
    send("dlg_states", 0, [](core::coll_helper& h)
    {
        h.set_value_as_string("my_aimid", "me@x");
        core::ibase_ptr<core::iarray> array(h->create_array());
        for (const char* id : {"b@x", "a@x"})
        {
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(Coll().s("contact", QString::fromUtf8(id)).get());
            array->push_back(value.get());
        }
        core::ibase_ptr<core::ivalue> number(h->create_value());
        number->set_as_int(3);
        array->push_back(number.get());
        h.set_value_as_array("dlg_states", array.get());
    });
    deliver();
    ASSERT_EQ(spy.count(), 1);
    const auto states = spy.front().front().value<QList<Data::DlgState>>();
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[0].aimid, QStringLiteral("b@x"));
    EXPECT_EQ(states[1].aimid, QStringLiteral("a@x"));
    EXPECT_TRUE(states[2].aimid.isEmpty()) << "an element that is no collection reads as an empty state";
}
