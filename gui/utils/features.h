#pragma once

#include <QtCore/QString>

// Feature decisions that the GUI data model asks: the product configuration laid under the
// remote configuration.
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
}
