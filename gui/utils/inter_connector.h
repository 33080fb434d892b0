#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <map>
#include <optional>
#include <unordered_map>

#include "gui/types/auth_params.h"
#include "gui/types/hub_types.h"

class QAbstractItemModel;
class QKeyEvent;
class QUrlQuery;
class QWebEngineProfile;

namespace Ui
{
    class core_dispatcher;
    class HistoryControlPage;
    class PageBase;
    class ToastManager;
    class AppsPage;
    class MainPage;
    class ContactDialog;
    class MiniAppWebViewPage;
    class WebAppPage;
}

namespace Qml
{
    class Engine;
}

namespace Utils
{
    // The GUI-wide signal hub: widgets that do not know each other emit and connect here, and
    // the few pieces of shared GUI state without a better owner live here.
    class InterConnector : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        // Settings pages and the settings header.
        void profileSettingsShow(const QString& uin);
        void sharedProfileShow(const QString& uin);
        void profileSettingsBack();
        void profileSettingsUpdateInterface();
        void myProfileBack();
        void themesSettingsOpen();
        void generalSettingsShow(const QString& settingId);
        void generalSettingsBack();
        void generalSettingsContactUsShown();
        void changeContactUsWidgetCheckState();
        void showDebugSettings();
        void leaveFoldersSettings();
        void attachPhoneBack();
        void attachUinBack();
        void showSettingsHeader(const QString& _text, const QString& _rightText = QString());
        void setSettingsHeaderRightText(const QString& text);
        void setSettingsHeaderRightTextEnabled(bool value);
        void hideSettingsHeader();
        void headerBack();

        // Pages, navigation and the dialog history.
        void popPagesToRoot();
        void currentPageChanged();
        void switchToArchive();
        void contacts();
        void compactModeChanged();
        void vuziBoxOpened();
        void goToPrevAppFromDialogs();
        void showContactListPlaceholder();
        void hideContactListPlaceholder();
        void showRecentsPlaceholder();
        void hideRecentsPlaceholder();
        void historyControlPageFocusIn(const QString&);
        void historyControlPageReady(Ui::PageBase* page);
        void dialogClosed(const QString& _aimid, bool _isCurrent);
        void addPageToDialogHistory(const QString& _aimid);
        void clearDialogHistory();
        void pageAddedToDialogHistory();
        void noPagesInDialogHistory();
        void openDialogOrProfileById(const QString& _id, bool _forceDialogOpen = false, std::optional<QString> _botParams = std::nullopt);
        void openDialogFromMiniApp(const QString& _aimId, qlonglong _id = -1);
        void openDialogGallery(const QString& _aimid, Ui::MediaContentType _contentType);
        void openDialogScheduled(const QString& aimid);
        void forceRefreshList(QAbstractItemModel*, bool);
        void foldersViewChanged();
        void foldersOrderChanged(const QList<int>& idList);

        // Windows, pop-ups and overlays.
        void closeAnyPopupWindow(const Utils::CloseWindowInfo& _info);
        void closeAnySemitransparentWindow(const Utils::CloseWindowInfo& _info);
        void closeAnyPopupMenu();
        void acceptGeneralDialog();
        void mainWindowResized();
        void updateTitleButtons();
        void showHeads();
        void hideHeads();
        void zoomButtonClicked();
        void trayIconThemeChanged();
        void stopTooltipTimer();
        void loaderOverlayShow();
        void loaderOverlayHide();
        void loaderOverlayCancelled();
        void showMainWindowLoader();
        void hideMainWindowLoader();
        void mainWindowLoaderCancelled();
        void imageCropDialogIsShown(QWidget*);
        void imageCropDialogIsHidden(QWidget*);
        void imageCropDialogMoved(QWidget*);
        void imageCropDialogResized(QWidget*);

        // Sidebar and chat members.
        void closeSidebar();
        void closeWebViewOverlaySidebar();
        void sidebarVisibilityChanged(bool _visible);
        void showPendingMembers();
        void refreshGroupInfo();
        void updateActiveChatMembersModel(const QString& _aimId);
        void showAddToDisallowedInvitersDialog();
        void selectContactsWidgetClosedByEscape();

        // Search.
        void startSearchInDialog(const QString& _aimId, const QString& _pattern = QString());
        void disableSearchInDialog();
        void resetSearchResults();
        void startSearchHashtag(const QString&);
        void searchTaskHashtag(const QString& _hashtag);
        void setSearchFocus();
        void setContactSearchFocus();
        void searchEnd();
        void fastDropSearch();
        void searchClosed();
        void hideSearchDropdown();
        void showSearchDropdownAddContact();
        void showSearchDropdownFull();
        void startSearchInThread(const QString& _aimId, const QString& _pattern = QString());
        void threadSearchClosed();
        void threadCloseClicked(bool _searchActive);
        void threadSearchButtonDeactivate();

        // Chat history, input panel and bots.
        void chatEvents(const QString&, const QList<HistoryControl::ChatEventInfoSptr>&);
        void logHistory(const QString&);
        void historyInsertedMessages(const Utils::ContactKey& contactKey);
        void historyCleared(const Utils::ContactKey& contactKey);
        void historyReady(const Utils::ContactKey& contactKey);
        void setFocusOnInput(const QString& _contact = QString());
        void clearInputText();
        void clearInputQuotes(const QString& _contact);
        void messageSent(const QString& _contact);
        void inputTextUpdated(const QString& _contact);
        void reloadDraft(const QString& _contact);
        void filesWidgetOpened(const QString& _contact);
        void hideMentionCompleter();
        void showStickersStore();
        void showStickersPicker();
        void chatFontParamsChanged();
        void emojiSizeChanged();
        void addReactionPlateActivityChanged(const QString& _contact, bool _active);
        void startPttRecord();
        void stopPttRecord();
        void pttProgressChanged(qlonglong, const Utils::FileSharingId&, int);
        void fileUploadFinished(const QString& filePath);
        void sendBotCommand(const QString& _command);
        void startBot();
        void botCommandsDisabledChatsUpdated();

        // Threads.
        void openThread(const QString& _aimid, int64_t _msgId, const QString& _fromPage = QString());
        void scrollThreadFeedToMsg(const QString& _threadId, int64_t _msgId);
        void scrollThreadToMsg(const QString& _threadId, int64_t _msgId, const Ui::highlightsV& _highlights = {});

        // Session, account and sign-in.
        void logout(bool clearData = true);
        void authError(int _error);
        void loginCompleted();
        void authParamsChanged(bool aimsidChanged, bool tasksAimsidChanged);
        void phoneAttached(bool);
        void phoneAttachmentCancelled();
        void fullPhoneNumber(const QString& _code, const QString& _number);
        void addByNick();
        void setAvatar(qlonglong _seq, int error);
        void setAvatarId(const QString&);
        void showUnsupportedInFederationErrorMessage(int error);
        void onOpenAuthModalResponse(const QString& _requestId, const QString& _redirectUrlQuery);
        void onAuthBrowserResponse(qlonglong _code, const QString& _token, const QString& _reason);
        void onProviderAuthBrowserResponse(const QString& code, const QString& state);
        void appSelfAuthorized(const QString& _type);

        // Application state and configuration.
        void activationChanged(bool _isActiveNow);
        void applicationActivated();
        void applicationDeactivated();
        void applicationLocked();
        void schemeUrlClicked(const QString& url);
        void schemeFileOpen(const QString& path);
        void downloadPathUpdated();
        void kappelUpdated();
        void themesListChanged();
        void additionalThemesChanged();
        void openStatusPicker();

        // Mini-apps, mail and calendar.
        void webAppTasksSelected();
        void requestApp(const QString& _appId, const Utils::MiniApps::OpenParameters& _parameters);
        void updateMiniAppCounter(const QString& _miniAppId, int _counter);
        void composeEmail(const Utils::MiniApps::MailtoParameters& _param);
        void processCalendarEvent(const Utils::MiniApps::CalendarEventParameters& _parameters);
        void newCalendarEvent(const QString& subject);
        void calendarNotificationFolderSelected(const QString& selected = QString());
        void calendarNotificationFoldersChanged(const QJsonArray& folderList, const QString& selected);

        // Calls, groups and channels.
        void rejectVideoWindowConfirmHangup();
        void inviteZMSUrl();
        void addUserToCall();
        void videoWindowAnimateFinished();
        void videoVindowActiveChanged(bool _active);
        void incomingCallAlert();
        void callPeersNumberChanged(int _number);
        void createGroupChat();
        void createChannel();

    public:
        static InterConnector& instance();
        ~InterConnector() override;

        void connectToDispatcher(Ui::core_dispatcher* dispatcher);

        // Main window and QML engine.
        void setMainWindow(QWidget* window) { mainWindow_ = window; }
        QWidget* getMainWindow() const { return mainWindow_; }
        Ui::AppsPage* getAppsPage() const;
        Ui::MainPage* getMainPage() const;
        Ui::ContactDialog* getContactDialog() const;
        Ui::MiniAppWebViewPage* getTasksAppPage() const;
        Ui::WebAppPage* getTasksWebAppPage() const;
        void setQmlEngine(Qml::Engine* engine) { qmlEngine_ = engine; }
        Qml::Engine* getQmlEngine() const { return qmlEngine_; }
        void setQmlEngineObject(QObject* engine) { qmlEngineObject_ = engine; }
        QObject* getQmlEngineObject() const { return qmlEngineObject_; }
        Ui::ToastManager* getToastManager();
        Ui::ToastManager* getToastManagerFor(QObject* window);
        QWebEngineProfile* getLocalWebProfile();

        // Flags and identifiers.
        void setDragOverlay(bool value) { dragOverlay_ = value; }
        bool isDragOverlay() const { return dragOverlay_; }
        void setLoginComplete(bool complete) { loginComplete_ = complete; }
        bool isLoginComplete() const { return loginComplete_; }
        const Data::AuthParams& authParams() const;
        QString getAimsid() const;
        bool hasAimsid() const;
        QString getTasksAimsid() const;
        void resetAuthParams() { authParams_.reset(); }
        bool isBotCommandsDisabled(const QString& chatId) const { return botCommandsDisabled_.contains(chatId); }
        void addTempFile(const QString& path) { tempFiles_.insert(path); }

        // Open pages.
        void addPage(Ui::PageBase* page);
        void removePage(Ui::PageBase* page);
        void clearPages() { pages_.clear(); }
        QWidget* getPage(const QString& chatId) const;
        Ui::HistoryControlPage* getHistoryPage(const QString& chatId) const;
        QList<QPointer<Ui::HistoryControlPage>> getOpenHistoryPages() const;
        bool isHistoryPageOpen(const QString& chatId) const;
        bool isContextMenuReplyOnly(const QString& chatId) const;
        bool isAnyContextMenuReplyOnly() const;

        // Navigation; a forwarder whose window or page is missing does nothing.
        void openDialog(const QString& chatId, qint64 messageId = -1, bool select = true, bool extraFlag = false);
        void closeDialog();
        void openThread(const QString& threadId, qint64 messageId, const Ui::highlightsV& highlights = {});
        void closeThreadInfo(const QString& threadId);
        void showSidebar(const QString& chatId);
        void showGroupProfilePage(const QString& chatId);
        void setSidebarVisible(bool visible);
        bool isSidebarVisible() const;
        QString getSidebarAimId() const;
        QString getSidebarPageText() const;
        bool isSidebarShowingThread() const;
        void updateSidebar(const QString& chatId);
        void openSurvey(int surveyId, const QUrlQuery& query);
        void showMembersErrors(int operation, const QString& chatId, std::map<QString, int>* errors);
        void sendProviderEditCallback(const QString& action, const QString& type, const QString& code, const QString& state);
        void leaveCurrentChat();
        void showCurrentChatProfile();
        bool isMainWindowInactive() const;

        // When the modifier shortcuts were last pressed, by kind (0: Control, Alt and Shift).
        void setModifierShortcutTime(const QKeyEvent* event, qint64 msecsSinceEpoch);
        void setModifierShortcutTime(int kind, qint64 msecsSinceEpoch) { shortcutTimes_[kind] = msecsSinceEpoch; }
        qint64 getModifierShortcutTime(int kind) const;

    private Q_SLOTS:
        void onAuthParamsChanged(const Data::AuthParams& params);
        void refreshConfiguration();
        void onFileUploadFinished(const QString& path);

    private:
        InterConnector();
        void removeTempFile(const QString& path, bool onShutdown);

        QPointer<QWidget> mainWindow_;
        Qml::Engine* qmlEngine_ = nullptr;
        QObject* qmlEngineObject_ = nullptr;
        bool dragOverlay_ = false;
        bool loginComplete_ = false;
        std::optional<Data::AuthParams> authParams_;
        std::unordered_map<QString, QPointer<Ui::PageBase>> pages_;
        QWebEngineProfile* localWebProfile_ = nullptr;
        QStringList botCommandsDisabled_;
        QSet<QString> tempFiles_;
        QHash<QObject*, Ui::ToastManager*> toastManagers_;
        QHash<int, qint64> shortcutTimes_;
    };
}
