#include "gui/controls/toast.h"
#include "gui/tests/dispatcher_fixture.h"

#include "gui/cache/federation_info.h"
#include "gui/cache/friendly_container.h"
#include "gui/cache/status_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/my_info.h"
#include "gui/search/info_storage.h"
#include "gui/tests/log_capture.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QBuffer>
#include <QtCore/QLoggingCategory>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>

namespace
{
    class ContactMessagesTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            core_->posts.clear();
        }

        static void addCollection(core::coll_helper& h, core::iarray* array, const std::function<void(core::coll_helper&)>& fill)
        {
            core::ibase_ptr<core::icollection> element(h->create_collection());
            core::coll_helper e(element.get(), false);
            fill(e);
            core::ibase_ptr<core::ivalue> value(h->create_value());
            value->set_as_collection(element.get());
            array->push_back(value.get());
        }

        static void setStatus(core::coll_helper& h, const char* code, bool withEnd)
        {
            core::ibase_ptr<core::icollection> status(h->create_collection());
            core::coll_helper s(status.get(), false);
            s.set_value_as_string("status", code);
            s.set_value_as_int64("startTime", 100);
            if (withEnd)
                s.set_value_as_int64("endTime", 200);
            h.set_value_as_collection("status", status.get());
        }

        core::coll_helper lastPost(const std::string& name) const
        {
            const auto posts = core_->postsNamed(name);
            return core::coll_helper(posts.isEmpty() ? nullptr : posts.back().collection, false);
        }
    };
}

TEST_F(ContactMessagesTest, ContactListUpdatesStatusesBotsAndFederation)
{
    QStringList order;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::updateStatus, [&](const QString& id, const Statuses::Status& s) { order << QStringLiteral("status %1 %2").arg(id, s.code()); });
    QObject::connect(dispatcher_, &Ui::core_dispatcher::contactList, [&](std::shared_ptr<Data::ContactList> list, const QString& type)
    {
        order << QStringLiteral("list %1 %2").arg(list->size()).arg(type);
    });
    QSignalSpy bots(dispatcher_->getInfoStorage(), &Logic::InfoStorage::newBotKnown);
    dispatcher_->getFederationInfo()->setFederation(QStringLiteral("plain@x"), true);

    const auto contactList = [this](const char* name)
    {
        send(name, 0, [](core::coll_helper& h)
        {
            h.set_value_as_string("type", "full");
            core::ibase_ptr<core::iarray> groups(h->create_array());
            addCollection(h, groups.get(), [&h](core::coll_helper& g)
            {
                g.set_value_as_int("group_id", 1);
                core::ibase_ptr<core::iarray> contacts(h->create_array());
                addCollection(h, contacts.get(), [&h](core::coll_helper& c)
                {
                    c.set_value_as_string("aimId", "bot@x");
                    c.set_value_as_bool("bot", true);
                    c.set_value_as_bool("isFederation", true);
                    setStatus(c, "🙂", false);
                });
                addCollection(h, contacts.get(), [](core::coll_helper& c) { c.set_value_as_string("aimId", "plain@x"); });
                g.set_value_as_array("contacts", contacts.get());
            });
            h.set_value_as_array("groups", groups.get());
        });
        deliver();
    };
    contactList("contactlist");
    EXPECT_EQ(order, (QStringList{QStringLiteral("status bot@x 🙂"), QStringLiteral("list 2 full")}));
    EXPECT_TRUE(dispatcher_->getFederationInfo()->contains(QStringLiteral("bot@x")));
    EXPECT_FALSE(dispatcher_->getFederationInfo()->contains(QStringLiteral("plain@x")));
    contactList("contactlist/diff");
    EXPECT_EQ(bots.size(), 1) << "a bot becomes known only once";
    EXPECT_EQ(order.size(), 4);

    // The ignore-list variant makes no per-contact pass.
    order.clear();
    send("contacts/ignore/remove", 0, [](core::coll_helper& h) { h.set_value_as_string("type", "diff"); });
    deliver();
    EXPECT_EQ(order, QStringList{QStringLiteral("list 0 diff")});
}

TEST_F(ContactMessagesTest, MuteResultsShowTheirNotice)
{
    QWidget window;
    window.resize(800, 600);
    Utils::InterConnector::instance().setMainWindow(&window);
    auto model = Logic::getContactListModel();
    model->addContact(QStringLiteral("c@x"));
    QList<bool> counters;
    QObject::connect(dispatcher_, &Ui::core_dispatcher::enableContactCounter, [&](bool e) { counters << e; });
    const auto toasts = [&window]()
    {
        QStringList texts;
        for (auto label : window.findChildren<Ui::Toast*>(QStringLiteral("toast")))
            texts << label->getText();
        qDeleteAll(window.findChildren<Ui::Toast*>(QStringLiteral("toast")));
        return texts;
    };

    struct Case
    {
        const char* name;
        int error;
        bool mute;
        qint64 duration;
        std::optional<bool> tieCounter;
        QString toastStart;
        QList<bool> counters;
        bool muted;
    };
    const Case cases[] = {
        {"error", 5, true, 60, true, {}, {}, false},
        {"turned off everywhere", 0, false, -1, true, QStringLiteral("Chat notifications are turned off on all your devices"), {false}, false},
        {"unmute with counter", 0, false, 0, true, {}, {true}, false},
        {"unmute without counter", 0, false, 0, std::nullopt, {}, {}, false},
        {"mute for a minute", 0, true, 60, std::nullopt, QStringLiteral("Chat notifications will be enabled on all your devices "), {}, true},
        {"mute for a year", 0, true, 400LL * 24 * 3600, std::nullopt, QStringLiteral("Chat notifications will be enabled on all your devices on "), {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        counters.clear();
        send("contacts/mute/result", 0, [&c](core::coll_helper& h)
        {
            h.set_value_as_int("error", c.error);
            h.set_value_as_bool("mute", c.mute);
            h.set_value_as_string("sn", "c@x");
            h.set_value_as_int64("duration", c.duration);
            if (c.tieCounter)
                h.set_value_as_bool("tieCounter", *c.tieCounter);
        });
        deliver();
        const QStringList shown = toasts();
        if (c.toastStart.isEmpty())
        {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
        }
        else
        {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown.front().startsWith(c.toastStart)) << shown.front().toStdString();
        }
        EXPECT_EQ(counters, c.counters);
        EXPECT_EQ(model->isMuted(QStringLiteral("c@x")), c.muted);
    }
    Utils::InterConnector::instance().setMainWindow(nullptr);
}

TEST_F(ContactMessagesTest, UserInformationAndLists)
{
    QStringList seen;
    auto d = dispatcher_;
    QObject::connect(d, &Ui::core_dispatcher::recvPermitDeny, [&](bool empty) { seen << QStringLiteral("permitDeny %1").arg(empty); });
    QObject::connect(d, &Ui::core_dispatcher::userLastSeen, [&](int64_t, const std::map<QString, Data::LastSeen>& m)
    {
        for (const auto& [id, ls] : m)
            seen << QStringLiteral("lastseen %1 %2").arg(id).arg(ls.time.value_or(-1));
    });
    QObject::connect(d, &Ui::core_dispatcher::myPbxInfo, [&](int64_t, const QStringList& n) { seen << QStringLiteral("myPbx %1").arg(n.join(QLatin1Char(','))); });
    QObject::connect(d, &Ui::core_dispatcher::userPbxInfo, [&](int64_t, const QString& id, const QStringList& n) { seen << QStringLiteral("userPbx %1 %2").arg(id, n.join(QLatin1Char(','))); });
    QObject::connect(d, &Ui::core_dispatcher::userInfo, [&](int64_t, const QString& id, const Data::UserInfo& i) { seen << QStringLiteral("userInfo %1 %2").arg(id, i.friendly); });
    QObject::connect(d, &Ui::core_dispatcher::idInfo, [&](int64_t, const Data::IdInfo& i) { seen << QStringLiteral("idInfo %1 %2").arg(i.sn).arg(int(i.type)); });
    QObject::connect(d, &Ui::core_dispatcher::friendlyUpdate, [&](const QString& id, const Data::Friendly& f) { seen << QStringLiteral("friendly %1 [%2] %3").arg(id, f.name).arg(f.official); });
    QObject::connect(d, &Ui::core_dispatcher::commonChatsGetResult, [&](int64_t, const QList<Data::CommonChatInfo>& l) { seen << QStringLiteral("common %1").arg(l.size()); });
    QObject::connect(d, &Ui::core_dispatcher::contactCounterError, [&](bool e) { seen << QStringLiteral("counterError %1").arg(e); });
    QObject::connect(d, &Ui::core_dispatcher::updateUserState, [&](const QString& id, const Data::LastSeen& ls) { seen << QStringLiteral("userState %1 %2").arg(id).arg(int(ls.state)); });
    QObject::connect(d, &Ui::core_dispatcher::updateStatus, [&](const QString& id, const Statuses::Status& s)
    {
        seen << QStringLiteral("status %1 %2 %3").arg(id, s.code()).arg(s.endTime().isValid());
    });
    Ui::MyInfo()->setAimId(QStringLiteral("me@x"));
    QSignalSpy bots(d->getInfoStorage(), &Logic::InfoStorage::newBotKnown);

    const auto ids = [](core::coll_helper& h, const char* name, std::initializer_list<std::pair<const char*, int64_t>> entries)
    {
        core::ibase_ptr<core::iarray> array(h->create_array());
        for (const auto& [id, time] : entries)
            addCollection(h, array.get(), [id = id, time = time, &h](core::coll_helper& e)
            {
                e.set_value_as_string("aimid", id);
                core::ibase_ptr<core::icollection> ls(h->create_collection());
                core::coll_helper(ls.get(), false).set_value_as_int64("time", time);
                e.set_value_as_collection("lastseen", ls.get());
            });
        h.set_value_as_array(name, array.get());
    };

    struct Case
    {
        const char* name;
        std::function<void(core::coll_helper&)> fill;
        QStringList expected;
    };
    const Case cases[] = {
        {"contacts/get_ignore/result", [](core::coll_helper& h) { setStrings(h, "aimids", {QStringLiteral(" a@x "), QString(), QStringLiteral("  ")}); }, {QStringLiteral("permitDeny 0")}},
        {"contacts/get_ignore/result", {}, {QStringLiteral("permitDeny 1")}},
        {"get_user_last_seen/result", [&](core::coll_helper& h) { ids(h, "ids", {}); }, {}},
        {"get_user_last_seen/result", [&](core::coll_helper& h) { ids(h, "ids", {{"b@x", 5}, {"a@x", 7}, {"b@x", 9}}); },
         {QStringLiteral("lastseen a@x 7"), QStringLiteral("lastseen b@x 5")}},
        {"get_user_pbx_info/result", [](core::coll_helper& h) { h.set_value_as_string("aimid", "me@x"); setStrings(h, "pbx_numbers", {QStringLiteral("1"), QString()}); },
         {QStringLiteral("myPbx 1,")}},
        {"get_user_pbx_info/result", [](core::coll_helper& h) { h.set_value_as_string("aimid", "x@x"); setStrings(h, "pbx_numbers", {QStringLiteral("2")}); },
         {QStringLiteral("userPbx x@x 2")}},
        {"get_user_info/result", [](core::coll_helper& h) { h.set_value_as_string("aimid", "u@x"); h.set_value_as_int("error", 3); h.set_value_as_string("friendly", "U"); h.set_value_as_bool("bot", true); },
         {QStringLiteral("userInfo u@x ")}},
        {"get_user_info/result", [](core::coll_helper& h) { h.set_value_as_string("aimid", "u@x"); h.set_value_as_string("friendly", "U"); },
         {QStringLiteral("userInfo u@x U")}},
        {"friendly/update", [](core::coll_helper& h)
            {
                core::ibase_ptr<core::iarray> list(h->create_array());
                addCollection(h, list.get(), [](core::coll_helper& e) { e.set_value_as_string("sn", "f@x"); e.set_value_as_string("friendly", "  Fred "); e.set_value_as_bool("official", true); });
                core::ibase_ptr<core::ivalue> notACollection(h->create_value());
                notACollection->set_as_int(1);
                list->push_back(notACollection.get());
                h.set_value_as_array("friendly_list", list.get());
            }, {QStringLiteral("friendly f@x [Fred] 1")}},
        {"common_chats/get/result", {}, {}},
        {"common_chats/get/result", [&](core::coll_helper& h) { ids(h, "chats", {{"g@chat", 0}}); }, {QStringLiteral("common 1")}},
        {"contacts/counter/result", {}, {}},
        {"contacts/counter/result", [](core::coll_helper& h) { h.set_value_as_int("error", 2); }, {QStringLiteral("counterError 1")}},
        {"userState", [](core::coll_helper& h) { h.set_value_as_string("aimId", "s@x"); }, {}},
        {"status", [](core::coll_helper& h) { h.set_value_as_string("aimId", "s@x"); }, {}},
        {"status", [](core::coll_helper& h) { h.set_value_as_string("aimId", "s@x"); setStatus(h, "🙂", false); }, {QStringLiteral("status s@x 🙂 0")}},
        {"status", [](core::coll_helper& h) { h.set_value_as_string("aimId", "s@x"); setStatus(h, "🙂", true); }, {QStringLiteral("status s@x 🙂 1")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        seen.clear();
        send(c.name, 1, c.fill);
        deliver();
        EXPECT_EQ(seen, c.expected);
    }
    EXPECT_EQ(bots.size(), 0) << "a failed user-information answer changes no cache";

    // Batch id information fills the display-name cache for users only.
    send("idinfo/getbatch/result", 0, [](core::coll_helper& h)
    {
        core::ibase_ptr<core::iarray> responses(h->create_array());
        const auto entry = [&h, &responses](const char* id, const char* kind, const char* sn, bool bot)
        {
            addCollection(h, responses.get(), [&](core::coll_helper& e)
            {
                e.set_value_as_string("id", id);
                core::ibase_ptr<core::icollection> sub(h->create_collection());
                core::coll_helper s(sub.get(), false);
                s.set_value_as_string("sn", sn);
                s.set_value_as_string("first_name", "Ann");
                s.set_value_as_string("last_name", "Lee");
                s.set_value_as_string("name", "Chat name");
                s.set_value_as_bool("bot", bot);
                e.set_value_as_collection(kind, sub.get());
            });
        };
        entry("ann@x", "user", "ann@x", true);
        entry("", "user", "nobody@x", false);
        entry("chat@x", "chat", "chat@x", false);
        h.set_value_as_array("responses", responses.get());
    });
    deliver();
    // The product allows renaming contacts, so a user's server name is the display name.
    EXPECT_EQ(Logic::getFriendlyContainer()->getFriendly(QStringLiteral("ann@x")), QStringLiteral("Chat name"));
    EXPECT_EQ(Logic::getFriendlyContainer()->getFriendly(QStringLiteral("chat@x")), QStringLiteral("chat@x"));
    EXPECT_EQ(bots.size(), 1);
}

TEST_F(ContactMessagesTest, StatusAndSubscriptionRequests)
{
    Ui::MyInfo()->setAimId(QStringLiteral("me@x"));
    QSignalSpy changed(Logic::getStatusContainer(), &Logic::StatusContainer::statusChanged);
    dispatcher_->setStatus(QStringLiteral("🙂"), 0, QStringLiteral("  "));
    auto set = lastPost("status/set");
    EXPECT_EQ(set.get_value_as_int64("duration"), 0);
    EXPECT_EQ(set.get_value_as_qstring("description"), QStringLiteral("  "));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(Logic::getStatusContainer()->getStatus(QStringLiteral("me@x")).endTime().isValid());
    dispatcher_->setStatus(QStringLiteral("🙂"), 3600, QString());
    EXPECT_FALSE(lastPost("status/set").is_value_exist("description"));
    EXPECT_TRUE(Logic::getStatusContainer()->getStatus(QStringLiteral("me@x")).endTime().isValid());

    EXPECT_GT(dispatcher_->subscribeStatus({}), 0);
    EXPECT_EQ(lastPost("subscribe/status").get_value_as_array("contacts")->size(), 0);
    EXPECT_EQ(dispatcher_->subscribeUserState({}), 0);
    EXPECT_TRUE(core_->postsNamed("subscribe/userState").isEmpty());
    EXPECT_EQ(dispatcher_->unsubscribeUserState({}), 0);

    for (const bool infoOn : {true, false})
    {
        QLoggingCategory::setFilterRules(infoOn ? QStringLiteral("userStateSubscription.info=true") : QStringLiteral("userStateSubscription.info=false"));
        LogCapture log;
        EXPECT_GT(dispatcher_->unsubscribeUserState({QStringLiteral("a"), QStringLiteral("b")}), 0);
        EXPECT_EQ(log.contains(QStringLiteral("Unsubscribe for user state for: QList(\"a\", \"b\")")), infoOn) << log.messages().join(QLatin1Char('\n')).toStdString();
    }
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(core_->postsNamed("unsubscribe/userState").size(), 2);

    dispatcher_->getUserLastSeen({QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(lastPost("get_user_last_seen").get_value_as_qstring_list("contacts"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    dispatcher_->updateRecentAvatarsSize();
    EXPECT_EQ(lastPost("recent_avatars_size/update").get_value_as_int("size"), 52);
}

TEST_F(ContactMessagesTest, AvatarsKeepTheResultFlag)
{
    QList<std::pair<bool, bool>> loaded; // (result, image)
    QObject::connect(dispatcher_, &Ui::core_dispatcher::avatarLoaded, [&](int64_t, const QString&, QPixmap& avatar, int size, bool result)
    {
        EXPECT_EQ(size, 64);
        loaded << std::make_pair(result, !avatar.isNull());
    });
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    const auto avatar = [&](bool result, const QByteArray& bytes)
    {
        send("avatars/get/result", 3, [&](core::coll_helper& h)
        {
            h.set_value_as_bool("result", result);
            h.set_value_as_int("size", 64);
            core::ibase_ptr<core::istream> stream(h->create_stream());
            stream->write(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
            h.set_value_as_stream("avatar", stream.get());
        });
    };
    avatar(true, png);
    avatar(false, png);
    avatar(true, QByteArray("not an image"));
    deliver();
    EXPECT_EQ(loaded, (QList<std::pair<bool, bool>>{{true, true}, {false, false}, {true, false}}));
}
