#include "gui/contact_list/contact_list_model.h"
#include "gui/data/kappel_mirror.h"
#include "gui/data/my_info.h"
#include "gui/utils/chat_roles.h"
#include "gui/utils/features.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

namespace
{
    const QString group = QStringLiteral("g@chat.sendrik");
    const QString channel = QStringLiteral("c@chat.sendrik");
    const QString person = QStringLiteral("person@example.org");

    class ChatRolesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            auto model = Logic::getContactListModel();
            model->addContact(group);
            model->addContact(channel);
            model->addContact(person);
            model->setChannel(channel, true);
        }

        void TearDown() override
        {
            Logic::resetContactListModel();
            Logic::getIgnoreModel()->setItems({});
            Utils::KappelMirror::instance().clear();
            Ui::MyInfo()->setTimeOffset(0);
        }
    };
}

TEST_F(ChatRolesTest, MemberRolesAndChatKinds)
{
    for (const char* role : {"admin", "moder", "member", "readonly"})
        EXPECT_TRUE(Utils::isChatMemberRole(QString::fromLatin1(role))) << role;
    for (const char* role : {"Admin", "pending", "notamember", "", "member "})
        EXPECT_FALSE(Utils::isChatMemberRole(QString::fromLatin1(role))) << role;

    Logic::getContactListModel()->addThread(QStringLiteral("t1"), group);
    EXPECT_EQ(Utils::chatTypeName(QStringLiteral("t1")), QStringLiteral("thread"));
    EXPECT_EQ(Utils::chatTypeName(channel), QStringLiteral("channel"));
    EXPECT_EQ(Utils::chatTypeName(group), QStringLiteral("group"));
    EXPECT_EQ(Utils::chatTypeName(person), QStringLiteral("dialog"));
    EXPECT_EQ(Utils::chatTypeName(QString()), QStringLiteral("dialog"));
}

TEST_F(ChatRolesTest, ReactionsListByRoleAndKind)
{
    auto model = Logic::getContactListModel();
    struct Case
    {
        QString chat;
        const char* role;
        bool shown;
    };
    const Case cases[] = {
        {person, "admin", false},
        {group, "", false},
        {group, "notamember", false},
        {group, "member", true},
        {channel, "member", false},
        {channel, "moder", true},
        {channel, "admin", true},
    };
    for (const auto& c : cases)
    {
        model->setYourRole(c.chat, QString::fromLatin1(c.role));
        EXPECT_EQ(Utils::canShowReactionsList(c.chat), c.shown) << c.chat.toStdString() << " " << c.role;
    }
    model->addThread(QStringLiteral("t1"), group);
    EXPECT_TRUE(Utils::canShowReactionsList(QStringLiteral("t1")));
}

TEST_F(ChatRolesTest, SmartRepliesNeedTheFeatureAndAWritableChat)
{
    auto model = Logic::getContactListModel();
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"smartreply_suggests_feature_enabled": true})"));
    EXPECT_TRUE(Utils::canShowSmartreplies(person));
    model->setYourRole(group, QStringLiteral("member"));
    EXPECT_TRUE(Utils::canShowSmartreplies(group));
    for (const char* role : {"readonly", "notamember", "pending"})
    {
        model->setYourRole(group, QString::fromLatin1(role));
        EXPECT_FALSE(Utils::canShowSmartreplies(group)) << role;
    }
    EXPECT_FALSE(Utils::canShowSmartreplies(QStringLiteral("unknown@chat.sendrik")));

    Logic::getIgnoreModel()->setItems({person});
    EXPECT_FALSE(Utils::canShowSmartreplies(person));
}

TEST_F(ChatRolesTest, TimeWindowsFollowTheServerClock)
{
    const qint64 offset = 100; // the local clock is 100 s ahead of the server's
    Ui::MyInfo()->setTimeOffset(offset);
    const qint64 serverNow = QDateTime::currentSecsSinceEpoch() - offset;

    EXPECT_TRUE(Utils::isWithinTimeLimit(0, -1));
    EXPECT_FALSE(Utils::isWithinTimeLimit(serverNow, 0));
    EXPECT_TRUE(Utils::isWithinTimeLimit(serverNow - 3600 + 1, 3600));
    EXPECT_FALSE(Utils::isWithinTimeLimit(serverNow - 3602, 3600));
    EXPECT_FALSE(Utils::isWithinTimeLimit(serverNow + 2, 3600)) << "two seconds in the future";
    EXPECT_TRUE(Utils::isWithinTimeLimit(serverNow, 3600));

    // The product says "remote" (-10): the remote value, default -1.
    EXPECT_EQ(Features::messageEditTimeLimit(), -1);
    EXPECT_TRUE(Utils::isMessageEditable(0));
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"message-edit-time-limit": 3600, "message-delete-time-limit": 0})"));
    EXPECT_EQ(Features::messageEditTimeLimit(), 3600);
    EXPECT_TRUE(Utils::isMessageEditable(serverNow - 10));
    EXPECT_FALSE(Utils::isMessageEditable(serverNow - 4000));
    EXPECT_FALSE(Utils::isMessageDeletable(serverNow));
}
