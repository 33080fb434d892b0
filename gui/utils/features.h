#pragma once
// Feature decisions made from the product configuration and the remote configuration.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace Features
{
    bool isFormattingInInputEnabled();
    bool isDlpStatusesEnabled();
    bool isRestrictedFilesEnabled();
    bool isThreadsApiSupported();
    bool isPhoneAllowed();
    bool showAttachPhoneNumberPopup();
    bool attachPhoneNumberPopupCloseButton();
    int32_t attachPhoneNumberPopupShowTimeout();
    QString attachPhoneNumberPopupText();
    QString attachPhoneNumberPopupTitle();
    bool isGdprEnabled();
    bool isContactsRenameAllowed();
    bool isLeadingLastName();
    bool isThreadsEnabled();
    bool isChatMembersNotificationsManagingEnabled();
    // The product feature "support_shared_federation_stickerpacks".
    bool isSharedFederationStickerpacksSupported();

    // Chat ids under the remote key "bots_commands_disabled"; empty when absent.
    QStringList botsCommandsDisabledChats();
    // The calls service switch: remote "ulo-calls-enabled", the product feature as default.
    bool isUloCallsEnabled();
    // Remote "profile_domain" / "profile_domain_sendrik", the product URLs as defaults.
    QString getProfileDomain();
    QString getProfileDomainForChats();
    // Remote "url_ftp_protocols_allowed" / "url_smb_protocol_allowed", product defaults.
    bool isFtpProtocolsAllowed();
    bool isSmbProtocolAllowed();
    // Seconds within which a message may be deleted for everybody / edited: the product value,
    // or, when that is -10, the remote one (default -1). -1: no limit, 0: never.
    int messageDeleteTimeLimit();
    int messageEditTimeLimit();
    // Smart-reply suggestions: the product feature or the remote key.
    bool isSmartreplyForSuggestsEnabled();
    // Presence by user-state subscriptions rather than polling (remote "enable-user-state-subscribe").
    bool isUserStateSubscribeEnabled();
    // Seconds a polled last-seen value stays fresh (remote "lastseen_subscription_lifetime_sec").
    int getLastSeenSubscriptionLifetime();
    bool isLiveChatDeeplinkEnabled();
    bool isGroupPolicyEnabled();
    // Remote "gp-chat-creation-enabled" over the product feature, with a client API above 133.
    bool isGroupPolicyChatCreationEnabled();
    // The product feature, else "message-link-parsing-enabled" of the remote "message-link-sharing".
    bool isMessageLinkParsingEnabled();
    // "message-link-parsing-urls" of the remote "message-link-sharing", else the product's list.
    QStringList messageLinkParsingUrls();
    bool isCallStartConfirmationEnabled();
    // Remote "open_file_on_click", on when absent: whether a received file may be run at all.
    bool isOpenFileOnClickEnabled();
}
