#pragma once

#include "core/iface.h"
#include "gui/gui_coll_helper.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtNetwork/QSslCertificate>

#include <map>

#include <functional>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gui/types/auth_params.h"
#include "gui/types/contact.h"
#include "gui/statuses/status.h"
#include "gui/data/dlg_state.h"
#include "gui/data/message_reader.h"
#include "gui/data/smartreply_suggest.h"
#include "gui/data/typing_fires.h"
#include "gui/data/session_info.h"
#include "gui/data/provider_info.h"
#include "gui/utils/proxy_settings.h"

class QTimer;
class FederationInfoContainer;

namespace Logic
{
    class InfoStorage;
}

namespace voip_proxy
{
    class VoipController;
}

Q_DECLARE_METATYPE(QSharedPointer<core::icollection>)

namespace Ui
{
    enum class ConnectionState : int32_t
    {
        stateUnknown = 0,
        stateConnecting = 1,
        stateUpdating = 2,
        stateOnline = 3,
    };

    // Why a message list came.
    enum class MessagesBuddiesOpt
    {
        Requested = 1,
        Updated = 2,
        RequestedByIds = 3,
        FromServer = 4,
        DlgState = 5,
        Intro = 6,
        Pending = 7,
        Init = 8,
        MessageStatus = 9,
        Search = 10,
        Context = 11,
    };
    QString messagesBuddiesOptText(MessagesBuddiesOpt option);

    enum class MessagesNetworkError
    {
        No = 0,
        Yes = 1,
    };

    enum class ClosePage
    {
        No = 0,
        Yes = 1,
    };

    // The parts of a message being composed.
    struct MessageParts
    {
        QString text;
        Data::QuotesVec quotes;
        Data::MentionMap mentions;
        std::optional<Data::PollData> poll;
    };

    struct SendMessageParams
    {
        std::optional<int64_t> draftDeleteTime;
        QString entryPoint;
    };

    struct DeleteMessageInfo
    {
        int64_t id = -1;
        QString internalId;
        bool forAll = false;
    };

    struct ScheduledMessageKey
    {
        int64_t id = -1;
        QString internalId;
    };

    struct GetMessagesParams
    {
        int countEarly = 0;
        int countLater = 0;
        int64_t from = -1;
        bool needPrefetch = false;
        bool isFirstRequest = false;
        bool afterSearch = false;
    };

    // One reader of a message: who, and when (as the core gives it).
    struct ViewerData
    {
        QString sn;
        int64_t readAt = 0;
    };

    // The local GOST TLS proxy as the core last reported it.
    struct GostProxyConfig
    {
        bool isRunning = false;
        int port = 0;
        QSslCertificate certificate;
        bool isGostSupported = false;
        QStringList gostHostsRegex;
    };
    // The JSON text of "ulogostproxy/config_changed"; anything unreadable gives the defaults.
    GostProxyConfig parseGostProxyConfig(const QString& text);

    // The GUI connector's signals, emitted on the core's threads and delivered queued.
    class gui_signal : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void received(const QString& message, qlonglong seq, QSharedPointer<core::icollection> collection);
        void received_qt(const QString& message, qlonglong seq, const QVariantMap& values);
    };

    // The core's way back into the GUI: wraps each message and hands it to the GUI thread.
    class gui_connector : public gui_signal, public core::iconnector
    {
    public:
        int32_t add_ref() override;
        int32_t release() override;
        void link(core::iconnector*, const common::core_gui_settings&) override {}
        void unlink() override {}
        void receive_message(std::string_view message, int64_t seq, core::icollection* collection) override;
        void receive_qt_message(std::string_view message, int64_t seq, const QVariantMap& values) override;

    private:
        std::atomic<int32_t> refCount_{1};
    };

    // The one object through which the GUI talks to the core.
    class core_dispatcher : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        // Start-up and settings
        void guiSettings();
        void coreLogins(bool _has_valid_login, bool _locked, const QString& _validOrFirstLogin);

        // Typing, mentions, unreads and message readers
        void typingStatus(const Logic::TypingFires& _typing, bool _isTyping);
        void mentionMe(const QString& _contact, Data::MessageBuddySptr _mention, bool hasParentTopic = false);
        void unreads(const QString& _contact, int _unreads, int _unreadMentions, bool _attention);
        void messageReadersResult(int64_t seq, int error, const QList<Ui::ViewerData>& viewers);
        void messageStatusResult(int64_t seq, int error, int viewsCount);
        void messageCsvReadReportResult(int64_t seq, int error, const QString& botFriendly);
        // Local passcode, active sessions and identity providers
        void localPINChecked(int64_t _seq, bool _result);
        void activeSessionsList(const std::vector<Data::SessionInfo>& _sessions);
        void sessionResetResult(const QString& _hash, bool _success);
        void receivedProvidersList(const QList<Data::ProviderInfo>& providers);
        // Connection state and own-account notices
        void connectionStateChanged(const Ui::ConnectionState& _state);
        void setPrivacyParamsResult(int64_t _seq, bool _success);
        void updateProfile(int _error);
        void nickCheckSetResult(qlonglong _seq, int _result);
        void suggestGroupNickResult(const QString& _nick);
        void chatJoinResultBlocked(const QString& _stamp);
        void inviteCancelResult(int _error);
        void getUserProxy();
        void uloGostProxyConfigChanged();
        // Updates, mail and program-wide notices
        void updatesDownloading();
        void updatesReady();
        void updatesFailed();
        void updatesNotReady(int64_t seq, bool networkError, bool updateError);
        void miniAppsSettingsReceived(const QJsonObject& data);
        void silentToken(const QVariantMap& result);
        void newVuzi(const QString& email, const QString& from, const QString& subject, const QString& uidl);
        void vuziStatus(const QString& email, uint unreads, bool init);
        void startKelvoSdk();
        void stopKelvoSdk();
        void feedbackSent(bool succeeded);
        void syncronizedAddressBook();
        void migrateUnimportant(const QStringList& unimportantIds, const QString& unimportantFilePath);

        // Login and authorisation
        void needLogin(bool _is_auth_error);
        void needExternalUserAgreement(const QString& terms_of_use_url, const QString& privacy_policy_url);
        void needExternalGDPR(const QString& legal_terms, const QString& legal_license_agreement, const QString& legal_privacy_policy);
        void im_created();
        void sessionStarted(const QString& _aimId);
        void loginComplete();
        void login_new_user();
        void sessionFinished();
        void logoutComplete();
        void forceLogout(bool clearData);
        void loginResult(int64_t _seq, int code);
        void loginResultAttachPhone(int64_t _seq, int _code);
        void getSmsResult(int64_t _seq, int _errCode, int _codeLength, const QString& _ivrUrl, const QString& _checks);
        void oauthRequired(const QString& _auth_url, const QString& _login);
        void providerAuthRequired(const QString& login);
        void authQrMasterInitResult(int64_t seq, int error, const QString& token);
        void authQrMasterPollResult(int64_t seq, int error, int httpCode, const QString& jsonResponse);
        void authQrMasterAllowResult(int64_t seq, int error);
        void authQrMasterDenyResult(int64_t seq, int error);
        void getSuperappAccessTokenExistsResult(int64_t seq, bool exists);
        // The outcome of loading the server configuration at sign-in: the core's error code.
        void externalUrlConfigUpdated(int _error);
        void authParamsChanged(const Data::AuthParams& params);
        // The own info was read from a new "my_info".
        void myInfo();

        // History and dialog states
        void messageBuddies(const Data::MessageBuddies& _buddies, const QString& _aimId, Ui::MessagesBuddiesOpt _option,
                            bool _havePending, qint64 _seq, qint64 _last_msg_id);
        void messagesDeleted(const QString& _aimId, const Data::MessageBuddies& _messages);
        void messagesModified(const QString& _aimId, const Data::MessageBuddies& _messages);
        void messageAccessError(int _error);
        void messagesSuccessfullySent();
        void messageIdsFromServer(const QList<int64_t>& _ids, const QString& _aimId, qint64 _seq);
        void messageIdsUpdated(const QList<int64_t>& _ids, const QString& _aimId, qint64 _seq);
        void messagesPatched(const Data::PatchedMessageIds& _patched);
        void messagesReceived(const QString& _aimId, const QStringList& _senders);
        void messageContextError(const QString& _aimId, qint64 _seq, qint64 _id, Ui::MessagesNetworkError _error);
        void messageLoadAfterSearchError(const QString& _aimId, qint64 _seq, qint64 _from, qint64 _countLater,
                                         qint64 _countEarly, Ui::MessagesNetworkError _error);
        void messagesDeletedUpTo(const QString& _aimId, int64_t _id);
        void messagesClear(const QString& _aimId, qint64 _seq);
        void messagesEmpty(const QString& _aimId, qint64 _seq);
        void draft(const QString& _contact, const Data::Draft& _draft);
        void dlgStates(const QList<Data::DlgState>& _states);
        void activeDialogHide(const QString& _contact, Ui::ClosePage _closeHistoryPage);

        // Sending, editing and deleting
        void scheduledMessagesCount(const QString& aimId, int queuedCount);
        void scheduledMessagesBuddies(const QString& aimId, const Data::MessageBuddies& bodies, bool havePending);
        void scheduledMessagesSendFailed(const QString& aimId);
        void scheduledMessagesSentSuccessfully(const QString& aimId, const QString& txt);
        void botCallbackAnswer(int64_t _seq, const QString& _reqId, const QString& text, const QString& _url, bool _showAlert);

        // Contact list, presence and user information
        void contactList(std::shared_ptr<Data::ContactList> _list, const QString& _type);
        void presense(std::shared_ptr<Data::Buddy> _buddy);
        void outgoingMsgCount(const QString& _aimid, int _count);
        void contactRemoved(const QString& _aimid);
        void enableContactCounter(bool _enable);
        void contactCounterError(bool _error);
        void recvPermitDeny(bool _isEmpty);
        void avatarLoaded(int64_t _seq, const QString& _aimid, QPixmap& _avatar, int _size, bool _result);
        void avatarUpdated(const QString& _aimid);
        void friendlyUpdate(const QString& _aimid, const Data::Friendly& _friendly);
        void userInfo(int64_t _seq, const QString& _aimid, const Data::UserInfo& _info);
        void userLastSeen(int64_t _seq, const std::map<QString, Data::LastSeen>& _lastseens);
        void myPbxInfo(int64_t _seq, const QStringList& _pbxNumbers);
        void userPbxInfo(int64_t _seq, const QString& _aimid, const QStringList& _pbxNumbers);
        void idInfo(int64_t _seq, const Data::IdInfo& _info);
        void commonChatsGetResult(int64_t seq, const QList<Data::CommonChatInfo>& chats);
        void suggestNotifyUser(const QString& _contact, const QString& _sms_notify_context);

        // Statuses and user state
        void updateStatus(const QString& _aimId, const Statuses::Status& _status);
        void updateUserState(const QString& _aimId, const Data::LastSeen& _lastseen);

        // Themes
        void themeSettings();
        void onWallpaper(const QString& _id, const QPixmap& _image);
        void onWallpaperPreview(const QString& _id, const QPixmap& _image);

        // Stickers
        void onStickers();

    public Q_SLOTS:
        void received(const QString& receivedMessage, qlonglong seq, QSharedPointer<core::icollection> params);
        void received_qt(const QString& receivedMessage, qlonglong seq, const QVariantMap& params);

    public:
        using message_processed_callback = std::function<void(core::icollection*)>;

        // With no core given, the core library's own instance is created.
        explicit core_dispatcher(core::icore_interface* core = nullptr);
        ~core_dispatcher() override;

        core::icollection* createCollection() const;
        qint64 postMessageToCore(std::string_view message, core::icollection* collection,
                                 const QObject* receiver = nullptr, message_processed_callback callback = {});

        bool isImCreated() const { return isImCreated_; }
        // The messenger's page is shown (set by the window that shows it); links into chats wait
        // for it.
        bool isMessengerShown() const { return messengerShown_; }
        void setMessengerShown(bool shown) { messengerShown_ = shown; }
        ConnectionState getConnectionState() const { return connectionState_; }
        GostProxyConfig getGostProxyConfig() const { return gostProxyConfig_; }
        voip_proxy::VoipController& getVoipController();
        FederationInfoContainer* getFederationInfo() const { return federationInfo_; }

        // Sticker requests.
        qint64 getSticker(const Utils::FileSharingId& _fsId, int _size);
        qint64 getSticker(int _setId, int _stickerId, int _size);
        qint64 cancelStickers(const QList<Utils::FileSharingId>& _fsIds, int _size);
        qint64 getSetBigIcon(int _setId);
        void cleanSetBigIcon(int _setId);
        int64_t searchStickersStore(const QString& _term);

        static QString getArchivedChatsCachePath();
        static QString getFederationInfoPath();
        static QString getFoldersCachePath();

        // Typed requests (login)
        qint64 providerAuthCallback(const QString& code, const QString& state, const QString& login);
        // The result of linking or unlinking an identity provider in the browser.
        qint64 sendProviderEditCallback(const QString& code, const QString& state, const QString& action, const QString& type);
        qint64 requestCodeByPhoneCall(const QString& ivrUrl);
        // A statistics event with its properties ("stats_event").
        qint64 postStatsToCore(int event, const std::map<QString, QVariant>& properties);
        // Keeps a chat-info reply ("chats/info/get") so that later look-ups by id or nick find it.
        void onChatInfo(int64_t seq, const core::coll_helper& helper);

        // Typed requests (history)
        qint64 getMessages(const QString& contact, const GetMessagesParams& params);
        void setLastRead(const QString& contact, qint64 messageId, int readMode);
        qint64 setDialogOpened(const QString& contact, bool opened);

        // Typed requests (sending, editing, deleting)
        void sendMessage(const Data::MessageBuddy& message, const SendMessageParams& params = {});
        void sendMessageToContact(const QString& contact, Ui::MessageParts parts, qint64 scheduleTime = 0);
        void sendMessageToContact(const QString& contact, const QString& text, const Data::QuotesVec& quotes,
                                  const Data::MentionMap& mentions, qint64 scheduleTime = 0);
        void sendSmartreply(const QString& contact, const Data::SmartreplySuggest& suggest, const Data::QuotesVec& quotes);
        void updateMessage(const Data::MessageBuddy& message);
        qint64 deleteMessages(const QString& contact, const QList<DeleteMessageInfo>& messages);
        qint64 deleteMessagesFrom(const QString& contact, qint64 fromId);
        qint64 deleteAllMessages(const QString& contact);
        qint64 getDraft(const QString& contact);
        qint64 setDraft(const Data::MessageBuddy& message, qint64 timestamp, bool sync);
        void getScheduledMessages(const QString& contact, bool onlyCount);
        void flushScheduledMessages(const QString& contact, const QList<ScheduledMessageKey>& messages);
        void cancelScheduledMessages(const QString& contact, bool cancelAll, const QList<ScheduledMessageKey>& messages);
        qint64 getBotCallbackAnswer(const QString& chatId, const QString& callbackData, qint64 msgId);

        // Typed requests (contacts, statuses)
        qint64 contactSwitched(const QString& contact);
        qint64 getUserInfo(const QString& contact);
        qint64 getUserLastSeen(const std::set<QString>& ids);
        qint64 getUserPbxInfo(const QString& contact);
        qint64 getIdInfo(const QString& id);
        qint64 getIdInfoBatch(const QStringList& ids);
        void updateRecentAvatarsSize();
        qint64 setStatus(const QString& status, qint64 duration, const QString& description);
        qint64 subscribeStatus(const QStringList& contacts);
        qint64 unsubscribeStatus(const QStringList& contacts);
        qint64 subscribeUserState(const QStringList& contacts);
        qint64 unsubscribeUserState(const QStringList& contacts);

        Logic::InfoStorage* getInfoStorage() const { return infoStorage_; }

        // Typed requests (unreads and message readers); each answer carries the returned number
        qint64 getUnreads(const QString& contact);
        qint64 getMessageReaders(const QString& messageId, const QString& chatSn);
        qint64 getMessageStatus(const QString& messageId, const QString& chatSn);
        qint64 getMessageCsvReadReport(const QString& messageId, const QString& chatSn);
        // Typed requests (local passcode, sessions, identity providers)
        qint64 localPinEntered(const QString& password);
        qint64 setLocalPin(const QString& password);
        qint64 disableLocalPin();
        qint64 getSessions();
        qint64 requestProviders();
        qint64 providerEditCallback(const QString& code, const QString& state, const QString& action, const QString& type);
        // Automatic updates follow the session: started after a login when allowed, stopped at logout.
        void startAutoUpdates();
        void stopAutoUpdates();

        // The clock of the stale-callback sweep (milliseconds since the epoch); tests move it.
        void setTimeSource(std::function<int64_t()> now);

        // The GUI's end of the channel as the core sees it.
        core::iconnector* guiConnector() const { return guiConnector_; }

    private Q_SLOTS:
        void onTypingTimer();

    private:
        using collection_handler = std::function<void(int64_t, core::coll_helper&)>;
        using variant_handler = std::function<void(int64_t, const QVariantMap&)>;

        struct callback_record
        {
            message_processed_callback callback;
            int64_t time = 0;
            const QObject* receiver = nullptr;
        };

        bool init(core::icore_interface* core);
        void initMessageMap();
        void initThemesMessageMap();
        void initStickersMessageMap();
        void onStickersMetaGetResult(int64_t seq, core::coll_helper helper);
        void onStickersStickerGetResult(int64_t seq, core::coll_helper helper);
        void onStickersSetIcon(int64_t seq, core::coll_helper helper);
        void onStickersSetIconBig(int64_t seq, core::coll_helper helper);
        void onThemesSettings(int64_t seq, core::coll_helper helper);
        void onThemesWallpaperGetResult(int64_t seq, core::coll_helper helper);
        void onThemesWallpaperPreviewGetResult(int64_t seq, core::coll_helper helper);
        void onKappelUpdateData(int64_t seq, core::coll_helper helper);
        void decodeWallpaper(core::coll_helper& helper, bool preview);
        void registerHandler(const char* name, void (core_dispatcher::*handler)(int64_t, core::coll_helper));
        void registerVariantHandler(const char* name, void (core_dispatcher::*handler)(int64_t, const QVariantMap&));
        void executeCallback(int64_t seq, core::icollection* params);
        void executeCallback(int64_t seq, const QVariantMap& params);
        void cleanupCallbacks();
        void fileCallbackReceiverWatch(const QObject* receiver);

        // Handlers: login and authorisation
        void onCoreLogins(int64_t seq, core::coll_helper helper);
        void onNeedLogin(int64_t seq, core::coll_helper helper);
        void onNeedExternalUserAgreement(int64_t seq, const QVariantMap& params);
        void onNeedExternalGdpr(int64_t seq, core::coll_helper helper);
        void onExternalUrlConfigError(int64_t seq, core::coll_helper helper);
        void onImCreated(int64_t seq, core::coll_helper helper);
        void onSessionStarted(int64_t seq, core::coll_helper helper);
        void onLoginComplete(int64_t seq, core::coll_helper helper);
        void onLoginNewUser(int64_t seq, core::coll_helper helper);
        void onSessionFinished(int64_t seq, core::coll_helper helper);
        void onLogoutComplete(int64_t seq, core::coll_helper helper);
        void onForceLogout(int64_t seq, core::coll_helper helper);
        void onLoginResult(int64_t seq, core::coll_helper helper);
        void onLoginResultAttachPhone(int64_t seq, core::coll_helper helper);
        void onLoginGetSmsCodeResult(int64_t seq, core::coll_helper helper);
        void onLoginRequireOauth(int64_t seq, core::coll_helper helper);
        void onLoginRequireOauthNoLogin(int64_t seq, core::coll_helper helper);
        void onLoginRequireProviderLogin(int64_t seq, core::coll_helper helper);
        void onAuthQrMasterInitResult(int64_t seq, core::coll_helper helper);
        void onAuthQrMasterPollResult(int64_t seq, core::coll_helper helper);
        void onAuthQrMasterAllowResult(int64_t seq, core::coll_helper helper);
        void onAuthQrMasterDenyResult(int64_t seq, core::coll_helper helper);
        void onAuthHasSuperappAccessTokenResult(int64_t seq, core::coll_helper helper);
        void onAuthData(int64_t seq, core::coll_helper helper);
        void onMyInfo(int64_t seq, core::coll_helper helper);
        void onTimeOffset(int64_t seq, core::coll_helper helper);
        void onSessionsGetResult(int64_t seq, core::coll_helper helper);
        void onProvidersResult(int64_t seq, core::coll_helper helper);

        // Handlers: history and dialog states
        void onMessageBuddies(MessagesBuddiesOpt option, int64_t seq, core::coll_helper& helper);
        void onArchiveBuddiesGetResult(int64_t seq, core::coll_helper helper);
        void onMessagesReceivedServer(int64_t seq, core::coll_helper helper);
        void onMessagesReceivedUpdated(int64_t seq, core::coll_helper helper);
        void onMessagesReceivedPatchedModified(int64_t seq, core::coll_helper helper);
        void onMessagesReceivedSenders(int64_t seq, core::coll_helper helper);
        void onMessagesContextError(int64_t seq, core::coll_helper helper);
        void onMessagesLoadAfterSearchError(int64_t seq, core::coll_helper helper);
        void onMessagesDelUpTo(int64_t seq, core::coll_helper helper);
        void onMessagesClear(int64_t seq, core::coll_helper helper);
        void onMessagesEmpty(int64_t seq, core::coll_helper helper);
        void onDlgStates(int64_t seq, core::coll_helper helper);
        void onActiveDialogsAreEmpty(int64_t seq, core::coll_helper helper);
        void onActiveDialogsHide(int64_t seq, core::coll_helper helper);
        void onActiveDialogsSent(int64_t seq, core::coll_helper helper);
        void emitMessagesChanges(const Data::MessagesChanges& changes, int64_t seq, bool updated);
        void initHistoryMessageMap();

        // Handlers: sending, editing and deleting
        void onDraft(int64_t seq, core::coll_helper helper);
        void onDeleteMessagesError(int64_t seq, core::coll_helper helper);
        void onEditMessagesError(int64_t seq, core::coll_helper helper);
        void onPinMessageError(int64_t seq, core::coll_helper helper);
        void onScheduledMessagesData(int64_t seq, core::coll_helper helper);
        void onScheduledMessagesSentSuccessfully(int64_t seq, core::coll_helper helper);
        void onBotCallbackAnswer(int64_t seq, core::coll_helper helper);
        void initSendingMessageMap();

        // Handlers: contacts, presence, statuses
        void onContactList(int64_t seq, core::coll_helper helper);
        void onContactsIgnoreRemove(int64_t seq, core::coll_helper helper);
        void onContactPresence(int64_t seq, core::coll_helper helper);
        void onContactOutgoingCount(int64_t seq, core::coll_helper helper);
        void onContactsRemoveResult(int64_t seq, core::coll_helper helper);
        void onContactsMuteResult(int64_t seq, core::coll_helper helper);
        void onContactsCounterResult(int64_t seq, core::coll_helper helper);
        void onContactsGetIgnoreResult(int64_t seq, core::coll_helper helper);
        void onAvatarsGetResult(int64_t seq, core::coll_helper helper);
        void onAvatarsPresenceUpdated(int64_t seq, core::coll_helper helper);
        void onFriendlyUpdate(int64_t seq, core::coll_helper helper);
        void onGetUserInfoResult(int64_t seq, core::coll_helper helper);
        void onGetUserLastSeenResult(int64_t seq, core::coll_helper helper);
        void onFederationChanged(int64_t seq, core::coll_helper helper);
        void onGetUserPbxInfoResult(int64_t seq, core::coll_helper helper);
        void onIdInfoGetResult(int64_t seq, core::coll_helper helper);
        void onIdInfoGetBatchResult(int64_t seq, core::coll_helper helper);
        void onCommonChatsGetResult(int64_t seq, core::coll_helper helper);
        void onSuggestToNotifyUser(int64_t seq, core::coll_helper helper);
        void onStatus(int64_t seq, core::coll_helper helper);
        void onUserState(int64_t seq, core::coll_helper helper);
        void initContactsMessageMap();

        // Handlers: mentions, typing, unreads, readers; passcode and sessions; connection and
        // own-account notices; updates, mail and program-wide notices
        void onArchiveMentionsGetResult(int64_t seq, core::coll_helper helper);
        void onMentionsMeReceived(int64_t seq, core::coll_helper helper);
        void onTyping(int64_t seq, core::coll_helper helper);
        void onTypingStop(int64_t seq, core::coll_helper helper);
        void onTypingStatus(const core::coll_helper& helper, bool isTyping);
        void onUnreads(int64_t seq, core::coll_helper helper);
        void onMessageReadersResult(int64_t seq, core::coll_helper helper);
        void onMessageStatusResult(int64_t seq, core::coll_helper helper);
        void onMessageCsvReadReportResult(int64_t seq, core::coll_helper helper);
        qint64 postMessageReport(std::string_view message, const QString& messageId, const QString& chatSn);
        void onLocalPinChecked(int64_t seq, core::coll_helper helper);
        void onSessionsResetResult(int64_t seq, core::coll_helper helper);
        void onConnectionState(int64_t seq, core::coll_helper helper);
        void onPrivacySettingsSetResult(int64_t seq, core::coll_helper helper);
        void onUpdateProfileResult(int64_t seq, core::coll_helper helper);
        void onNicknameCheckSetResult(int64_t seq, core::coll_helper helper);
        void onSuggestGroupNickResult(int64_t seq, core::coll_helper helper);
        void onLivechatJoinResult(int64_t seq, core::coll_helper helper);
        void onLivechatInviteCancelResult(int64_t seq, core::coll_helper helper);
        void onUpdatesDownloading(int64_t seq, core::coll_helper helper);
        void onUpdatesReady(int64_t seq, core::coll_helper helper);
        void onUpdatesFailed(int64_t seq, core::coll_helper helper);
        void onUpdatesNotReady(int64_t seq, core::coll_helper helper);
        void onUpdatesSparkleRequest(int64_t seq, core::coll_helper helper);
        void onUpdatesWantRestart(int64_t seq, core::coll_helper helper);
        void onMiniAppsSettings(int64_t seq, core::coll_helper helper);
        void onSilentTokenGetResult(int64_t seq, core::coll_helper helper);
        void onMailboxesNew(int64_t seq, core::coll_helper helper);
        void onMailboxesStatus(int64_t seq, core::coll_helper helper);
        void onKelvoSdkStart(int64_t seq, core::coll_helper helper);
        void onKelvoSdkStop(int64_t seq, core::coll_helper helper);
        void onFeedbackSent(int64_t seq, core::coll_helper helper);
        void onAddressbookSyncUpdate(int64_t seq, core::coll_helper helper);
        void onMigrateUnimportant(int64_t seq, core::coll_helper helper);
        void onProxyChange(int64_t seq, core::coll_helper helper);
        void onGostProxyConfigChanged(int64_t seq, core::coll_helper helper);
        void onProviderEditResult(int64_t seq, core::coll_helper helper);
        void onSetAvatarResult(int64_t seq, core::coll_helper helper);
        void onVuziUpdateCounter(int64_t seq, core::coll_helper helper);
        void initNoticesMessageMap();
        // Handlers: GUI settings
        void onGuiSettings(int64_t seq, core::coll_helper helper);

        std::unordered_map<std::string, collection_handler> messagesMap_;
        std::unordered_map<std::string, variant_handler> messagesMapQt_;
        core::iconnector* coreConnector_ = nullptr;
        core::icore_interface* coreFace_ = nullptr;
        std::unique_ptr<voip_proxy::VoipController> voipController_;
        gui_connector* guiConnectorObject_ = nullptr;
        core::iconnector* guiConnector_ = nullptr;
        std::unordered_map<int64_t, callback_record> callbacks_;
        QHash<const QObject*, QMetaObject::Connection> watchedReceivers_;
        int64_t lastTimeCallbacksCleanedUp_ = 0;
        bool isImCreated_ = false;
        ConnectionState connectionState_ = ConnectionState::stateConnecting;
        GostProxyConfig gostProxyConfig_;
        QTimer* typingTimer_ = nullptr;
        FederationInfoContainer* federationInfo_ = nullptr;
        Logic::InfoStorage* infoStorage_ = nullptr;
        bool messengerShown_ = false;
        std::function<int64_t()> now_;
    };

    // The user's proxy as Qt's application-wide network proxy.
    void applyProxySettings(const Utils::ProxySettings& settings);

    // The chat-list row's avatar size (the "settings_recents_view" setting), in pixels at 100 %.
    uint32_t recentsAvatarSize();

    void createDispatcher();
    // Test seam: a dispatcher over the given core instance (the dispatcher takes one reference).
    void createDispatcher(core::icore_interface* core);
    void destroyDispatcher();
    core_dispatcher* GetDispatcher();
}
