#include "gui/controls/toast.h"
#include "gui/tests/dispatcher_fixture.h"
#include "gui/tests/log_capture.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/general_dialog.h"
#include "gui/gui_coll_helper.h"
#include "gui/data/my_info.h"
#include "gui/search/info_storage.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/message_links.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace
{
    const QString chat = QStringLiteral("g@chat.sendrik");

    struct Msg
    {
        qint64 id;
        bool deleted = false;
        QString threadId;
        bool chatEvent = false;
    };

    class MessageLinksTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            window_.resize(800, 600);
            window_.show();
            Utils::InterConnector::instance().setMainWindow(&window_);
            Utils::InterConnector::instance().clearPages();
            core_->posts.clear();
            selected_ = std::make_unique<QSignalSpy>(Logic::getContactListModel(), &Logic::ContactListModel::select);
        }

        void TearDown() override
        {
            selected_.reset();
            Utils::InterConnector::instance().setMainWindow(nullptr);
            Logic::resetContactListModel();
            DispatcherFixture::TearDown();
        }

        // Answers the last request of that name with the given keys and waits for its handling.
        void reply(const std::string& name, const std::function<void(core::coll_helper&)>& fill)
        {
            const auto posts = core_->postsNamed(name);
            ASSERT_FALSE(posts.isEmpty()) << name;
            const auto handled = core_->posts.size();
            send(name.c_str(), posts.back().seq, fill);
            // The reply is delivered queued: wait until the GUI thread has run it.
            bool delivered = false;
            QTimer::singleShot(0, [&delivered]() { delivered = true; });
            ASSERT_TRUE(QTest::qWaitFor([&delivered]() { return delivered; }));
            QCoreApplication::processEvents();
            (void)handled;
        }

        static void fillMessages(core::coll_helper& c, const QList<Msg>& messages)
        {
            Ui::gui_coll_helper helper(c.get(), false);
            helper.set_value_as_qstring("my_aimid", QStringLiteral("me@example.org"));
            core::ibase_ptr<core::iarray> array(c->create_array());
            for (const auto& m : messages)
            {
                Ui::appendCollection(c.get(), array.get(), [&m](Ui::gui_coll_helper& entry)
                {
                    entry.set_value_as_int64("id", m.id);
                    entry.set_value_as_bool("deleted", m.deleted);
                    if (!m.threadId.isEmpty())
                        entry.set_value_as_qstring("thread_id", m.threadId);
                    if (m.chatEvent)
                    {
                        // A service line carries its event record, as the core sends it.
                        core::ibase_ptr<core::icollection> event(entry->create_collection());
                        core::coll_helper(event.get(), false).set_value_as_int("type", 1);
                        entry.set_value_as_collection("chat_event", event.get());
                    }
                });
            }
            c.set_value_as_array("messages", array.get());
        }

        QStringList toasts() const
        {
            QStringList result;
            for (auto label : window_.findChildren<Ui::Toast*>(QStringLiteral("toast")))
                result << label->getText();
            return result;
        }

        void clearToasts()
        {
            qDeleteAll(window_.findChildren<Ui::Toast*>(QStringLiteral("toast")));
        }

        // The chat the contact list made current, and at which message.
        QVariantList lastSelected() const { return selected_->isEmpty() ? QVariantList() : selected_->last().mid(0, 2); }

        QWidget window_;
        std::unique_ptr<QSignalSpy> selected_;
    };
}

TEST_F(MessageLinksTest, AccessDecidesBeforeTheMessageIsAskedFor)
{
    struct Case
    {
        const char* what;
        bool blocked, pending, isPublic, moderation;
        const char* role;
        bool requestsMessage;
        bool opensAtEnd;
        QString toast;
    };
    const Case cases[] = {
        {"pending beats blocked", true, true, false, false, "", false, true, {}},
        {"blocked member", true, false, true, false, "member", false, false, "You are blocked in the chat or channel, so you cannot view the message"},
        {"private non-member", false, false, false, false, "pending", false, false, "You do not have access to the group or channel to view the message"},
        {"public with moderation", false, false, true, true, "", false, true, {}},
        {"public without moderation", false, false, true, false, "notamember", true, false, {}},
        {"readonly member", false, false, false, false, "readonly", true, false, {}},
        {"capitalised role", false, false, false, false, "Admin", false, false, "You do not have access to the group or channel to view the message"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        core_->posts.clear();
        selected_->clear();
        clearToasts();
        Utils::checkAndOpenMessageLink(c.blocked, c.pending, c.isPublic, c.moderation, QString::fromLatin1(c.role), chat, 42, -1);
        const auto requests = core_->postsNamed("messages/context/get");
        EXPECT_EQ(requests.size(), c.requestsMessage ? 1 : 0);
        if (c.requestsMessage)
        {
            core::coll_helper request(requests[0].collection, false);
            EXPECT_EQ(request.get_value_as_qstring("contact"), chat);
            EXPECT_EQ(request.get_value_as_int64("msgid"), 42);
        }
        EXPECT_EQ(lastSelected(), c.opensAtEnd ? (QVariantList{chat, qint64(-1)}) : QVariantList());
        EXPECT_EQ(toasts(), c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
    }
}

TEST_F(MessageLinksTest, TheFoundMessageOpensAndThenItsThread)
{
    QSignalSpy openThread(&Utils::InterConnector::instance(), qOverload<const QString&, int64_t, const QString&>(&Utils::InterConnector::openThread));
    QSignalSpy scrollThread(&Utils::InterConnector::instance(), &Utils::InterConnector::scrollThreadToMsg);

    Utils::checkAndOpenMessageLink(false, false, false, false, QStringLiteral("member"), chat, 42, 7);
    reply("messages/context/get", [](core::coll_helper& c) { fillMessages(c, {{41}, {42, false, QStringLiteral("thread1")}}); });
    EXPECT_EQ(lastSelected(), (QVariantList{chat, qint64(42)}));

    auto requests = core_->postsNamed("messages/context/get");
    ASSERT_EQ(requests.size(), 2);
    core::coll_helper threadRequest(requests[1].collection, false);
    EXPECT_EQ(threadRequest.get_value_as_qstring("contact"), QStringLiteral("thread1"));
    EXPECT_EQ(threadRequest.get_value_as_int64("msgid"), 7);

    reply("messages/context/get", [](core::coll_helper& c) { fillMessages(c, {{7}}); });
    ASSERT_EQ(openThread.size(), 1);
    EXPECT_EQ(openThread[0], (QVariantList{QStringLiteral("thread1"), qint64(7), chat}));
    ASSERT_EQ(scrollThread.size(), 1);
    EXPECT_TRUE(toasts().isEmpty());

    // A missing thread message still opens the thread, then says so.
    Utils::checkAndOpenMessageLink(false, false, false, false, QStringLiteral("member"), chat, 42, 8);
    reply("messages/context/get", [](core::coll_helper& c) { fillMessages(c, {{42, false, QStringLiteral("thread1")}}); });
    reply("messages/context/get", [](core::coll_helper& c) { fillMessages(c, {{8, true}}); });
    EXPECT_EQ(openThread.size(), 2);
    EXPECT_EQ(scrollThread.size(), 1);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("The message was not found")});
}

TEST_F(MessageLinksTest, MissingDeletedAndServiceMessagesAreNotShown)
{
    const QList<Msg> replies[] = {{}, {{42, true}}, {{42, false, {}, true}}, {{43}}};
    for (const auto& list : replies)
    {
        selected_->clear();
        clearToasts();
        Utils::checkAndOpenMessageLink(false, false, true, false, QStringLiteral("member"), chat, 42, 7);
        reply("messages/context/get", [&list](core::coll_helper& c) { fillMessages(c, list); });
        EXPECT_EQ(lastSelected(), (QVariantList{chat, qint64(-1)})) << "the chat opens at its end";
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("The message was not found")});
    }

    // A pinned message that is gone opens nothing.
    selected_->clear();
    clearToasts();
    Utils::checkAndOpenChatMessage(chat, 42);
    reply("messages/context/get", [](core::coll_helper& c) { fillMessages(c, {{42, true}}); });
    EXPECT_TRUE(selected_->isEmpty());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("The message was not found")});

    Utils::checkAndOpenChatMessage(chat, 42);
    reply("messages/context/get", [](core::coll_helper& c) { fillMessages(c, {{42}}); });
    EXPECT_EQ(lastSelected(), (QVariantList{chat, qint64(42)}));

    core_->posts.clear();
    clearToasts();
    LogCapture log;
    Utils::checkAndOpenChatMessage(chat, -1);
    Utils::checkAndOpenChatMessage(QString(), 5);
    EXPECT_TRUE(core_->posts.isEmpty());
    EXPECT_EQ(toasts().size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("invalid message info: contact=g@chat.sendrik, id=-1")));
}

TEST_F(MessageLinksTest, NicksAreLookedUpOnceAndErrorsNamed)
{
    Utils::openMessageLink(QStringLiteral("nick"), 42, -1);
    auto infoRequests = core_->postsNamed("chats/info/get");
    ASSERT_EQ(infoRequests.size(), 1);
    core::coll_helper request(infoRequests[0].collection, false);
    EXPECT_EQ(request.get_value_as_qstring("stamp"), QStringLiteral("nick"));
    EXPECT_EQ(request.get_value_as_int("limit", -1), 0);

    reply("chats/info/get", [](core::coll_helper& c) { c.set_value_as_int("error", 5); });
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("There is no chat or channel with that name")});
    EXPECT_TRUE(core_->postsNamed("messages/context/get").isEmpty());

    // The same error for a nick opened as a chat has the general text.
    clearToasts();
    EXPECT_EQ(Utils::openDialogOrProfile(QStringLiteral("nick"), Utils::OpenDOPParam::stamp), Utils::OpenDOPResult::dialog);
    reply("chats/info/get", [](core::coll_helper& c) { c.set_value_as_int("error", 5); });
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Chat does not exist or it is hidden by privacy settings")});

    // A successful answer is kept: the next link by that nick asks for no chat info.
    Utils::openDialogOrProfile(QStringLiteral("nick"), Utils::OpenDOPParam::stamp);
    reply("chats/info/get", [](core::coll_helper& c)
    {
        Ui::gui_coll_helper h(c.get(), false);
        h.set_value_as_int("error", 0);
        h.set_value_as_qstring("aimid", chat);
        h.set_value_as_qstring("stamp", QStringLiteral("nick"));
        h.set_value_as_qstring("your_role", QStringLiteral("member"));
    });
    EXPECT_EQ(lastSelected(), (QVariantList{chat, qint64(-1)}));
    EXPECT_EQ(dispatcher_->getInfoStorage()->aimIdByStamp(QStringLiteral("nick")), chat);

    core_->posts.clear();
    Utils::openMessageLink(QStringLiteral("nick"), 42, -1);
    EXPECT_TRUE(core_->postsNamed("chats/info/get").isEmpty());
    EXPECT_EQ(core_->postsNamed("messages/context/get").size(), 1);

    // The storage's own blocked mark counts too.
    core_->posts.clear();
    clearToasts();
    dispatcher_->getInfoStorage()->setYouBlocked(chat, true);
    Utils::openMessageLink(QStringLiteral("nick"), 42, -1);
    EXPECT_TRUE(core_->postsNamed("messages/context/get").isEmpty());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("You are blocked in the chat or channel, so you cannot view the message")});
}

TEST_F(MessageLinksTest, IdsOpenChatsOrProfiles)
{
    QSignalSpy profile(&Utils::InterConnector::instance(), &Utils::InterConnector::profileSettingsShow);
    QSignalSpy close(&Utils::InterConnector::instance(), &Utils::InterConnector::closeAnySemitransparentWindow);
    QSignalSpy history(&Utils::InterConnector::instance(), &Utils::InterConnector::addPageToDialogHistory);

    EXPECT_EQ(Utils::openDialogOrProfile(QStringLiteral("stranger@example.org")), Utils::OpenDOPResult::profile);
    EXPECT_EQ(profile.size(), 1);
    ASSERT_EQ(close.size(), 1);
    EXPECT_EQ(close[0][0].value<Utils::CloseWindowInfo>(), (Utils::CloseWindowInfo{-1, 1}));

    Logic::getContactListModel()->addContact(QStringLiteral("friend@example.org"));
    EXPECT_EQ(Utils::openDialogOrProfile(QStringLiteral("friend@example.org")), Utils::OpenDOPResult::dialog);
    EXPECT_EQ(lastSelected(), (QVariantList{QStringLiteral("friend@example.org"), qint64(-1)}));
    EXPECT_EQ(history.size(), 1);
    EXPECT_EQ(core_->postsNamed("idinfo/get").size(), 1) << "names are asked for while only the id is known";

    EXPECT_EQ(Utils::openDialogOrProfile(chat), Utils::OpenDOPResult::dialog);
    EXPECT_EQ(history.last(), (QVariantList{QStringLiteral("friend@example.org")}));
    // The chat that is already shown: its profile instead.
    EXPECT_EQ(Utils::openDialogOrProfile(chat), Utils::OpenDOPResult::profile);
    EXPECT_EQ(profile.last(), (QVariantList{chat}));
}

TEST_F(MessageLinksTest, CancellingAJoinRequestAsksFirst)
{
    Logic::getContactListModel()->setChannel(chat, true);
    auto answer = [](const char* button, QString* text)
    {
        auto timer = new QTimer();
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, button, text]()
        {
            auto dialog = Ui::GeneralDialog::activeInstance();
            if (!dialog)
                return;
            timer->deleteLater();
            timer->stop();
            for (auto label : dialog->findChildren<QLabel*>(QStringLiteral("textLabel")))
                *text = label->text();
            QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        });
        timer->start();
    };

    QString text;
    answer("left_button", &text);
    Utils::cancelJoinRequest(chat);
    EXPECT_TRUE(core_->postsNamed("livechat/join/cancel").isEmpty());
    EXPECT_EQ(text, QStringLiteral("After canceling the request, the channel will disappear from the chat list"));

    answer("acceptButton", &text);
    Utils::cancelJoinRequest(chat);
    const auto posts = core_->postsNamed("livechat/join/cancel");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(core::coll_helper(posts[0].collection, false).get_value_as_qstring("sn"), chat);

    Utils::cancelJoinRequest(QString());
    EXPECT_EQ(core_->postsNamed("livechat/join/cancel").size(), 1);
}

TEST_F(MessageLinksTest, ArchiveStatisticsCarryTheChatsState)
{
    Ui::MyInfo()->setAimId(QStringLiteral("me@example.org"));
    Logic::getContactListModel()->setUnreads(chat, 3, true);
    Utils::sendArchiveStatistics(105, chat, QStringLiteral("context_menu"));
    const auto posts = core_->postsNamed("stats_event");
    ASSERT_EQ(posts.size(), 1);
    core::coll_helper c(posts[0].collection, false);
    EXPECT_EQ(c.get_value_as_int("event"), 105);
    QStringList props;
    Ui::forEachCollection(c.get_value_as_array("props"), [&props](const core::coll_helper& p)
    {
        props << p.get_value_as_qstring("name") + u'=' + p.get_value_as_qstring("value");
    });
    EXPECT_EQ(props, (QStringList{"chatId=g@chat.sendrik", "chatType=group", "entryPoint=context_menu", "hasMention=true", "unreadCount=3", "userId=me@example.org"}));
}
