#include "gui/core_dispatcher.h"

#include "gui/cache/federation_info.h"
#include "gui/gui_settings.h"
#include "gui/main_window/local_pin.h"
#include "gui/data/my_info.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/product_values.h"
#include "common/files/product_folders.h"
#include "common/version/system_info.h"
#include "gui/voip/voip_proxy.h"
#include "gui/search/info_storage.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/chat_info.h"
#include "gui/utils/autostart.h"

#include "common/log/log_categories.h"

#include "core/core_gui_settings.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QSysInfo>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkProxy>

namespace
{
    constexpr int64_t cleanupIntervalMs = 30000;
    constexpr int64_t callbackLifetimeMs = 60000;
    constexpr int typingTimerMs = 1000;
    constexpr int64_t typingLifetimeMs = 8000;

    // One counter for the whole process: the first request carries 1.
    int64_t nextSeq()
    {
        static int64_t seq = 0;
        return ++seq;
    }

    Ui::core_dispatcher*& globalDispatcher()
    {
        static Ui::core_dispatcher* dispatcher = nullptr;
        return dispatcher;
    }

    QString cachePath(const char* fileName)
    {
        return QDir(Utils::getProductDataPath()).absoluteFilePath(QStringLiteral("settings/") + QLatin1String(fileName));
    }

}

namespace Ui
{
    // The chat-list avatar size by the list's view setting.
    uint32_t recentsAvatarSize()
    {
        switch (Ui::get_gui_settings()->getValue<int>("settings_recents_view", 0))
        {
        case 2: return 32;
        case 1: return 40;
        default: return 52;
        }
    }
}

namespace
{
    QString localeName()
    {
        return QLocale().name().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    }
}

namespace Ui
{
    QList<Logic::TypingFires>& typingFiresList()
    {
        static QList<Logic::TypingFires> list;
        return list;
    }

    int32_t gui_connector::add_ref()
    {
        return ++refCount_;
    }

    int32_t gui_connector::release()
    {
        const int32_t count = --refCount_;
        if (count == 0)
            delete this;
        return count;
    }

    void gui_connector::receive_message(std::string_view message, int64_t seq, core::icollection* collection)
    {
        if (collection)
            collection->add_ref();
        QSharedPointer<core::icollection> holder(collection, [](core::icollection* c) { if (c) c->release(); });
        Q_EMIT received(QString::fromLatin1(message.data(), qsizetype(message.size())), seq, holder);
    }

    void gui_connector::receive_qt_message(std::string_view message, int64_t seq, const QVariantMap& values)
    {
        Q_EMIT received_qt(QString::fromLatin1(message.data(), qsizetype(message.size())), seq, values);
    }

    core_dispatcher::core_dispatcher(core::icore_interface* core)
        : voipController_(std::make_unique<voip_proxy::VoipController>(*this))
        , lastTimeCallbacksCleanedUp_(QDateTime::currentMSecsSinceEpoch())
        , typingTimer_(new QTimer(this))
        , federationInfo_(new FederationInfoContainer(this))
        , infoStorage_(new Logic::InfoStorage(this))
        , now_([]() { return QDateTime::currentMSecsSinceEpoch(); })
    {
        qRegisterMetaType<QSharedPointer<core::icollection>>();
        qRegisterMetaType<Data::AuthParams>();
        qRegisterMetaType<Logic::TypingFires>();
        qRegisterMetaType<Data::MessageBuddies>();
        qRegisterMetaType<Data::Draft>();
        qRegisterMetaType<Data::DlgState>();
        qRegisterMetaType<QList<Data::DlgState>>();
        qRegisterMetaType<Statuses::Status>();
        qRegisterMetaType<Data::LastSeen>();
        qRegisterMetaType<Data::MessageBuddySptr>();
        qRegisterMetaType<Data::QuotesVec>();
        qRegisterMetaType<Data::MentionMap>();
        qRegisterMetaType<QList<Data::SessionInfo>>();
        qRegisterMetaType<QList<Data::ProviderInfo>>();
        init(core);
    }

    core_dispatcher::~core_dispatcher()
    {
        federationInfo_->saveIfScheduled();
        if (guiConnector_)
        {
            if (coreConnector_)
                coreConnector_->unlink();
            guiConnector_->release();
            guiConnector_ = nullptr;
            guiConnectorObject_ = nullptr;
        }
        if (coreConnector_)
        {
            coreConnector_->release();
            coreConnector_ = nullptr;
        }
        if (coreFace_)
        {
            coreFace_->release();
            coreFace_ = nullptr;
        }
    }

    bool core_dispatcher::init(core::icore_interface* core)
    {
        if (!core && (!core::get_core_instance(&core) || !core))
            return false;
        coreFace_ = core;

        coreConnector_ = coreFace_->get_core_connector();
        if (!coreConnector_)
            return false;

        guiConnectorObject_ = new gui_connector();
        connect(guiConnectorObject_, &gui_signal::received, this, &core_dispatcher::received, Qt::QueuedConnection);
        connect(guiConnectorObject_, &gui_signal::received_qt, this, &core_dispatcher::received_qt, Qt::QueuedConnection);
        guiConnector_ = guiConnectorObject_;

        common::core_gui_settings settings;
        settings.recents_avatars_size = Ui::recentsAvatarSize();
        settings.os_version = QSysInfo::productVersion();
        settings.locale = localeName();
        coreConnector_->link(guiConnector_, settings);

        initMessageMap();

        typingTimer_->setInterval(typingTimerMs);
        connect(typingTimer_, &QTimer::timeout, this, &core_dispatcher::onTypingTimer);

        connect(this, &core_dispatcher::loginComplete, this, &core_dispatcher::startAutoUpdates);
        connect(this, &core_dispatcher::logoutComplete, this, &core_dispatcher::stopAutoUpdates);

        federationInfo_->load();
        return true;
    }

    voip_proxy::VoipController& core_dispatcher::getVoipController()
    {
        return *voipController_;
    }

    QString core_dispatcher::getArchivedChatsCachePath() { return cachePath("archived_chats.json"); }
    QString core_dispatcher::getFederationInfoPath() { return cachePath("federation_info.json"); }
    QString core_dispatcher::getFoldersCachePath() { return cachePath("folders.json"); }

    core::icollection* core_dispatcher::createCollection() const
    {
        if (!coreFace_)
            return nullptr;
        core::ibase_ptr<core::icore_factory> factory(coreFace_->get_factory());
        return factory ? factory->create_collection() : nullptr;
    }

    qint64 core_dispatcher::postMessageToCore(std::string_view message, core::icollection* collection,
                                              const QObject* receiver, message_processed_callback callback)
    {
        const int64_t seq = nextSeq();
        // Before the core is linked or after teardown began there is nowhere to post: dropped.
        if (!coreConnector_)
            return seq;

        coreConnector_->receive_message(message, seq, collection);

        if (callback)
            callbacks_[seq] = callback_record{std::move(callback), now_(), receiver};

        if (receiver && receiver != this)
            fileCallbackReceiverWatch(receiver);

        return seq;
    }

    void core_dispatcher::fileCallbackReceiverWatch(const QObject* receiver)
    {
        if (watchedReceivers_.contains(receiver))
            return;
        watchedReceivers_.insert(receiver, connect(receiver, &QObject::destroyed, this, [this](QObject* gone)
        {
            watchedReceivers_.remove(gone);
            for (auto it = callbacks_.begin(); it != callbacks_.end();)
            {
                if (it->second.receiver == gone)
                    it = callbacks_.erase(it);
                else
                    ++it;
            }
        }));
    }

    void core_dispatcher::executeCallback(int64_t seq, core::icollection* params)
    {
        if (seq <= 0)
            return;
        const auto it = callbacks_.find(seq);
        if (it == callbacks_.end())
            return;
        const auto record = std::move(it->second);
        callbacks_.erase(it);
        record.callback(params);
    }

    void core_dispatcher::executeCallback(int64_t seq, const QVariantMap&)
    {
        if (seq > 0)
            callbacks_.erase(seq);
    }

    void core_dispatcher::setTimeSource(std::function<int64_t()> now)
    {
        now_ = std::move(now);
        lastTimeCallbacksCleanedUp_ = now_();
    }

    void core_dispatcher::cleanupCallbacks()
    {
        const int64_t now = now_();
        if (now - lastTimeCallbacksCleanedUp_ < cleanupIntervalMs)
            return;
        for (auto it = callbacks_.begin(); it != callbacks_.end();)
        {
            if (now - it->second.time > callbackLifetimeMs)
                it = callbacks_.erase(it);
            else
                ++it;
        }
        lastTimeCallbacksCleanedUp_ = now;
    }

    void core_dispatcher::received(const QString& receivedMessage, qlonglong seq, QSharedPointer<core::icollection> params)
    {
        executeCallback(seq, params.data());
        cleanupCallbacks();

        core::coll_helper helper(params.data(), false);
        const auto it = messagesMap_.find(receivedMessage.toStdString());
        if (it != messagesMap_.end())
            it->second(seq, helper);
    }

    void core_dispatcher::received_qt(const QString& receivedMessage, qlonglong seq, const QVariantMap& params)
    {
        executeCallback(seq, params);
        cleanupCallbacks();

        const auto it = messagesMapQt_.find(receivedMessage.toStdString());
        if (it != messagesMapQt_.end())
            it->second(seq, params);
    }

    void core_dispatcher::registerHandler(const char* name, void (core_dispatcher::*handler)(int64_t, core::coll_helper))
    {
        messagesMap_.emplace(name, [this, handler](int64_t seq, core::coll_helper& helper) { (this->*handler)(seq, helper); });
    }

    void core_dispatcher::registerVariantHandler(const char* name, void (core_dispatcher::*handler)(int64_t, const QVariantMap&))
    {
        messagesMapQt_.emplace(name, [this, handler](int64_t seq, const QVariantMap& map) { (this->*handler)(seq, map); });
    }

    void core_dispatcher::initMessageMap()
    {
        // Login and authorisation
        registerHandler("need_login", &core_dispatcher::onNeedLogin);
        registerVariantHandler("need_external_user_agreement", &core_dispatcher::onNeedExternalUserAgreement);
        registerHandler("need_external_gdpr", &core_dispatcher::onNeedExternalGdpr);
        registerHandler("im/created", &core_dispatcher::onImCreated);
        registerHandler("login/require_oauth", &core_dispatcher::onLoginRequireOauth);
        registerHandler("login/require_oauth_no_login", &core_dispatcher::onLoginRequireOauthNoLogin);
        registerHandler("login/require_provider_login", &core_dispatcher::onLoginRequireProviderLogin);
        registerHandler("login/complete", &core_dispatcher::onLoginComplete);
        registerHandler("logout/complete", &core_dispatcher::onLogoutComplete);
        registerHandler("force_logout", &core_dispatcher::onForceLogout);
        registerHandler("login_get_sms_code_result", &core_dispatcher::onLoginGetSmsCodeResult);
        registerHandler("login_result", &core_dispatcher::onLoginResult);
        registerHandler("external_url_config/error", &core_dispatcher::onExternalUrlConfigError);
        registerHandler("auth/qr/master/init/result", &core_dispatcher::onAuthQrMasterInitResult);
        registerHandler("auth/qr/master/poll/result", &core_dispatcher::onAuthQrMasterPollResult);
        registerHandler("auth/qr/master/allow/result", &core_dispatcher::onAuthQrMasterAllowResult);
        registerHandler("auth/qr/master/deny/result", &core_dispatcher::onAuthQrMasterDenyResult);
        registerHandler("auth/has_superapp_access_token/result", &core_dispatcher::onAuthHasSuperappAccessTokenResult);
        registerHandler("core/logins", &core_dispatcher::onCoreLogins);
        registerHandler("login_result_attach_phone", &core_dispatcher::onLoginResultAttachPhone);
        registerHandler("login_new_user", &core_dispatcher::onLoginNewUser);
        registerHandler("session_started", &core_dispatcher::onSessionStarted);
        registerHandler("session_finished", &core_dispatcher::onSessionFinished);
        registerHandler("auth_data", &core_dispatcher::onAuthData);
        registerHandler("my_info", &core_dispatcher::onMyInfo);
        registerHandler("time/offset", &core_dispatcher::onTimeOffset);
        registerHandler("sessions/get/result", &core_dispatcher::onSessionsGetResult);
        registerHandler("plexa/providers/result", &core_dispatcher::onProvidersResult);

        // Built-in call engine signals (the engine reset that a session end waits for)
        messagesMap_.emplace("voip_signal", [this](int64_t, core::coll_helper& helper) { voipController_->handlePacket(helper); });

        // GUI settings store
        registerHandler("gui_settings", &core_dispatcher::onGuiSettings);

        initHistoryMessageMap();
        initSendingMessageMap();
        initContactsMessageMap();
        initThemesMessageMap();
        initStickersMessageMap();
        initNoticesMessageMap();
    }

    void core_dispatcher::onTypingTimer()
    {
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        auto& list = typingFiresList();
        for (auto it = list.begin(); it != list.end();)
        {
            if (now - it->time >= typingLifetimeMs)
            {
                const Logic::TypingFires fires = *it;
                it = list.erase(it);
                Q_EMIT typingStatus(fires, false);
            }
            else
            {
                ++it;
            }
        }
        if (list.isEmpty())
            typingTimer_->stop();
    }

    // Login and authorisation

    void core_dispatcher::onCoreLogins(int64_t, core::coll_helper helper)
    {
        const bool hasValidLogin = helper.get_value_as_bool("has_valid_login");
        const bool locked = helper.get_value_as_bool("locked");
        LocalPIN::instance()->setEnabled(locked);
        const QString login = helper.get_value_as_qstring("login");
        Q_EMIT coreLogins(hasValidLogin, locked, login);
    }

    void core_dispatcher::onNeedLogin(int64_t, core::coll_helper helper)
    {
        const bool isAuthError = helper.get() && helper.is_value_exist("is_auth_error") && helper.get_value_as_bool("is_auth_error");
        LocalPIN::instance()->setEnabled(false);
        LocalPIN::instance()->setLocked(false);
        auto settings = get_gui_settings();
        if (!settings->getValue<bool>("keep_logged_in", true))
        {
            settings->setValue<QString>(QStringLiteral("login_page_last_entered_uin"), QString());
            settings->setValue<QString>(QStringLiteral("recents_fs_stickers"), QString());
            settings->setValue<QList<int>>(QStringLiteral("recents_stickers"), QList<int>());
        }
        Q_EMIT needLogin(isAuthError);
    }

    void core_dispatcher::onNeedExternalUserAgreement(int64_t, const QVariantMap& params)
    {
        Q_EMIT needExternalUserAgreement(params.value(QStringLiteral("terms_of_use_url")).toString(),
                                         params.value(QStringLiteral("privacy_policy_url")).toString());
    }

    void core_dispatcher::onNeedExternalGdpr(int64_t, core::coll_helper helper)
    {
        const QString privacy = helper.get_value_as_qstring("legal_privacy_policy");
        const QString license = helper.get_value_as_qstring("legal_license_agreement");
        const QString terms = helper.get_value_as_qstring("legal_terms");
        Q_EMIT needExternalGDPR(terms, license, privacy);
    }

    void core_dispatcher::onImCreated(int64_t, core::coll_helper)
    {
        isImCreated_ = true;
        Q_EMIT im_created();
    }

    void core_dispatcher::onSessionStarted(int64_t, core::coll_helper helper)
    {
        const QString aimId = helper.get_value_as_qstring("aimId");
        MyInfo()->setAimId(aimId);
        Q_EMIT sessionStarted(aimId);
    }

    void core_dispatcher::onLoginComplete(int64_t, core::coll_helper)
    {
        Utils::InterConnector::instance().setLoginComplete(true);
        Q_EMIT loginComplete();
        Q_EMIT Utils::InterConnector::instance().loginCompleted();
    }

    void core_dispatcher::onLoginNewUser(int64_t, core::coll_helper)
    {
        Q_EMIT login_new_user();
    }

    void core_dispatcher::onSessionFinished(int64_t, core::coll_helper)
    {
        isImCreated_ = false;
        Q_EMIT sessionFinished();
        federationInfo_->clear();
        federationInfo_->saveNow();
    }

    void core_dispatcher::onLogoutComplete(int64_t, core::coll_helper)
    {
        Q_EMIT logoutComplete();
    }

    void core_dispatcher::onForceLogout(int64_t, core::coll_helper helper)
    {
        Q_EMIT forceLogout(helper.get_value_as_bool("clear_data"));
    }

    namespace
    {
        int resultCode(const core::coll_helper& helper)
        {
            return helper.get_value_as_bool("result") ? 0 : helper.get_value_as_int("error");
        }
    }

    void core_dispatcher::onLoginResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT loginResult(seq, resultCode(helper));
    }

    void core_dispatcher::onExternalUrlConfigError(int64_t, core::coll_helper helper)
    {
        // A report without its code is still a failure, never the success value 0.
        Q_EMIT externalUrlConfigUpdated(helper.get() ? helper.get_value_as_int("error", -1) : -1);
    }

    void core_dispatcher::onLoginResultAttachPhone(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT loginResultAttachPhone(seq, resultCode(helper));
    }

    void core_dispatcher::onLoginGetSmsCodeResult(int64_t seq, core::coll_helper helper)
    {
        const bool result = helper.get_value_as_bool("result");
        const int codeLength = helper.is_value_exist("code_length") ? helper.get_value_as_int("code_length") : 0;
        const int error = result ? 0 : helper.get_value_as_int("error");
        const QString ivrUrl = helper.is_value_exist("ivr_url") ? helper.get_value_as_qstring("ivr_url") : QString();
        const QString checks = helper.is_value_exist("checks") ? helper.get_value_as_qstring("checks") : QString();
        Q_EMIT getSmsResult(seq, error, codeLength, ivrUrl, checks);
    }

    void core_dispatcher::onLoginRequireOauth(int64_t, core::coll_helper helper)
    {
        Q_EMIT oauthRequired(helper.get_value_as_qstring("auth_url"), helper.get_value_as_qstring("login"));
    }

    void core_dispatcher::onLoginRequireOauthNoLogin(int64_t, core::coll_helper helper)
    {
        Q_EMIT oauthRequired(helper.get_value_as_qstring("auth_url"), QString());
    }

    void core_dispatcher::onLoginRequireProviderLogin(int64_t, core::coll_helper helper)
    {
        Q_EMIT providerAuthRequired(helper.get_value_as_qstring("login"));
    }

    void core_dispatcher::onAuthQrMasterInitResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT authQrMasterInitResult(seq, helper.get_value_as_int("error"), helper.get_value_as_qstring("token"));
    }

    void core_dispatcher::onAuthQrMasterPollResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT authQrMasterPollResult(seq, helper.get_value_as_int("error"), helper.get_value_as_int("http_code"),
                                      helper.get_value_as_qstring("json_response"));
    }

    void core_dispatcher::onAuthQrMasterAllowResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT authQrMasterAllowResult(seq, helper.get_value_as_int("error"));
    }

    void core_dispatcher::onAuthQrMasterDenyResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT authQrMasterDenyResult(seq, helper.get_value_as_int("error"));
    }

    void core_dispatcher::onAuthHasSuperappAccessTokenResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT getSuperappAccessTokenExistsResult(seq, helper.get_value_as_bool("exists"));
    }

    void core_dispatcher::onAuthData(int64_t, core::coll_helper helper)
    {
        MyInfo()->setTenantId(helper.get_value_as_qstring("tenantId"));
        Q_EMIT authParamsChanged(Data::unserializeAuthParams(helper));
    }

    void core_dispatcher::onMyInfo(int64_t seq, core::coll_helper helper)
    {
        MyInfo()->unserialize(helper);
        MyInfo()->updateAvatarIfChanged();
        // The own status travels with the own info.
        if (helper.get_value_as_collection("status"))
            onStatus(seq, helper);
        Q_EMIT myInfo();
    }

    void core_dispatcher::onTimeOffset(int64_t, core::coll_helper helper)
    {
        MyInfo()->setTimeOffset(helper.get_value_as_int64("time_offset"));
    }

    void core_dispatcher::onSessionsGetResult(int64_t, core::coll_helper helper)
    {
        // An answer with an error carries no list: the GUI gets an empty one.
        std::vector<Data::SessionInfo> sessions;
        if (!helper.is_value_exist("error"))
        {
            if (const auto array = helper.get_value_as_array("sessions"))
                sessions.reserve(static_cast<size_t>(array->size()));
            forEachCollection(helper.get_value_as_array("sessions"), [&sessions](core::coll_helper& entry)
            {
                Data::SessionInfo session;
                Data::SessionInfo::unserialize(session, entry);
                sessions.push_back(std::move(session));
            });
        }
        Q_EMIT activeSessionsList(sessions);
    }

    void core_dispatcher::onProvidersResult(int64_t, core::coll_helper helper)
    {
        QList<Data::ProviderInfo> providers;
        forEachCollection(helper.get_value_as_array("providers"), [&providers](core::coll_helper& entry)
        {
            Data::ProviderInfo provider;
            Data::ProviderInfo::unserialize(provider, entry);
            providers.push_back(std::move(provider));
        });
        Q_EMIT receivedProvidersList(providers);
    }

    qint64 core_dispatcher::providerAuthCallback(const QString& code, const QString& state, const QString& login)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("code", code);
        collection.set_value_as_qstring("state", state);
        collection.set_value_as_qstring("login", login);
        return postMessageToCore("plexa/auth/callback", collection.get());
    }

    qint64 core_dispatcher::sendProviderEditCallback(const QString& code, const QString& state, const QString& action, const QString& type)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("code", code);
        collection.set_value_as_qstring("state", state);
        collection.set_value_as_qstring("action", action);
        collection.set_value_as_qstring("type", type);
        return postMessageToCore("plexa/auth/provider_edit/callback", collection.get());
    }

    qint64 core_dispatcher::postStatsToCore(int event, const std::map<QString, QVariant>& properties)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_int("event", event);
        core::ibase_ptr<core::iarray> array(collection->create_array());
        array->reserve(int32_t(properties.size()));
        for (const auto& property : properties)
        {
            appendCollection(collection.get(), array.get(), [&property](gui_coll_helper& entry)
            {
                const QVariant& value = property.second;
                entry.set_value_as_qstring("name", property.first);
                entry.set_value_as_qstring("value", value.typeId() == QMetaType::Bool ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false")) : value.toString());
            });
        }
        collection.set_value_as_array("props", array.get());
        return postMessageToCore("stats_event", collection.get());
    }

    void core_dispatcher::onChatInfo(int64_t, const core::coll_helper& helper)
    {
        const auto info = Data::unserializeChatInfo(helper);
        if (info.aimId.isEmpty())
            return;
        infoStorage_->updateChatInfo(info);
        Logic::getContactListModel()->updateChatInfo(info);
    }

    qint64 core_dispatcher::requestCodeByPhoneCall(const QString& ivrUrl)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("ivr_url", ivrUrl);
        return postMessageToCore("get_code_by_phone_call", collection.get());
    }

    void core_dispatcher::startAutoUpdates()
    {
        const auto verdict = Utils::isAutoUpdateAllowed();
        if (!verdict.allowed)
        {
            qCInfo(lcAutoupdates, "autoupdates disabled by reason: %s", qUtf8Printable(verdict.reason));
            return;
        }
        gui_coll_helper collection(createCollection(), true);
        postMessageToCore("updates/start", collection.get());
    }

    void core_dispatcher::stopAutoUpdates()
    {
        gui_coll_helper collection(createCollection(), true);
        postMessageToCore("updates/stop", collection.get());
    }

    void applyProxySettings(const Utils::ProxySettings& settings)
    {
        QNetworkProxy proxy(Utils::ProxySettings::toNetworkProxyType(settings.type));
        if (proxy.type() != QNetworkProxy::NoProxy)
        {
            proxy.setHostName(settings.proxyServer);
            proxy.setPort(quint16(settings.port));
            if (settings.needAuth)
            {
                proxy.setUser(settings.username);
                proxy.setPassword(settings.password);
            }
        }
        QNetworkProxy::setApplicationProxy(proxy);
    }

    void core_dispatcher::onGuiSettings(int64_t, core::coll_helper helper)
    {
        get_gui_settings()->clear();
        get_gui_settings()->unserialize(helper);
        Q_EMIT guiSettings();
    }

    void createDispatcher()
    {
        createDispatcher(nullptr);
    }

    void createDispatcher(core::icore_interface* core)
    {
        auto previous = globalDispatcher();
        globalDispatcher() = new core_dispatcher(core);
        delete previous;
    }

    void destroyDispatcher()
    {
        auto dispatcher = std::exchange(globalDispatcher(), nullptr);
        delete dispatcher;
    }

    core_dispatcher* GetDispatcher()
    {
        return globalDispatcher();
    }
}

namespace Data
{
    AuthParams unserializeAuthParams(const core::coll_helper& helper)
    {
        return AuthParams{helper.get_value_as_qstring("aimsid"), helper.get_value_as_qstring("tasks_aimsid")};
    }
}
