#include "gui/utils/features.h"

#include "common/config/configuration.h"
#include "gui/data/kappel_mirror.h"

#include <QtCore/QCoreApplication>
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
