#include "gui/tests/dispatcher_fixture.h"
#include "gui/tests/log_capture.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/toast_manager.h"
#include "gui/data/kappel_mirror.h"
#include "gui/history_control/page_base.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace
{
    Utils::InterConnector& hub() { return Utils::InterConnector::instance(); }

    class InterConnectorTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            hub().connectToDispatcher(dispatcher_);
            hub().resetAuthParams();
            hub().clearPages();
            core_->posts.clear();
        }

        void TearDown() override
        {
            Utils::KappelMirror::instance().clear();
            Logic::resetContactListModel();
            DispatcherFixture::TearDown();
        }

        QList<QVariantList> reportAuth(const QString& aimsid, const QString& tasks)
        {
            QSignalSpy spy(&hub(), &Utils::InterConnector::authParamsChanged);
            Q_EMIT dispatcher_->authParamsChanged(Data::AuthParams{aimsid, tasks});
            return spy;
        }
    };
}

TEST_F(InterConnectorTest, AuthParamsReportWhichIdentifierChanged)
{
    EXPECT_FALSE(hub().hasAimsid());
    EXPECT_TRUE(hub().getAimsid().isEmpty());

    LogCapture log;
    // The first report counts as a change of both, even with empty identifiers.
    auto spy = reportAuth(QString(), QString());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0], (QVariantList{true, true}));
    EXPECT_FALSE(hub().hasAimsid());
    EXPECT_TRUE(log.contains(QStringLiteral("authChanged (aimsid changed: 1, tasksAimsidChanged: 1)")));

    spy = reportAuth(QStringLiteral("sid1"), QString());
    EXPECT_EQ(spy.value(0), (QVariantList{true, false}));
    EXPECT_TRUE(hub().hasAimsid());
    EXPECT_EQ(hub().getAimsid(), QStringLiteral("sid1"));

    spy = reportAuth(QStringLiteral("sid1"), QString());
    EXPECT_EQ(spy.value(0), (QVariantList{false, false}));

    spy = reportAuth(QStringLiteral("sid1"), QStringLiteral("tasks"));
    EXPECT_EQ(spy.value(0), (QVariantList{false, true}));
    EXPECT_EQ(hub().getTasksAimsid(), QStringLiteral("tasks"));

    hub().resetAuthParams();
    EXPECT_FALSE(hub().hasAimsid());
    EXPECT_TRUE(hub().getTasksAimsid().isEmpty());
    spy = reportAuth(QStringLiteral("sid1"), QStringLiteral("tasks"));
    EXPECT_EQ(spy.value(0), (QVariantList{true, true}));
}

TEST_F(InterConnectorTest, BotCommandsListFollowsTheRemoteConfiguration)
{
    QSignalSpy updated(&hub(), &Utils::InterConnector::botCommandsDisabledChatsUpdated);
    auto publish = [](const char* text)
    {
        ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText(text));
        Q_EMIT hub().kappelUpdated();
    };

    publish(R"({"bots_commands_disabled": ["a@chat", "b@chat"]})");
    EXPECT_EQ(updated.size(), 1);
    EXPECT_TRUE(hub().isBotCommandsDisabled(QStringLiteral("a@chat")));
    EXPECT_FALSE(hub().isBotCommandsDisabled(QStringLiteral("A@chat")));
    EXPECT_FALSE(hub().isBotCommandsDisabled(QStringLiteral("c@chat")));

    publish(R"({"bots_commands_disabled": ["a@chat", "b@chat"], "other": 1})");
    EXPECT_EQ(updated.size(), 1) << "an unchanged list emits nothing";

    publish(R"({"bots_commands_disabled": ["b@chat", "a@chat"]})");
    EXPECT_EQ(updated.size(), 2) << "another order is another list";

    // The dispatcher's configuration update runs the same refresh.
    ASSERT_TRUE(Utils::KappelMirror::instance().updateFromText("{}"));
    Q_EMIT dispatcher_->externalUrlConfigUpdated(0);
    EXPECT_EQ(updated.size(), 3);
    EXPECT_FALSE(hub().isBotCommandsDisabled(QStringLiteral("a@chat")));
}

TEST_F(InterConnectorTest, TemporaryFilesAreDeletedOnlyWhenRemembered)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.filePath(QStringLiteral("kept.bin"));
    const QString temp = dir.filePath(QStringLiteral("temp.bin"));
    for (const auto& path : {kept, temp})
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    LogCapture log;
    Q_EMIT hub().fileUploadFinished(kept);
    EXPECT_TRUE(QFile::exists(kept)) << "a path never added is left alone";

    hub().addTempFile(temp);
    hub().addTempFile(temp);
    Q_EMIT hub().fileUploadFinished(temp);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_TRUE(log.contains(QStringLiteral("removed temp file after upload: ") + temp));

    // Forgotten after the first attempt, whether or not the file could be deleted.
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    hub().addTempFile(missing);
    Q_EMIT hub().fileUploadFinished(missing);
    EXPECT_TRUE(log.contains(QStringLiteral("failed to remove temp file after upload: ") + missing));
    log.clear();
    Q_EMIT hub().fileUploadFinished(missing);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(InterConnectorTest, OneToastManagerPerWindowUntilTheWindowGoes)
{
    EXPECT_EQ(hub().getToastManagerFor(nullptr), nullptr);
    hub().setMainWindow(nullptr);
    EXPECT_EQ(hub().getToastManager(), nullptr);

    auto window = std::make_unique<QWidget>();
    auto manager = hub().getToastManagerFor(window.get());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(hub().getToastManagerFor(window.get()), manager);
    EXPECT_EQ(manager->window(), window.get());

    hub().setMainWindow(window.get());
    EXPECT_EQ(hub().getToastManager(), manager);

    QPointer<Ui::ToastManager> guard(manager);
    window.reset();
    EXPECT_TRUE(guard.isNull()) << "the manager goes with its window";
    EXPECT_EQ(hub().getMainWindow(), nullptr);

    QWidget other;
    auto second = hub().getToastManagerFor(&other);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->window(), &other);
}

TEST_F(InterConnectorTest, PageRegistryFollowsThePagesLives)
{
    EXPECT_EQ(hub().getPage(QStringLiteral("unknown@chat")), nullptr);
    EXPECT_EQ(hub().getPage(QString()), nullptr);
    EXPECT_FALSE(hub().isHistoryPageOpen(QString()));

    auto page = std::make_unique<Ui::HistoryControlPage>(QStringLiteral("a@chat"));
    EXPECT_EQ(hub().getPage(QStringLiteral("a@chat")), page.get());
    EXPECT_EQ(hub().getHistoryPage(QStringLiteral("a@chat")), page.get());
    EXPECT_FALSE(hub().isHistoryPageOpen(QStringLiteral("a@chat")));
    EXPECT_TRUE(hub().getOpenHistoryPages().isEmpty());

    page->setPageOpen(true);
    EXPECT_TRUE(hub().isHistoryPageOpen(QStringLiteral("a@chat")));
    EXPECT_EQ(hub().getOpenHistoryPages().size(), 1);

    EXPECT_FALSE(hub().isContextMenuReplyOnly(QStringLiteral("a@chat")));
    EXPECT_FALSE(hub().isAnyContextMenuReplyOnly());
    page->setInputPanelState(4);
    EXPECT_TRUE(hub().isContextMenuReplyOnly(QStringLiteral("a@chat")));
    EXPECT_TRUE(hub().isAnyContextMenuReplyOnly());
    EXPECT_FALSE(hub().isContextMenuReplyOnly(QStringLiteral("b@chat")));

    // A page that is not a chat page is registered but is no history page.
    Ui::PageBase feed(QStringLiteral("feed"));
    EXPECT_EQ(hub().getPage(QStringLiteral("feed")), &feed);
    EXPECT_EQ(hub().getHistoryPage(QStringLiteral("feed")), nullptr);

    page.reset();
    EXPECT_EQ(hub().getPage(QStringLiteral("a@chat")), nullptr);
    EXPECT_FALSE(hub().isHistoryPageOpen(QStringLiteral("a@chat")));

    hub().clearPages();
    EXPECT_EQ(hub().getPage(QStringLiteral("feed")), nullptr);
}

TEST_F(InterConnectorTest, OpenDialogEndsInThePageOrTheContactList)
{
    auto model = Logic::getContactListModel();
    QSignalSpy selected(model, &Logic::ContactListModel::select);
    QSignalSpy focus(&hub(), &Utils::InterConnector::setFocusOnInput);

    // An empty id clears the current chat and asks for no history.
    model->setCurrent(QStringLiteral("x@chat"), -1, true, false);
    selected.clear();
    hub().closeDialog();
    EXPECT_TRUE(model->selectedContact().isEmpty());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], (QVariantList{QString(), qint64(-1), true, false}));
    EXPECT_TRUE(core_->postsNamed("archive/messages/get").isEmpty());

    // Without a page: the history around the message is asked for and the chat becomes current.
    hub().openDialog(QStringLiteral("a@chat"), 77, false, true);
    const auto posts = core_->postsNamed("archive/messages/get");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(model->selectedContact(), QStringLiteral("a@chat"));
    EXPECT_EQ(selected.value(1), (QVariantList{QStringLiteral("a@chat"), qint64(77), false, true}));
    EXPECT_TRUE(focus.isEmpty());

    // An open page of the chat scrolls to the message instead.
    Ui::HistoryControlPage page(QStringLiteral("b@chat"));
    page.setPageOpen(true);
    QSignalSpy scrolled(&page, &Ui::HistoryControlPage::scrollRequested);
    hub().openDialog(QStringLiteral("b@chat"), 5);
    EXPECT_EQ(scrolled.value(0), (QVariantList{qint64(5)}));
    EXPECT_EQ(focus.value(0), (QVariantList{QStringLiteral("b@chat")}));
    EXPECT_EQ(model->selectedContact(), QStringLiteral("a@chat"));

    // A thread is left to the thread views.
    model->addThread(QStringLiteral("t@thread"), QStringLiteral("a@chat"));
    hub().openDialog(QStringLiteral("t@thread"), 1);
    EXPECT_EQ(model->selectedContact(), QStringLiteral("a@chat"));
    EXPECT_EQ(core_->postsNamed("archive/messages/get").size(), 3);
}

TEST_F(InterConnectorTest, ShortSignalFormsCarryTheirDefaults)
{
    QSignalSpy logout(&hub(), &Utils::InterConnector::logout);
    QSignalSpy fromMiniApp(&hub(), &Utils::InterConnector::openDialogFromMiniApp);
    QSignalSpy header(&hub(), &Utils::InterConnector::showSettingsHeader);
    QSignalSpy byId(&hub(), &Utils::InterConnector::openDialogOrProfileById);

    Q_EMIT hub().openDialogFromMiniApp(QStringLiteral("a@chat"));
    Q_EMIT hub().showSettingsHeader(QStringLiteral("Title"));
    Q_EMIT hub().openDialogOrProfileById(QStringLiteral("id"));
    EXPECT_EQ(fromMiniApp.value(0), (QVariantList{QStringLiteral("a@chat"), qlonglong(-1)}));
    EXPECT_EQ(header.value(0), (QVariantList{QStringLiteral("Title"), QString()}));
    ASSERT_EQ(byId.size(), 1);
    EXPECT_EQ(byId[0][1], QVariant(false));
    EXPECT_FALSE(byId[0][2].value<std::optional<QString>>().has_value());

    // The login flag is cleared after the logout's direct receivers ran.
    hub().setLoginComplete(true);
    Q_EMIT hub().logout();
    EXPECT_EQ(logout.value(0), (QVariantList{true}));
    EXPECT_TRUE(hub().isLoginComplete());
    EXPECT_TRUE(QTest::qWaitFor([]() { return !hub().isLoginComplete(); }));
}

TEST_F(InterConnectorTest, ProviderEditResultGoesToTheCore)
{
    hub().sendProviderEditCallback(QStringLiteral("link"), QStringLiteral("sso"), QStringLiteral("c0de"), QStringLiteral("st"));
    const auto posts = core_->postsNamed("plexa/auth/provider_edit/callback");
    ASSERT_EQ(posts.size(), 1);
    core::coll_helper c(posts[0].collection, false);
    EXPECT_EQ(c.get_value_as_qstring("code"), QStringLiteral("c0de"));
    EXPECT_EQ(c.get_value_as_qstring("state"), QStringLiteral("st"));
    EXPECT_EQ(c.get_value_as_qstring("action"), QStringLiteral("link"));
    EXPECT_EQ(c.get_value_as_qstring("type"), QStringLiteral("sso"));
}

TEST_F(InterConnectorTest, ModifierShortcutTimes)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(hub().getModifierShortcutTime(0), before) << "no entry gives the current time";

    QKeyEvent plain(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    hub().setModifierShortcutTime(&plain, 10);
    EXPECT_GE(hub().getModifierShortcutTime(0), before);

    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    hub().setModifierShortcutTime(&all, 20);
    EXPECT_EQ(hub().getModifierShortcutTime(0), 20);
}

TEST_F(InterConnectorTest, ForwardersWithoutTheirPagesDoNothing)
{
    QSignalSpy sidebar(&hub(), &Utils::InterConnector::sidebarVisibilityChanged);
    QSignalSpy scroll(&hub(), &Utils::InterConnector::scrollThreadToMsg);
    hub().setMainWindow(nullptr);
    EXPECT_EQ(hub().getMainPage(), nullptr);
    EXPECT_EQ(hub().getAppsPage(), nullptr);
    EXPECT_EQ(hub().getContactDialog(), nullptr);
    EXPECT_FALSE(hub().isMainWindowInactive());
    hub().showSidebar(QStringLiteral("a@chat"));
    hub().openThread(QStringLiteral("t"), qint64(1), Ui::highlightsV{});
    hub().showMembersErrors(1, QStringLiteral("a@chat"), new std::map<QString, int>{{QStringLiteral("m"), 3}});
    EXPECT_TRUE(sidebar.isEmpty());
    EXPECT_TRUE(scroll.isEmpty());
    EXPECT_FALSE(hub().isSidebarVisible());
    EXPECT_TRUE(hub().getSidebarAimId().isEmpty());

    hub().setSidebarVisible(true);
    EXPECT_EQ(sidebar.value(0), (QVariantList{true}));
}
