// Chat info, member pages, member ids, the chats-home list and the roles the GUI asks about.
#include "gui/tests/coll_builder.h"
#include "gui/tests/dispatcher_fixture.h"

#include "common/config/configuration.h"
#include "gui/data/chat_info.h"
#include "gui/data/my_info.h"
#include "gui/data/thread_update.h"
#include "gui/search/info_storage.h"

#include <QtTest/QSignalSpy>

namespace
{
    Data::ChatInfoSptr withRole(const QString& role, bool member = false, const QString& creator = {})
    {
        auto info = std::make_shared<Data::ChatInfo>();
        info->yourRole = role;
        info->youMember = member;
        info->creator = creator;
        return info;
    }

    using ChatInfoTest = DispatcherFixture;
}

TEST_F(ChatInfoTest, ReadsInfoAndMembers)
{
    QSignalSpy bots(dispatcher_->getInfoStorage(), &Logic::InfoStorage::newBotKnown);
    Coll c;
    c.s("aimid", QStringLiteral("c@chat")).s("name", QStringLiteral("  Team  ")).s("creator", QStringLiteral("boss@x")).i("members_count", 3)
        .b("trustRequired", true).b("threadsAutoSubscribe", true)
        .a("members", {Coll().s("aimid", QStringLiteral("boss@x")).s("role", QStringLiteral("admin")).i64("canRemoveTill", 5),
                       Coll().s("aimid", QStringLiteral("mod@x")).s("role", QStringLiteral("moder")).i64("canRemoveTill", 5),
                       Coll().s("aimid", QStringLiteral("ro@x")).s("role", QStringLiteral("readonly")).i64("canRemoveTill", 0).b("bot", true)
                           .c("lastseen", Coll().s("state", QStringLiteral("bot")))})
        .a("subscribers", {Coll().s("aimid", QStringLiteral("other@x"))});
    auto overrides = std::make_shared<config::external_configuration>();
    overrides->features = {{config::features::threads_enabled, true}};
    config::set_external_configuration(overrides, false);
    const auto info = Data::unserializeChatInfo(c);
    config::reset_external_configuration();
    EXPECT_EQ(info.name, QStringLiteral("Team"));
    EXPECT_EQ(info.membersCount, 3);
    EXPECT_EQ(info.adminsCount, 0) << "a missing count reads as 0";
    EXPECT_TRUE(info.messagesViewsCountEnabled.isEmpty()) << "the reader overwrites the default";
    EXPECT_FALSE(info.trustRequired) << "restricted files are off";
    EXPECT_TRUE(info.threadsAutoSubscribe) << "threads are on";
    ASSERT_EQ(info.members.size(), 3) << "members win over subscribers";
    EXPECT_TRUE(info.members[0].isCreator);
    EXPECT_FALSE(info.members[0].canRemoveTill.isValid());
    EXPECT_FALSE(info.members[1].canRemoveTill.isValid());
    EXPECT_EQ(info.members[2].canRemoveTill, QDateTime::fromSecsSinceEpoch(0));
    EXPECT_EQ(info.members[2].lastseen.state, Data::LastSeen::State::bot);
    EXPECT_EQ(bots.count(), 1);
    EXPECT_TRUE(dispatcher_->getInfoStorage()->isKnownBot(QStringLiteral("ro@x")));

    const auto page = Data::unserializeChatMembersPage(Coll().s("aimid", QStringLiteral("c@chat")).s("cursor", QStringLiteral("next"))
        .a("subscribers", {Coll().s("aimid", QStringLiteral("boss@x")).s("role", QStringLiteral("admin"))}));
    EXPECT_EQ(page.cursor, QStringLiteral("next"));
    ASSERT_EQ(page.members.size(), 1);
    EXPECT_TRUE(page.members[0].isCreator) << "without a creator every admin counts";
    Coll otherCreator = Coll().s("creator", QStringLiteral("someone@x")).a("members", {Coll().s("aimid", QStringLiteral("boss@x")).s("role", QStringLiteral("admin"))});
    EXPECT_FALSE(Data::unserializeChatInfo(otherCreator).members[0].isCreator);

    const auto contacts = Data::unserializeChatContacts(Coll().a("members", {Coll().s("aimid", QStringLiteral("a")), Coll().s("aimid", QStringLiteral("b"))}));
    EXPECT_EQ(contacts.members, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    const auto home = Data::unserializeChatsHome(Coll().s("new_tag", QStringLiteral("t")).b("finished", true).a("chats", {Coll().s("aimid", QStringLiteral("x"))}));
    ASSERT_EQ(home.chats.size(), 1);
    EXPECT_TRUE(home.finished);

    Data::ThreadInfo thread;
    Data::ThreadInfo::unserialize(thread, Coll().s("thread_id", QStringLiteral("t")).a("top_subscribers", {Coll().s("sn", QStringLiteral("s@x"))}));
    ASSERT_EQ(thread.topSubscribers.size(), 1);
    EXPECT_EQ(thread.topSubscribers[0].aimId, QStringLiteral("s@x"));
    EXPECT_EQ(thread.subscribersCount, 0);
    EXPECT_EQ(Data::ThreadInfo().subscribersCount, -1);
}

TEST_F(ChatInfoTest, BadInputFallsBack)
{
    const QString huge(1 << 20, u'z');
    const auto info = Data::unserializeChatInfo(Coll().i("aimid", 1).s("members_count", QStringLiteral("many")).s("name", huge).ints("members", {1, 2}));
    EXPECT_TRUE(info.aimId.isEmpty());
    EXPECT_EQ(info.membersCount, 0);
    EXPECT_EQ(info.name.size(), huge.size());
    ASSERT_EQ(info.members.size(), 2) << "elements that are no collections read as empty members";
    EXPECT_TRUE(info.members[0].aimId.isEmpty());
    EXPECT_TRUE(Data::unserializeChatMembersPage(Coll().s("members", QStringLiteral("x"))).members.isEmpty());
    EXPECT_TRUE(Data::unserializeChatsHome(Coll().i("chats", 3)).chats.isEmpty());
}

TEST_F(ChatInfoTest, RolesAndPermissions)
{
    Ui::ResetMyInfo();
    EXPECT_FALSE(Data::isChatAdmin(withRole({}))) << "no creator and no own id: not an admin";
    Ui::MyInfo()->setAimId(QStringLiteral("me@x"));
    EXPECT_TRUE(Data::isChatAdmin(withRole({}, false, QStringLiteral("me@x"))));
    EXPECT_TRUE(Data::isChatAdminOrModer(withRole({}, false, QStringLiteral("me@x"))));
    EXPECT_TRUE(Data::isChatAdminOrModer(withRole(QStringLiteral("moder"))));
    EXPECT_FALSE(Data::isChatMember(withRole(QStringLiteral("pending"))));
    EXPECT_TRUE(Data::isChatMember(withRole(QStringLiteral("readonly"))));
    EXPECT_TRUE(Data::isChatMember(withRole({}, true)));
    EXPECT_TRUE(withRole(QStringLiteral("readonly"))->isReadonly());
    EXPECT_FALSE(Data::isChatAdmin(nullptr));
    EXPECT_FALSE(Data::isChatMember(nullptr));
    Ui::ResetMyInfo();
}
