// The polling last-seen container: which ids it asks the core for, in which batches and when
// again (its clock and timers driven by the test), what it keeps of the answers, and the switch
// between polling and user-state subscriptions during a session.

#include "gui/cache/federation_info.h"
#include "gui/cache/last_seen/last_seen_container.h"
#include "gui/cache/last_seen/user_last_seen_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/kappel_mirror.h"
#include "gui/search/info_storage.h"
#include "gui/tests/dispatcher_fixture.h"
#include "gui/utils/features.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using Data::LastSeen;

namespace
{
    class LastSeenContainerTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            Utils::KappelMirror::instance().clear();
            now_ = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
            container_ = static_cast<Logic::UserLastSeenContainer*>(Logic::getUserLastSeenContainer());
            container_->setClock([this] { return now_; });
        }

        void TearDown() override
        {
            Logic::resetLastSeenContainer();
            Logic::resetUserLastSeenContainer();
            deliver();
            Utils::KappelMirror::instance().clear();
            Logic::resetContactListModel();
            DispatcherFixture::TearDown();
        }

        QTimer* timer(const char* name) const { return container_->findChild<QTimer*>(QString::fromLatin1(name)); }

        // The "contacts" of every "get_user_last_seen" posted so far, one line per request.
        QStringList requests() const
        {
            QStringList out;
            for (const auto& post : core_->postsNamed("get_user_last_seen"))
            {
                core::coll_helper c(post.collection, false);
                out << c.get_value_as_qstring_list("contacts").join(QLatin1Char(' '));
            }
            return out;
        }

        // The request timer runs out.
        void fireRequestTimer() { QMetaObject::invokeMethod(container_, "requestLastSeens"); }
        void fireUpdateTimer() { QMetaObject::invokeMethod(container_, "onUpdateTimer"); }

        void answer(const std::vector<std::pair<QString, std::function<void(core::coll_helper&)>>>& entries)
        {
            send("get_user_last_seen/result", 1, [&](core::coll_helper& c) {
                core::ibase_ptr<core::iarray> ids(c->create_array());
                for (const auto& [id, fill] : entries)
                {
                    core::coll_helper entry(c->create_collection(), true);
                    entry.set_value_as_qstring("aimid", id);
                    core::coll_helper seen(c->create_collection(), true);
                    fill(seen);
                    entry.set_value_as_collection("lastseen", seen.get());
                    core::ibase_ptr<core::ivalue> value(c->create_value());
                    value->set_as_collection(entry.get());
                    ids->push_back(value.get());
                }
                c.set_value_as_array("ids", ids.get());
                c.set_value_as_int("error", 0);
            });
            deliver();
        }

        QDateTime now_;
        Logic::UserLastSeenContainer* container_ = nullptr;
    };

    QString id(int i) { return QStringLiteral("user%1@tessary.test").arg(i, 2, 10, QLatin1Char('0')); }
}

TEST_F(LastSeenContainerTest, UnsupportedIdsAreNeverAskedFor)
{
    struct
    {
        const char* id;
        bool supported;
    } cases[] = {
        { "", false }, { "team@chat.sendrik", false }, { "~recents~", false }, { "+15550100", false }, { "+", false },
        { "~", false }, { "+bob", true }, { "~x", true }, { "bob@tessary.test", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Logic::isLastSeenSupported(QString::fromLatin1(c.id)), c.supported);
        EXPECT_EQ(container_->getLastSeen(QString::fromLatin1(c.id)), LastSeen{});
    }
    fireRequestTimer();
    EXPECT_EQ(requests(), QStringList{ QStringLiteral("+bob bob@tessary.test ~x") });
}

TEST_F(LastSeenContainerTest, NewIdsGoOutInBatches)
{
    // Ten new ids: the batch waits a second after the last of them.
    for (int i = 0; i < 10; ++i)
        container_->getLastSeen(id(i));
    ASSERT_TRUE(timer("lastSeenRequestTimer")->isActive());
    EXPECT_EQ(timer("lastSeenRequestTimer")->interval(), 1000);
    EXPECT_TRUE(timer("lastSeenUpdateTimer")->isActive());
    EXPECT_EQ(timer("lastSeenUpdateTimer")->interval(), 60000);
    deliver();
    EXPECT_TRUE(requests().isEmpty());
    fireRequestTimer();
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(requests().at(0).split(QLatin1Char(' ')).size(), 10);

    // Asked again within the lifetime: nothing; from the lifetime on: due again.
    container_->getLastSeen(id(3));
    now_ = now_.addSecs(119);
    container_->getLastSeen(id(3));
    fireRequestTimer();
    EXPECT_EQ(requests().size(), 1);
    now_ = now_.addSecs(1);
    container_->getLastSeen(id(3));
    fireRequestTimer();
    EXPECT_EQ(requests().value(1), id(3));

    // Thirty pending ids go out at the next turn of the event loop.
    for (int i = 10; i < 40; ++i)
        container_->getLastSeen(id(i));
    EXPECT_EQ(timer("lastSeenRequestTimer")->interval(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests().size() == 3; }, 5000));
    EXPECT_EQ(requests().at(2).split(QLatin1Char(' ')).size(), 30);
}

TEST_F(LastSeenContainerTest, TheMinuteTickRefreshesWhoIsStillFollowed)
{
    Logic::getContactListModel()->addContact(id(1));
    container_->getLastSeen(id(1));
    container_->getLastSeen(id(2));
    container_->getLastSeen(id(3));
    fireRequestTimer();
    ASSERT_EQ(requests().size(), 1);

    // A minute on: the contact-list contact is left to the contact list.
    now_ = now_.addSecs(60);
    container_->unsubscribe({ id(3) });
    fireUpdateTimer();
    EXPECT_EQ(requests().value(1), id(2));

    // Past the lifetime with nobody asking: no longer followed, nothing is sent.
    now_ = now_.addSecs(61);
    fireUpdateTimer();
    EXPECT_EQ(requests().size(), 2);
    container_->getLastSeen(id(2));
    fireRequestTimer();
    EXPECT_EQ(requests().value(2), id(2)) << "a new request follows it again";
}

TEST_F(LastSeenContainerTest, AnswersAndMarksThatServerDataCannotChange)
{
    QSignalSpy changes(container_, &Logic::AbstractLastSeenContainer::lastSeenChanged);
    QSignalSpy rows(Logic::getContactListModel(), &Logic::ContactListModel::contactChanged);
    const QString bot = QStringLiteral("bot@tessary.test");
    const QString federated = QStringLiteral("far@other.org");
    dispatcher_->getInfoStorage()->addBot(bot);
    dispatcher_->getFederationInfo()->setFederation(federated, true);
    dispatcher_->getFederationInfo()->setFederation(QStringLiteral("+15550100"), true);
    EXPECT_EQ(container_->getLastSeen(bot), LastSeen::bot());
    EXPECT_EQ(container_->getLastSeen(federated), LastSeen::unavailable());
    EXPECT_EQ(container_->cachedLastSeen(QStringLiteral("+15550100")), LastSeen{});
    container_->getLastSeen(id(1));
    fireRequestTimer();
    EXPECT_EQ(requests(), QStringList{ id(1) }) << "bots and federated contacts are never asked for";
    EXPECT_EQ(changes.size(), 0);

    answer({ { id(1), [](core::coll_helper& s) { s.set_value_as_int64("time", 0); } },
             { id(2), [](core::coll_helper& s) { s.set_value_as_string("state", "blocked"); } },
             { bot, [](core::coll_helper& s) { s.set_value_as_int64("time", 1700000000); } },
             { federated, [](core::coll_helper& s) { s.set_value_as_int64("time", 0); } } });
    EXPECT_EQ(container_->getLastSeen(bot), LastSeen::bot());
    EXPECT_EQ(container_->cachedLastSeen(federated), LastSeen::unavailable());
    EXPECT_TRUE(container_->isOnline(id(1)));
    EXPECT_FALSE(container_->isOnline(federated));
    EXPECT_FALSE(container_->isOnline(id(2)));
    EXPECT_TRUE(dispatcher_->getInfoStorage()->isContactDeleted(id(2)));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(0).toString(), id(1));
    EXPECT_EQ(changes.at(1).at(0).toString(), id(2));
    EXPECT_EQ(rows.size(), 2) << "contact-list rows repaint";

    // Contact-list data: told only for contacts that are followed; a known time is not "online".
    changes.clear();
    container_->setContactLastSeen(id(2), LastSeen{ 1700000000, LastSeen::State::normal });
    container_->setContactLastSeen(id(5), LastSeen{ 0, LastSeen::State::normal });
    EXPECT_FALSE(dispatcher_->getInfoStorage()->isContactDeleted(id(2)));
    EXPECT_FALSE(container_->isOnline(id(2)));
    EXPECT_TRUE(container_->isOnline(id(5)));
    EXPECT_EQ(changes.size(), 0) << "neither is followed";
    container_->setContactLastSeen(id(1), LastSeen{ std::nullopt, LastSeen::State::normal });
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(container_->isOnline(id(1))) << "no time is not online";
}

TEST_F(LastSeenContainerTest, TheSwitchIsFollowedOnlyDuringASession)
{
    ASSERT_FALSE(Features::isUserStateSubscribeEnabled());
    QPointer<Logic::AbstractLastSeenContainer> polling = Logic::getLastSeenContainer();
    EXPECT_EQ(polling.data(), container_);
    const auto restarts = [&] { return core_->postsNamed("restart_session").size(); };

    // Flipped while no session runs: nothing happens.
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"enable-user-state-subscribe": true})"));
    Q_EMIT Utils::InterConnector::instance().kappelUpdated();
    deliver();
    EXPECT_EQ(restarts(), 0);
    EXPECT_FALSE(polling.isNull());

    // Flipped back and again during a session: the polling container is let go, one restart.
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"enable-user-state-subscribe": false})"));
    send("session_started", 0, [](core::coll_helper& c) { c.set_value_as_string("aimId", "alice@tessary.test"); });
    deliver();
    Q_EMIT Utils::InterConnector::instance().kappelUpdated();
    deliver();
    EXPECT_EQ(restarts(), 0) << "the switch did not change";
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(R"({"enable-user-state-subscribe": true})"));
    Q_EMIT Utils::InterConnector::instance().kappelUpdated();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polling.isNull(); }, 5000));
    ASSERT_EQ(restarts(), 1);
    core::coll_helper restart(core_->postsNamed("restart_session").at(0).collection, false);
    EXPECT_EQ(restart.get_value_as_qstring("trigger"), QStringLiteral("lastSeenConfigUpdated"));

    // The next reader gets a fresh, empty container.
    auto* next = Logic::getLastSeenContainer();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->cachedLastSeen(id(1)), LastSeen{});
    container_ = static_cast<Logic::UserLastSeenContainer*>(next);
}
