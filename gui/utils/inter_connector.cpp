#include "gui/utils/inter_connector.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/toast_manager.h"
#include "gui/core_dispatcher.h"
#include "gui/history_control/page_base.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/features.h"
#include "gui/utils/migration.h"
#include "gui/utils/web_engine_storage.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtGui/QKeyEvent>
#include <QtWebEngineCore/QWebEngineProfile>

Q_LOGGING_CATEGORY(lcHub, "interConnector")

namespace
{
    void notAvailable(const char* what)
    {
        qCInfo(lcHub, "%s: not available in this build", what);
    }
}

namespace Utils
{
    InterConnector::InterConnector()
    {
        // The category outlives the hub: its destructor still logs.
        (void)lcHub();
        qRegisterMetaType<Utils::CloseWindowInfo>();
        qRegisterMetaType<Utils::ContactKey>();
        qRegisterMetaType<Utils::FileSharingId>();
        qRegisterMetaType<Utils::MiniApps::MailtoParameters>();
        qRegisterMetaType<Utils::MiniApps::CalendarEventParameters>();
        qRegisterMetaType<Utils::MiniApps::OpenParameters>();
        qRegisterMetaType<Ui::MediaContentType>();
        qRegisterMetaType<Ui::highlightsV>("Ui::highlightsV");
        qRegisterMetaType<HistoryControl::ChatEventInfoSptr>();
        qRegisterMetaType<Ui::PageBase*>();

        connect(this, &InterConnector::kappelUpdated, this, &InterConnector::refreshConfiguration);
        // Queued: runs after every direct receiver of these signals.
        connect(this, &InterConnector::loginCompleted, this, &InterConnector::refreshConfiguration, Qt::QueuedConnection);
        connect(this, &InterConnector::logout, this, [this]() { loginComplete_ = false; }, Qt::QueuedConnection);
        connect(this, &InterConnector::fileUploadFinished, this, &InterConnector::onFileUploadFinished);

        refreshConfiguration();
    }

    InterConnector::~InterConnector()
    {
        const auto paths = tempFiles_;
        for (const auto& path : paths)
            removeTempFile(path, true);
        qDeleteAll(toastManagers_);
    }

    InterConnector& InterConnector::instance()
    {
        static InterConnector hub;
        return hub;
    }

    void InterConnector::connectToDispatcher(Ui::core_dispatcher* dispatcher)
    {
        connect(dispatcher, &Ui::core_dispatcher::authParamsChanged, this, &InterConnector::onAuthParamsChanged, Qt::UniqueConnection);
        connect(dispatcher, &Ui::core_dispatcher::externalUrlConfigUpdated, this, &InterConnector::refreshConfiguration, Qt::UniqueConnection);
    }

    void InterConnector::refreshConfiguration()
    {
        auto chats = Features::botsCommandsDisabledChats();
        if (chats != botCommandsDisabled_)
        {
            botCommandsDisabled_ = std::move(chats);
            Q_EMIT botCommandsDisabledChatsUpdated();
        }

        // After the remote or host configuration changed, or a sign-in completed: the additional
        // themes are applied again once themes are loaded.
        if (loginComplete_ && Styling::isThemesMetaLoaded())
            Styling::getThemesContainer().applyStartupAdditionalTheme();
    }

    void InterConnector::onAuthParamsChanged(const Data::AuthParams& params)
    {
        const auto previous = std::exchange(authParams_, params);
        const bool aimsidChanged = !previous || previous->aimsid != params.aimsid;
        const bool tasksAimsidChanged = !previous || previous->tasksAimsid != params.tasksAimsid;
        qCInfo(lcHub, "authChanged (aimsid changed: %d, tasksAimsidChanged: %d)", aimsidChanged ? 1 : 0, tasksAimsidChanged ? 1 : 0);
        Q_EMIT authParamsChanged(aimsidChanged, tasksAimsidChanged);
    }

    const Data::AuthParams& InterConnector::authParams() const
    {
        static const Data::AuthParams empty;
        return authParams_ ? *authParams_ : empty;
    }

    QString InterConnector::getAimsid() const { return authParams_ ? authParams_->aimsid : QString(); }
    bool InterConnector::hasAimsid() const { return authParams_ && !authParams_->aimsid.isEmpty(); }
    QString InterConnector::getTasksAimsid() const { return authParams_ ? authParams_->tasksAimsid : QString(); }

    void InterConnector::onFileUploadFinished(const QString& path)
    {
        if (tempFiles_.contains(path))
            removeTempFile(path, false);
    }

    void InterConnector::removeTempFile(const QString& path, bool onShutdown)
    {
        const QByteArray utf8 = path.toUtf8();
        if (QFile::remove(path))
            qCInfo(lcHub, onShutdown ? "removed temp file on shutdown: %s" : "removed temp file after upload: %s", utf8.constData());
        else
            qCWarning(lcHub, onShutdown ? "failed to remove temp file on shutdown: %s" : "failed to remove temp file after upload: %s", utf8.constData());
        tempFiles_.remove(path);
    }

    Ui::ToastManager* InterConnector::getToastManager()
    {
        return getToastManagerFor(mainWindow_.data());
    }

    Ui::ToastManager* InterConnector::getToastManagerFor(QObject* window)
    {
        if (!window)
            return nullptr;
        if (const auto it = toastManagers_.constFind(window); it != toastManagers_.cend())
            return *it;

        connect(window, &QObject::destroyed, this, [this](QObject* gone)
        {
            // Only windows are registered; the pointer is used as a key, never dereferenced.
            if (auto manager = toastManagers_.take(gone))
                delete manager;
        });
        auto manager = new Ui::ToastManager(window);
        toastManagers_.insert(window, manager);
        return manager;
    }

    QWebEngineProfile* InterConnector::getLocalWebProfile()
    {
        if (localWebProfile_)
            return localWebProfile_;
        localWebProfile_ = new QWebEngineProfile(QStringLiteral("local"), mainWindow_.data());
        connect(localWebProfile_, &QObject::destroyed, this, [this]() { localWebProfile_ = nullptr; });
        setWebEngineProfilePaths(localWebProfile_);
        migrateCookies(localWebProfile_);
        return localWebProfile_;
    }

    void InterConnector::addPage(Ui::PageBase* page)
    {
        if (page)
            pages_[page->aimId()] = page;
    }

    void InterConnector::removePage(Ui::PageBase* page)
    {
        if (page)
            pages_.erase(page->aimId());
    }

    QWidget* InterConnector::getPage(const QString& chatId) const
    {
        if (chatId.isEmpty())
            return nullptr;
        const auto it = pages_.find(chatId);
        return it == pages_.end() ? nullptr : it->second.data();
    }

    Ui::HistoryControlPage* InterConnector::getHistoryPage(const QString& chatId) const
    {
        return qobject_cast<Ui::HistoryControlPage*>(getPage(chatId));
    }

    QList<QPointer<Ui::HistoryControlPage>> InterConnector::getOpenHistoryPages() const
    {
        QList<QPointer<Ui::HistoryControlPage>> result;
        for (const auto& [id, page] : pages_)
        {
            if (auto history = qobject_cast<Ui::HistoryControlPage*>(page.data()); history && history->isPageOpen())
                result.push_back(history);
        }
        return result;
    }

    bool InterConnector::isHistoryPageOpen(const QString& chatId) const
    {
        if (chatId.isEmpty())
            return false;
        const auto pages = getOpenHistoryPages();
        return std::any_of(pages.cbegin(), pages.cend(), [&chatId](const auto& page) { return page && page->aimId() == chatId; });
    }

    bool InterConnector::isContextMenuReplyOnly(const QString& chatId) const
    {
        const auto page = getHistoryPage(chatId);
        return page && page->isPageOpen() && page->isContextMenuReplyOnly();
    }

    bool InterConnector::isAnyContextMenuReplyOnly() const
    {
        const auto pages = getOpenHistoryPages();
        return std::any_of(pages.cbegin(), pages.cend(), [](const auto& page) { return page && page->isContextMenuReplyOnly(); });
    }

    // The apps page, the messenger page, the chat area, the sidebar and the tasks mini-app are
    // parts of the main window that this build does not have: their getters answer null and the
    // forwarders to them do nothing.
    Ui::AppsPage* InterConnector::getAppsPage() const { return nullptr; }
    Ui::MainPage* InterConnector::getMainPage() const { return nullptr; }
    Ui::ContactDialog* InterConnector::getContactDialog() const { return nullptr; }
    Ui::MiniAppWebViewPage* InterConnector::getTasksAppPage() const { return nullptr; }
    Ui::WebAppPage* InterConnector::getTasksWebAppPage() const { return nullptr; }
    bool InterConnector::isSidebarVisible() const { return false; }
    QString InterConnector::getSidebarAimId() const { return {}; }
    QString InterConnector::getSidebarPageText() const { return {}; }
    bool InterConnector::isSidebarShowingThread() const { return false; }

    void InterConnector::openDialog(const QString& chatId, qint64 messageId, bool select, bool extraFlag)
    {
        auto model = Logic::getContactListModel();
        if (chatId.isEmpty())
        {
            model->setCurrent(QString(), -1, true, false);
            return;
        }

        if (auto dispatcher = Ui::GetDispatcher())
        {
            Ui::GetMessagesParams params;
            params.from = messageId;
            params.countEarly = 30;
            params.countLater = 30;
            dispatcher->getMessages(chatId, params);
        }

        const auto pages = getOpenHistoryPages();
        for (const auto& page : pages)
        {
            if (page && page->aimId() == chatId)
            {
                page->scrollToMessage(messageId);
                Q_EMIT setFocusOnInput(chatId);
                return;
            }
        }

        if (!model->isThread(chatId))
            model->setCurrent(chatId, messageId, select, extraFlag);
    }

    void InterConnector::closeDialog()
    {
        openDialog(QString(), -1, true, false);
    }

    void InterConnector::openThread(const QString& threadId, qint64 messageId, const Ui::highlightsV& highlights)
    {
        if (!getMainPage())
        {
            notAvailable("openThread");
            return;
        }
        Q_EMIT scrollThreadToMsg(threadId, messageId, highlights);
    }

    void InterConnector::closeThreadInfo(const QString&)
    {
        if (!getMainPage())
            notAvailable("closeThreadInfo");
    }

    void InterConnector::showSidebar(const QString&)
    {
        if (!getMainPage())
            notAvailable("showSidebar");
    }

    void InterConnector::showGroupProfilePage(const QString&)
    {
        if (!getMainPage())
            notAvailable("showGroupProfilePage");
    }

    void InterConnector::setSidebarVisible(bool visible)
    {
        Q_EMIT sidebarVisibilityChanged(visible);
    }

    void InterConnector::updateSidebar(const QString&)
    {
        if (!getMainPage())
            notAvailable("updateSidebar");
    }

    void InterConnector::openSurvey(int, const QUrlQuery&)
    {
        if (!getMainPage())
            notAvailable("openSurvey");
    }

    void InterConnector::showMembersErrors(int, const QString&, std::map<QString, int>* errors)
    {
        delete errors;
        if (!getMainPage())
            notAvailable("showMembersErrors");
    }

    void InterConnector::sendProviderEditCallback(const QString& action, const QString& type, const QString& code, const QString& state)
    {
        if (auto dispatcher = Ui::GetDispatcher())
            dispatcher->sendProviderEditCallback(code, state, action, type);
    }

    void InterConnector::leaveCurrentChat()
    {
        if (!getMainPage())
            notAvailable("leaveCurrentChat");
    }

    void InterConnector::showCurrentChatProfile()
    {
        if (!getMainPage())
            notAvailable("showCurrentChatProfile");
    }

    bool InterConnector::isMainWindowInactive() const
    {
        if (!mainWindow_)
            return false;
        return !(mainWindow_->isActiveWindow() && !mainWindow_->isMinimized());
    }

    void InterConnector::setModifierShortcutTime(const QKeyEvent* event, qint64 msecsSinceEpoch)
    {
        if (!event)
            return;
        const auto all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
        if ((event->modifiers() & all) == all)
            shortcutTimes_[0] = msecsSinceEpoch;
    }

    qint64 InterConnector::getModifierShortcutTime(int kind) const
    {
        const auto it = shortcutTimes_.constFind(kind);
        return it == shortcutTimes_.cend() ? QDateTime::currentMSecsSinceEpoch() : *it;
    }
}
