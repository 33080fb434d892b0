// The dispatcher's side of mentions, typing, unread counters and message readers; the local
// passcode, active sessions and identity providers; the connection state and own-account
// notices; updates, mail and other program-wide notices.
#include "gui/core_dispatcher.h"

#include "gui/controls/toast.h"
#include "gui/data/my_info.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/proxy_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkProxy>
#include <QtCore/QTimer>

namespace
{
    constexpr int typingTimerIntervalMs = 1000;
    // The exit code that the program's start-up turns into a restart.
    constexpr int restartExitCode = 10;

    QString translated(const char* context, const char* text)
    {
        return QCoreApplication::translate(context, text);
    }
}

namespace Ui
{
    // Small readers of the records these messages carry; kept here until the GUI's data model
    // holds them.
    namespace
    {
        ViewerData readViewer(const core::coll_helper& helper)
        {
            return ViewerData{helper.get_value_as_qstring("sn"), helper.get_value_as_int64("readAt")};
        }

        ConnectionState connectionStateOf(const QString& text)
        {
            if (text == u"online")
                return ConnectionState::stateOnline;
            if (text == u"connecting")
                return ConnectionState::stateConnecting;
            if (text == u"updating")
                return ConnectionState::stateUpdating;
            return ConnectionState::stateUnknown;
        }

        QString csvReportText(int error, const QString& botName)
        {
            switch (error)
            {
                case 0:
                    return translated("message_info", "Bot «%1» will send you the CSV file as soon as it's ready").arg(botName);
                case 10411:
                    return translated("message_info", "Restricted by group settings");
                case 10415:
                    return translated("message_info", "CSV export is already in progress.\nWait for the bot's message\nbefore starting a new one");
                default:
                    return translated("message_info", "Something went wrong. Try again later");
            }
        }
    }

    void core_dispatcher::initNoticesMessageMap()
    {
        registerHandler("archive/mentions/get/result", &core_dispatcher::onArchiveMentionsGetResult);
        registerHandler("mentions/me/received", &core_dispatcher::onMentionsMeReceived);
        registerHandler("typing", &core_dispatcher::onTyping);
        registerHandler("typing/stop", &core_dispatcher::onTypingStop);
        registerHandler("unreads", &core_dispatcher::onUnreads);
        registerHandler("message/readers/result", &core_dispatcher::onMessageReadersResult);
        registerHandler("message/status/result", &core_dispatcher::onMessageStatusResult);
        registerHandler("message/csvReadReport/result", &core_dispatcher::onMessageCsvReadReportResult);

        registerHandler("localpin/checked", &core_dispatcher::onLocalPinChecked);
        registerHandler("sessions/reset/result", &core_dispatcher::onSessionsResetResult);
        registerHandler("provider/edit/result", &core_dispatcher::onProviderEditResult);

        registerHandler("connection/state", &core_dispatcher::onConnectionState);
        registerHandler("proxy_change", &core_dispatcher::onProxyChange);
        registerHandler("set_avatar/result", &core_dispatcher::onSetAvatarResult);
        registerHandler("privacy_settings/set/result", &core_dispatcher::onPrivacySettingsSetResult);
        registerHandler("update_profile/result", &core_dispatcher::onUpdateProfileResult);
        registerHandler("nickname/check/set/result", &core_dispatcher::onNicknameCheckSetResult);
        registerHandler("suggest_group_nick/result", &core_dispatcher::onSuggestGroupNickResult);
        registerHandler("livechat/join/result", &core_dispatcher::onLivechatJoinResult);
        registerHandler("livechat/invite/cancel/result", &core_dispatcher::onLivechatInviteCancelResult);

        registerHandler("updates/downloading", &core_dispatcher::onUpdatesDownloading);
        registerHandler("updates/ready", &core_dispatcher::onUpdatesReady);
        registerHandler("updates/failed", &core_dispatcher::onUpdatesFailed);
        registerHandler("updates/not_ready", &core_dispatcher::onUpdatesNotReady);
        registerHandler("updates/sparkle_request", &core_dispatcher::onUpdatesSparkleRequest);
        registerHandler("updates/want_restart", &core_dispatcher::onUpdatesWantRestart);
        registerHandler("mini_apps/settings", &core_dispatcher::onMiniAppsSettings);
        registerHandler("silent_token/get/result", &core_dispatcher::onSilentTokenGetResult);
        registerHandler("mailboxes/new", &core_dispatcher::onMailboxesNew);
        registerHandler("mailboxes/status", &core_dispatcher::onMailboxesStatus);
        registerHandler("kelvosdk/start", &core_dispatcher::onKelvoSdkStart);
        registerHandler("kelvosdk/stop", &core_dispatcher::onKelvoSdkStop);
        registerHandler("feedback/sent", &core_dispatcher::onFeedbackSent);
        registerHandler("addressbook/sync/update", &core_dispatcher::onAddressbookSyncUpdate);
        registerHandler("migrate_unimportant", &core_dispatcher::onMigrateUnimportant);
        registerHandler("ulogostproxy/config_changed", &core_dispatcher::onGostProxyConfigChanged);
        registerHandler("vuzi/update_counter", &core_dispatcher::onVuziUpdateCounter);
    }

    // Mentions, typing, unreads and readers

    qint64 core_dispatcher::getUnreads(const QString& contact)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore("unreads/get", collection.get());
    }

    qint64 core_dispatcher::postMessageReport(std::string_view message, const QString& messageId, const QString& chatSn)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("messageId", messageId);
        collection.set_value_as_qstring("chatSn", chatSn);
        return postMessageToCore(message, collection.get());
    }

    qint64 core_dispatcher::getMessageReaders(const QString& messageId, const QString& chatSn)
    {
        return postMessageReport("message/readers", messageId, chatSn);
    }

    qint64 core_dispatcher::getMessageStatus(const QString& messageId, const QString& chatSn)
    {
        return postMessageReport("message/status", messageId, chatSn);
    }

    qint64 core_dispatcher::getMessageCsvReadReport(const QString& messageId, const QString& chatSn)
    {
        return postMessageReport("message/csvReadReport", messageId, chatSn);
    }

    void core_dispatcher::onArchiveMentionsGetResult(int64_t, core::coll_helper helper)
    {
        const QString contact = helper.get_value_as_qstring("contact");
        const QString myAimId = helper.get_value_as_qstring("my_aimid");
        Data::MessageBuddies mentions;
        Data::unserializeMessageList(helper.get_value_as_array("messages"), contact, myAimId, -1, -1, mentions, QString());
        Data::unserializeMessageList(helper.get_value_as_array("pending_messages"), contact, myAimId, -1, -1, mentions, QString());
        for (const auto& mention : std::as_const(mentions))
            Q_EMIT mentionMe(contact, mention, false);
    }

    void core_dispatcher::onMentionsMeReceived(int64_t, core::coll_helper helper)
    {
        const QString contact = helper.get_value_as_qstring("contact");
        const QString myAimId = helper.get_value_as_qstring("my_aimid");
        const auto message = helper.get_value_as_collection("message");
        auto mention = message ? Data::unserializeMessage(core::coll_helper(message, false), contact, myAimId, -1, -1, QString())
                               : std::make_shared<Data::MessageBuddy>();
        Q_EMIT mentionMe(contact, mention, helper.get_value_as_bool("has_parent_topic"));
    }

    void core_dispatcher::onTyping(int64_t, core::coll_helper helper)
    {
        onTypingStatus(helper, true);
    }

    void core_dispatcher::onTypingStop(int64_t, core::coll_helper helper)
    {
        onTypingStatus(helper, false);
    }

    void core_dispatcher::onTypingStatus(const core::coll_helper& helper, bool isTyping)
    {
        Logic::TypingFires typing;
        typing.chatterName = helper.get_value_as_qstring("chatterName");
        typing.chatterAimId = helper.get_value_as_qstring("chatterAimId");
        typing.aimId = helper.get_value_as_qstring("aimId");
        typing.refreshTime();

        auto& list = typingFiresList();
        const auto it = std::find_if(list.begin(), list.end(), [&typing](const Logic::TypingFires& entry)
        {
            return entry.aimId == typing.aimId && entry.chatterAimId == typing.chatterAimId;
        });
        if (isTyping)
        {
            if (it == list.end())
                list.push_back(typing);
            else
                it->time = typing.time;
            if (!typingTimer_->isActive())
            {
                typingTimer_->setInterval(typingTimerIntervalMs);
                typingTimer_->start();
            }
        }
        else if (it != list.end())
        {
            list.erase(it);
        }
        Q_EMIT typingStatus(typing, isTyping);
    }

    void core_dispatcher::onUnreads(int64_t, core::coll_helper helper)
    {
        Q_EMIT unreads(helper.get_value_as_qstring("contact"), helper.get_value_as_int("unreads"), helper.get_value_as_int("unreads_mentions"),
                       helper.get_value_as_int("attention") != 0);
    }

    void core_dispatcher::onMessageReadersResult(int64_t seq, core::coll_helper helper)
    {
        const int error = helper.get_value_as_int("error");
        QList<ViewerData> viewers;
        if (error == 0)
            forEachCollection(helper.get_value_as_array("items"), [&viewers](core::coll_helper& item) { viewers.push_back(readViewer(item)); });
        Q_EMIT messageReadersResult(seq, error, viewers);
    }

    void core_dispatcher::onMessageStatusResult(int64_t seq, core::coll_helper helper)
    {
        const int error = helper.get_value_as_int("error");
        Q_EMIT messageStatusResult(seq, error, error == 0 ? helper.get_value_as_int("viewsCount") : 0);
    }

    void core_dispatcher::onMessageCsvReadReportResult(int64_t seq, core::coll_helper helper)
    {
        const int error = helper.get_value_as_int("error");
        const QString botName = error == 0 ? helper.get_value_as_qstring("bot_friendly") : QString();
        const QString text = csvReportText(error, botName);
        // The snackbar manager of the main window is not part of this build: the text goes to the log.
        qInfo("message info snackbar not available in this build: '%s'", qPrintable(text));
        Q_EMIT messageCsvReadReportResult(seq, error, botName);
    }

    // Local passcode, active sessions and identity providers

    qint64 core_dispatcher::localPinEntered(const QString& password)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("password", password);
        return postMessageToCore("localpin/entered", collection.get());
    }

    qint64 core_dispatcher::setLocalPin(const QString& password)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("password", password);
        return postMessageToCore("localpin/set", collection.get());
    }

    qint64 core_dispatcher::disableLocalPin()
    {
        gui_coll_helper collection(createCollection(), true);
        return postMessageToCore("localpin/disable", collection.get());
    }

    qint64 core_dispatcher::getSessions()
    {
        return postMessageToCore("sessions/get", nullptr);
    }

    qint64 core_dispatcher::requestProviders()
    {
        return postMessageToCore("plexa/providers", nullptr);
    }

    qint64 core_dispatcher::providerEditCallback(const QString& code, const QString& state, const QString& action, const QString& type)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("action", action);
        collection.set_value_as_qstring("type", type);
        collection.set_value_as_qstring("code", code);
        collection.set_value_as_qstring("state", state);
        return postMessageToCore("plexa/auth/provider_edit/callback", collection.get());
    }

    void core_dispatcher::onLocalPinChecked(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT localPINChecked(seq, helper.get_value_as_bool("result"));
    }

    void core_dispatcher::onSessionsResetResult(int64_t, core::coll_helper helper)
    {
        Q_EMIT sessionResetResult(helper.get_value_as_qstring("session_id"), helper.get_value_as_int("error") == 0);
    }

    // Connection state and own-account notices

    void core_dispatcher::onConnectionState(int64_t, core::coll_helper helper)
    {
        const QString text = helper.get_value_as_qstring("state");
        const ConnectionState state = connectionStateOf(text);
        if (state == connectionState_)
            return;
        connectionState_ = state;
        qInfo("connection state changed: %s", qPrintable(text));
        Q_EMIT connectionStateChanged(state);
    }

    void core_dispatcher::onPrivacySettingsSetResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT setPrivacyParamsResult(seq, helper.get_value_as_int("error") == 0);
    }

    void core_dispatcher::onUpdateProfileResult(int64_t, core::coll_helper helper)
    {
        Q_EMIT updateProfile(helper.get_value_as_int("error"));
    }

    void core_dispatcher::onNicknameCheckSetResult(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT nickCheckSetResult(seq, helper.get_value_as_int("error"));
    }

    void core_dispatcher::onSuggestGroupNickResult(int64_t, core::coll_helper helper)
    {
        Q_EMIT suggestGroupNickResult(helper.get_value_as_qstring("nick"));
    }

    void core_dispatcher::onLivechatJoinResult(int64_t, core::coll_helper helper)
    {
        if (helper.get_value_as_bool("blocked"))
            Q_EMIT chatJoinResultBlocked(helper.get_value_as_qstring("stamp"));
    }

    void core_dispatcher::onLivechatInviteCancelResult(int64_t, core::coll_helper helper)
    {
        Q_EMIT inviteCancelResult(helper.get_value_as_int("error"));
    }

    // Updates, mail and program-wide notices

    void core_dispatcher::onUpdatesDownloading(int64_t, core::coll_helper)
    {
        Q_EMIT updatesDownloading();
    }

    void core_dispatcher::onUpdatesReady(int64_t, core::coll_helper)
    {
        Q_EMIT updatesReady();
    }

    void core_dispatcher::onUpdatesFailed(int64_t, core::coll_helper)
    {
        Q_EMIT updatesFailed();
    }

    void core_dispatcher::onUpdatesNotReady(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT updatesNotReady(seq, helper.get_value_as_bool("network_error"), helper.get_value_as_bool("update_error"));
    }

    void core_dispatcher::onUpdatesSparkleRequest(int64_t, core::coll_helper)
    {
        // Nothing to do on this platform: the collection is released with the helper.
    }

    void core_dispatcher::onUpdatesWantRestart(int64_t, core::coll_helper)
    {
        QCoreApplication::exit(restartExitCode);
    }

    void core_dispatcher::onMiniAppsSettings(int64_t, core::coll_helper helper)
    {
        QJsonParseError error;
        const auto document = QJsonDocument::fromJson(helper.get_value_as_qstring("miniAppsSettings").toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
        {
            qWarning("[GROUP POLICY]: Failed to parse group policy");
            return;
        }
        Q_EMIT miniAppsSettingsReceived(document.object());
    }

    void core_dispatcher::onSilentTokenGetResult(int64_t seq, core::coll_helper helper)
    {
        const auto document = QJsonDocument::fromJson(helper.get_value_as_qstring("silent_token_result").toUtf8());
        const QVariantMap result = document.isObject() ? document.object().toVariantMap() : QVariantMap();
        Q_EMIT silentToken(QVariantMap{{QStringLiteral("seq"), qlonglong(seq)}, {QStringLiteral("result"), result}});
    }

    void core_dispatcher::onMailboxesNew(int64_t, core::coll_helper helper)
    {
        Q_EMIT newVuzi(helper.get_value_as_qstring("email"), helper.get_value_as_qstring("from"), helper.get_value_as_qstring("subj"),
                       helper.get_value_as_qstring("uidl"));
    }

    void core_dispatcher::onMailboxesStatus(int64_t, core::coll_helper helper)
    {
        const auto array = helper.get_value_as_array("mailboxes");
        if (!array || array->empty())
            return;
        const auto value = array->get_at(0);
        const core::coll_helper first(value ? value->get_as_collection() : nullptr, false);
        const bool init = helper.is_value_exist("init") && helper.get_value_as_bool("init");
        Q_EMIT vuziStatus(first.get_value_as_qstring("email"), first.get_value_as_uint("unreads"), init);
    }

    void core_dispatcher::onKelvoSdkStart(int64_t, core::coll_helper)
    {
        Q_EMIT startKelvoSdk();
    }

    void core_dispatcher::onKelvoSdkStop(int64_t, core::coll_helper)
    {
        Q_EMIT stopKelvoSdk();
    }

    void core_dispatcher::onFeedbackSent(int64_t, core::coll_helper helper)
    {
        Q_EMIT feedbackSent(helper.get_value_as_bool("succeeded"));
    }

    void core_dispatcher::onAddressbookSyncUpdate(int64_t, core::coll_helper)
    {
        Q_EMIT syncronizedAddressBook();
    }

    void core_dispatcher::onMigrateUnimportant(int64_t, core::coll_helper helper)
    {
        if (!helper.get_value_as_array("unimportant"))
            return;
        Q_EMIT migrateUnimportant(stringList(helper.get_value_as_array("unimportant")), helper.get_value_as_qstring("unimportant_file_name"));
    }

    // Proxy settings, the local GOST proxy, identity providers, avatars and the mail counter

    GostProxyConfig parseGostProxyConfig(const QString& text)
    {
        GostProxyConfig config;
        const auto object = QJsonDocument::fromJson(text.toLatin1()).object();
        config.isRunning = object.value(QLatin1String("isRunning")).toBool();
        config.port = object.value(QLatin1String("port")).toInt();
        const auto certificates = QSslCertificate::fromData(object.value(QLatin1String("certificatePem")).toString().toLatin1(), QSsl::Pem);
        if (!certificates.isEmpty())
            config.certificate = certificates.front();
        config.isGostSupported = object.value(QLatin1String("isGostSupported")).toBool();
        for (const auto& entry : object.value(QLatin1String("gostHostsRegex")).toArray())
            config.gostHostsRegex << entry.toString();
        return config;
    }

    void core_dispatcher::onProxyChange(int64_t, core::coll_helper helper)
    {
        Utils::ProxySettings settings;
        if (helper.is_value_exist("settings_proxy_type"))
            settings.type = helper.get_value_as_int("settings_proxy_type");
        if (helper.is_value_exist("settings_proxy_server"))
            settings.proxyServer = helper.get_value_as_qstring("settings_proxy_server");
        if (helper.is_value_exist("settings_proxy_port"))
            settings.port = helper.get_value_as_int("settings_proxy_port");
        if (helper.is_value_exist("settings_proxy_username"))
            settings.username = helper.get_value_as_qstring("settings_proxy_username");
        if (helper.is_value_exist("settings_proxy_password"))
            settings.password = helper.get_value_as_qstring("settings_proxy_password");
        if (helper.is_value_exist("settings_proxy_need_auth"))
            settings.needAuth = helper.get_value_as_bool("settings_proxy_need_auth");
        if (helper.is_value_exist("settings_proxy_auth_type"))
            settings.authType = helper.get_value_as_int("settings_proxy_auth_type");
        if (helper.is_value_exist("settings_proxy_use_sys_proxy"))
            settings.useSystemProxy = helper.get_value_as_bool("settings_proxy_use_sys_proxy");
        if (helper.is_value_exist("is_system") && helper.get_value_as_bool("is_system"))
            return;
        // While the local GOST proxy runs, the application proxy points at it.
        if (!gostProxyConfig_.isRunning)
            applyProxySettings(settings);
        Utils::getProxySettings() = settings;
        Q_EMIT getUserProxy();
    }

    void core_dispatcher::onGostProxyConfigChanged(int64_t, core::coll_helper helper)
    {
        gostProxyConfig_ = parseGostProxyConfig(helper.get_value_as_qstring("config"));
        if (gostProxyConfig_.isRunning)
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("localhost"), quint16(gostProxyConfig_.port)));
        else
            applyProxySettings(Utils::getProxySettings());
        Q_EMIT uloGostProxyConfigChanged();
    }

    void core_dispatcher::onProviderEditResult(int64_t, core::coll_helper helper)
    {
        const bool linked = helper.get_value_as_qstring("action") == u"linked";
        const QString text = linked ? translated("provider", "You have successfully linked your account")
                                    : translated("provider", "You have successfully unlinked your account");
        Utils::showToastOverMainWindow(text, Utils::defaultToastVerOffset(), 1);
    }

    void core_dispatcher::onSetAvatarResult(int64_t, core::coll_helper helper)
    {
        auto& connector = Utils::InterConnector::instance();
        Q_EMIT connector.setAvatar(helper.get_value_as_int64("seq"), helper.get_value_as_int("error"));
        Q_EMIT connector.setAvatarId(helper.get_value_as_qstring("id"));
    }

    void core_dispatcher::onVuziUpdateCounter(int64_t, core::coll_helper helper)
    {
        Q_EMIT Utils::InterConnector::instance().updateMiniAppCounter(QStringLiteral("vuzi"), helper.get_value_as_int("counter"));
    }
}
