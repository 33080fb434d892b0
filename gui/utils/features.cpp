#include "gui/utils/features.h"

#include "common/config/configuration.h"
#include "gui/data/kappel_mirror.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QDebug>
#include <QtCore/QLocale>

namespace
{
    bool productFlag(config::features f)
    {
        return config::get().is_on(f);
    }

    // The modal popup in the Russian interface is shown at once and cannot be closed.
    bool isModalRussianPopup()
    {
        return productFlag(config::features::attach_phone_number_popup_modal) && QLocale().name().startsWith(u"ru");
    }
}

namespace Features
{
    bool isSharedFederationStickerpacksSupported()
    {
        return productFlag(config::features::support_shared_federation_stickerpacks);
    }

    bool isFormattingInInputEnabled()
    {
        return productFlag(config::features::formatting_in_input) || Utils::getKappelValue("formatting_in_input", false);
    }

    bool isDlpStatusesEnabled()
    {
        return productFlag(config::features::dlp_enabled) && productFlag(config::features::dlp_ui_statuses_v1_enabled);
    }

    bool isRestrictedFilesEnabled()
    {
        return Utils::getKappelValue("restricted_files_enabled", productFlag(config::features::restricted_files_enabled));
    }

    bool isThreadsApiSupported()
    {
        // The client API version does not reach the GUI in this build, so threads API requests stay off.
        static const bool logged = [] { qWarning("threads API version check: not available in this build"); return true; }();
        Q_UNUSED(logged);
        return false;
    }

    bool isPhoneAllowed()
    {
        const bool product = productFlag(config::features::phone_allowed);
        return product && Utils::getKappelValue("phone_allowed", product);
    }

    bool showAttachPhoneNumberPopup()
    {
        return Utils::getKappelValue("show_attach_phone_number_popup", productFlag(config::features::show_attach_phone_number_popup));
    }

    bool attachPhoneNumberPopupCloseButton()
    {
        return Utils::getKappelValue("attach_phone_number_popup_close_btn", !isModalRussianPopup());
    }

    int32_t attachPhoneNumberPopupShowTimeout()
    {
        return Utils::getKappelValue("attach_phone_number_popup_show_timeout", int32_t(isModalRussianPopup() ? 0 : 86400));
    }

    QString attachPhoneNumberPopupText()
    {
        return Utils::getKappelValue("attach_phone_number_popup_text",
            QCoreApplication::translate("attach_phone_number",
                                        "For security reasons you need to confirm your phone number. This number will not appear on your profile."));
    }

    QString attachPhoneNumberPopupTitle()
    {
        return Utils::getKappelValue("attach_phone_number_popup_title", QCoreApplication::translate("attach_phone_number", "Security alert"));
    }

    bool isGdprEnabled()
    {
        return Utils::getKappelValue("gdpr-enabled", productFlag(config::features::gdpr_enabled));
    }
}

namespace Features
{
    bool isContactsRenameAllowed()
    {
        return Utils::getKappelValue("allow_contacts_rename", productFlag(config::features::allow_contacts_rename));
    }

    bool isLeadingLastName()
    {
        return Utils::getKappelValue("leading_last_name", productFlag(config::features::leading_last_name));
    }
}

namespace Features
{
    bool isThreadsEnabled()
    {
        return productFlag(config::features::threads_enabled) || Utils::getKappelValue("threads_enabled", false);
    }

    bool isChatMembersNotificationsManagingEnabled()
    {
        // Needs the client API version, which does not reach the GUI in this build.
        static const bool logged = [] { qWarning("chat members notifications managing: not available in this build"); return true; }();
        Q_UNUSED(logged);
        return false;
    }
}

namespace Features
{
    QStringList botsCommandsDisabledChats()
    {
        QStringList result;
        const auto document = Utils::KappelMirror::instance().document();
        if (!document || !document->IsObject())
            return result;
        const auto it = document->FindMember("bots_commands_disabled");
        if (it == document->MemberEnd())
            return result;
        if (it->value.IsArray())
        {
            for (const auto& item : it->value.GetArray())
            {
                if (item.IsString())
                    result << QString::fromUtf8(item.GetString(), int(item.GetStringLength()));
            }
        }
        else if (it->value.IsString())
        {
            result = QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength())).split(u',', Qt::SkipEmptyParts);
        }
        return result;
    }

    bool isUloCallsEnabled()
    {
        return Utils::getKappelValue("ulo-calls-enabled", config::get().is_on(config::features::ulo_calls_enabled));
    }

    QString getProfileDomain()
    {
        return Utils::getKappelValue("profile_domain", config::get().url(config::urls::profile));
    }

    QString getProfileDomainForChats()
    {
        return Utils::getKappelValue("profile_domain_sendrik", config::get().url(config::urls::profile_sendrik));
    }

    bool isFtpProtocolsAllowed()
    {
        return Utils::getKappelValue("url_ftp_protocols_allowed", config::get().is_on(config::features::url_ftp_protocols_allowed));
    }

    bool isSmbProtocolAllowed()
    {
        return Utils::getKappelValue("url_smb_protocol_allowed", config::get().is_on(config::features::url_smb_protocol_allowed));
    }

    namespace
    {
        int timeLimit(config::values value, const char* remoteKey)
        {
            const auto product = config::get().value(value);
            const int64_t local = std::holds_alternative<int64_t>(product) ? std::get<int64_t>(product) : -10;
            if (local != -10)
                return int(local);
            return Utils::getKappelValue(remoteKey, int32_t(-1));
        }
    }

    int messageDeleteTimeLimit() { return timeLimit(config::values::message_delete_time_limit, "message-delete-time-limit"); }
    int messageEditTimeLimit() { return timeLimit(config::values::message_edit_time_limit, "message-edit-time-limit"); }

    bool isSmartreplyForSuggestsEnabled()
    {
        return config::get().is_on(config::features::smartreply_suggests_feature_enabled)
            || Utils::getKappelValue("smartreply_suggests_feature_enabled", false);
    }

    bool isUserStateSubscribeEnabled()
    {
        return Utils::getKappelValue("enable-user-state-subscribe", productFlag(config::features::enable_user_state_subscribe));
    }

    int getLastSeenSubscriptionLifetime()
    {
        const auto product = config::get().value(config::values::lastseen_subscription_lifetime_sec);
        const int32_t local = std::holds_alternative<int64_t>(product) ? int32_t(std::get<int64_t>(product)) : 120;
        return Utils::getKappelValue("lastseen_subscription_lifetime_sec", local);
    }

    bool isLiveChatDeeplinkEnabled() { return config::get().is_on(config::features::livechat_deeplink_enabled); }
    bool isGroupPolicyEnabled() { return config::get().is_on(config::features::group_policy_enabled); }

    bool isGroupPolicyChatCreationEnabled()
    {
        const auto version = config::get().value(config::values::client_api_version);
        const int64_t api = std::holds_alternative<int64_t>(version) ? std::get<int64_t>(version) : 0;
        if (api <= 133)
            return false;
        return Utils::getKappelValue("gp-chat-creation-enabled", config::get().is_on(config::features::gp_chat_creation_enabled));
    }

    namespace
    {
        QJsonObject messageLinkSharing()
        {
            // An object, or a text that holds one.
            QString text = Utils::getKappelJson("message-link-sharing", QString());
            if (text.isEmpty())
                text = Utils::getKappelValue("message-link-sharing", QString());
            return QJsonDocument::fromJson(text.toUtf8()).object();
        }
    }

    bool isMessageLinkParsingEnabled()
    {
        if (config::get().is_on(config::features::message_link_parsing_enabled))
            return true;
        return messageLinkSharing().value(QLatin1String("message-link-parsing-enabled")).toBool(false);
    }

    QStringList messageLinkParsingUrls()
    {
        QStringList urls;
        for (const auto& item : messageLinkSharing().value(QLatin1String("message-link-parsing-urls")).toArray())
        {
            if (item.isString())
                urls << item.toString();
        }
        if (!urls.isEmpty())
            return urls;
        for (const auto& item : QJsonDocument::fromJson(config::get().string(config::values::message_link_parsing_urls).toUtf8()).array())
        {
            if (item.isString())
                urls << item.toString();
        }
        return urls;
    }

    bool isCallStartConfirmationEnabled() { return !config::get().is_on(config::features::default_call_start_confirmation_disabled); }

    bool isOpenFileOnClickEnabled() { return Utils::getKappelValue("open_file_on_click", true); }
}
