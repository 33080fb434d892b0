#include "gui/tests/dispatcher_fixture.h"

#include "gui/cache/friendly_container.h"
#include "gui/utils/utils.h"

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

namespace
{
    class FriendlyContainerTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            Logic::resetFriendlyContainer();
            deliver();
            container_ = Logic::getFriendlyContainer();
            timer_ = container_->findChild<QTimer*>();
            core_->posts.clear();
        }

        void TearDown() override
        {
            Logic::resetFriendlyContainer();
            deliver();
            DispatcherFixture::TearDown();
        }

        // The id lists of the posted batch requests, in order.
        QList<QStringList> batches() const
        {
            QList<QStringList> result;
            for (const auto& post : core_->postsNamed("idinfo/getbatch"))
            {
                core::coll_helper h(post.collection, false);
                QStringList ids;
                if (auto array = h.get_value_as_array("ids"))
                    for (int i = 0; i < array->size(); ++i)
                        ids.push_back(QString::fromUtf8(array->get_at(i)->get_as_string()));
                result.push_back(ids);
            }
            return result;
        }

        static QString id(int i) { return QStringLiteral("user%1@x").arg(i); }

        Logic::FriendlyContainer* container_ = nullptr;
        QTimer* timer_ = nullptr;
    };
}

TEST_F(FriendlyContainerTest, LookupFallsBackToTheId)
{
    struct Case { const char* what; QString id; QString name; QString nick; bool official; bool isDefault; };
    const QString huge(100000, QLatin1Char('x'));
    container_->updateFriendly(QStringLiteral("empty@x"), {}, QStringLiteral("nick"));
    const Case cases[] = {
        {"empty id", {}, {}, {}, false, true},
        {"unknown id", QStringLiteral("who"), QStringLiteral("who"), QStringLiteral("who"), false, true},
        {"stored empty name counts as unknown", QStringLiteral("empty@x"), QStringLiteral("empty@x"), QStringLiteral("empty@x"), false, true},
        {"huge unknown id", huge, huge, huge, false, true},
    };
    for (const auto& c : cases)
    {
        const auto f = container_->getFriendly2(c.id);
        EXPECT_EQ(f.name, c.name) << c.what;
        EXPECT_EQ(f.nick, c.nick) << c.what;
        EXPECT_EQ(f.official, c.official) << c.what;
        EXPECT_EQ(f.isDefault, c.isDefault) << c.what;
        EXPECT_EQ(container_->getFriendly(c.id), c.name) << c.what;
        EXPECT_FALSE(container_->getOfficial(c.id)) << c.what;
    }
}

TEST_F(FriendlyContainerTest, NicksOfMailLikeIdsAreTheIdsThemselves)
{
    container_->updateFriendly(QStringLiteral("ann@x"), QStringLiteral("Ann"), QStringLiteral("annie"));
    container_->updateFriendly(QStringLiteral("123"), QStringLiteral("Bob"), QStringLiteral("bobby"));
    container_->updateFriendly(QStringLiteral("c1@chat.sendrik"), QStringLiteral("Chat"), QStringLiteral("chatnick"));
    EXPECT_EQ(container_->getNick(QStringLiteral("ann@x")), QStringLiteral("ann@x"));
    EXPECT_EQ(container_->getNick(QStringLiteral("123")), QStringLiteral("bobby"));
    EXPECT_EQ(container_->getNick(QStringLiteral("c1@chat.sendrik")), QStringLiteral("chatnick"));
    EXPECT_EQ(container_->getNick(QStringLiteral("456")), QStringLiteral("456"));
}

TEST_F(FriendlyContainerTest, CoreUpdatesReplaceTheRecordAndLocalUpdatesKeepItsFlags)
{
    QSignalSpy names(container_, &Logic::FriendlyContainer::friendlyChanged);
    QSignalSpy records(container_, &Logic::FriendlyContainer::friendlyChanged2);
    send("friendly/update", 0, [](core::coll_helper& h)
    {
        core::ibase_ptr<core::iarray> list(h->create_array());
        core::ibase_ptr<core::icollection> entry(h->create_collection());
        core::coll_helper e(entry.get(), false);
        e.set_value_as_string("sn", "bot@x");
        e.set_value_as_string("friendly", "Bot");
        e.set_value_as_string("nick", "botnick");
        e.set_value_as_bool("official", true);
        core::ibase_ptr<core::ivalue> value(h->create_value());
        value->set_as_collection(entry.get());
        list->push_back(value.get());
        h.set_value_as_array("friendly_list", list.get());
    });
    QTRY_COMPARE(records.size(), 1);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.at(0).at(1).toString(), QStringLiteral("Bot"));
    const auto bot = container_->getFriendly2(QStringLiteral("bot@x"));
    EXPECT_EQ(bot.name, QStringLiteral("Bot"));
    EXPECT_TRUE(bot.official);
    EXPECT_FALSE(bot.isDefault);

    container_->updateFriendly(QStringLiteral("bot@x"), QStringLiteral("Bot 2"), QStringLiteral("b2"));
    EXPECT_TRUE(container_->getOfficial(QStringLiteral("bot@x"))) << "a local update keeps the official flag";
    EXPECT_EQ(container_->getFriendly(QStringLiteral("bot@x")), QStringLiteral("Bot 2"));
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(records.size(), 1) << "local updates announce the name only";

    // Unchanged data is announced again.
    container_->onFriendlyChangedFromCore(QStringLiteral("bot@x"), container_->getFriendly2(QStringLiteral("bot@x")));
    EXPECT_EQ(records.size(), 2);
}

TEST_F(FriendlyContainerTest, SingleRequestsGoOutOnlyForUnknownNames)
{
    container_->updateFriendly(QStringLiteral("ann@x"), QStringLiteral("Ann"), {});
    QSignalSpy names(container_, &Logic::FriendlyContainer::friendlyChanged);
    container_->requestIdInfo(QStringLiteral("ann@x"));
    container_->requestIdInfo(QStringLiteral("bob@x"));
    container_->requestUserInfo(QStringLiteral("ann@x"));
    container_->requestUserInfo(QStringLiteral("carl@x"));

    const auto idInfo = core_->postsNamed("idinfo/get");
    ASSERT_EQ(idInfo.size(), 1);
    EXPECT_EQ(core::coll_helper(idInfo.at(0).collection, false).get_value_as_qstring("id"), QStringLiteral("bob@x"));
    const auto userInfo = core_->postsNamed("get_user_info");
    ASSERT_EQ(userInfo.size(), 1);
    EXPECT_EQ(core::coll_helper(userInfo.at(0).collection, false).get_value_as_qstring("contact"), QStringLiteral("carl@x"));
    ASSERT_EQ(names.size(), 1) << "a known name is announced at once";
    EXPECT_EQ(names.at(0).at(1).toString(), QStringLiteral("Ann"));
}

TEST_F(FriendlyContainerTest, BatchWaitsForQuietUnlessThirtyArePending)
{
    ASSERT_TRUE(timer_);
    container_->requestIdInfoBatched({});
    container_->updateFriendly(QStringLiteral("known@x"), QStringLiteral("Known"), {});
    container_->requestIdInfoBatched(QStringLiteral("known@x"));
    EXPECT_FALSE(timer_->isActive()) << "empty and known ids are not batched";

    for (int i = 0; i < 29; ++i)
        container_->requestIdInfoBatched(id(i));
    container_->requestIdInfoBatched(id(0));
    deliver();
    EXPECT_TRUE(batches().isEmpty());
    EXPECT_TRUE(timer_->isActive());
    EXPECT_EQ(timer_->interval(), 1000);

    container_->requestIdInfoBatched(id(29));
    EXPECT_EQ(timer_->interval(), 0);
    QTRY_COMPARE(batches().size(), 1);
    EXPECT_EQ(batches().at(0).size(), 30);
    EXPECT_FALSE(timer_->isActive());
}

TEST_F(FriendlyContainerTest, LargeBacklogGoesOutInBatchesOfAHundred)
{
    for (int i = 0; i < 250; ++i)
        container_->requestIdInfoBatched(id(i));
    // A name arriving while pending keeps its id out of the batches.
    container_->updateFriendly(id(7), QStringLiteral("Seven"), {});

    QTRY_COMPARE(batches().size(), 1);
    EXPECT_TRUE(timer_->isActive());
    EXPECT_EQ(timer_->interval(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(batches().size(), 3, 10000);

    const auto sent = batches();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(0).size(), 100);
    EXPECT_EQ(sent.at(1).size(), 100);
    EXPECT_EQ(sent.at(2).size(), 49);
    QSet<QString> all;
    for (const auto& batch : sent)
        for (const auto& one : batch)
            all.insert(one);
    EXPECT_EQ(all.size(), 249);
    EXPECT_FALSE(all.contains(id(7)));
    EXPECT_FALSE(timer_->isActive());

    // A failed request leaves the id unknown; asking again sends it again.
    container_->requestIdInfoBatched(id(3));
    container_->processIdInfoBatch();
    ASSERT_EQ(batches().size(), 4);
    EXPECT_EQ(batches().at(3), QStringList{id(3)});
}

TEST(FriendlyContainerNoCore, ReadsAndRequestsWithoutADispatcherDoNotFail)
{
    Logic::FriendlyContainer container;
    container.requestIdInfo(QStringLiteral("a@x"));
    container.requestUserInfo(QStringLiteral("a@x"));
    container.requestIdInfoBatched(QStringLiteral("a@x"));
    container.processIdInfoBatch();
    EXPECT_EQ(container.getFriendly(QStringLiteral("a@x")), QStringLiteral("a@x"));
}

TEST(FriendlyNick, DisplayForm)
{
    EXPECT_EQ(Utils::makeNick({}), QString());
    EXPECT_EQ(Utils::makeNick(QStringLiteral("ann")), QStringLiteral("@ann"));
    EXPECT_EQ(Utils::makeNick(QStringLiteral("a@b")), QStringLiteral("a@b"));
}
