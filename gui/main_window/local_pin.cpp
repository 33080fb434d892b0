#include "gui/main_window/local_pin.h"

#include "gui/gui_settings.h"

#include <QtCore/QTimer>

namespace Ui
{
    LocalPIN::LocalPIN()
        : activityTimer_(new QTimer(this))
    {
        activityTimer_->setInterval(5000);
    }

    LocalPIN* LocalPIN::instance()
    {
        static LocalPIN* pin = new LocalPIN();
        return pin;
    }

    void LocalPIN::setEnabled(bool enabled)
    {
        enabled_ = enabled;
        const int timeout = get_gui_settings()->getValue<int>("local_pin_timeout", 0);
        if (enabled && timeout > 0)
            activityTimer_->start();
        else
            activityTimer_->stop();
        get_gui_settings()->setValue<int>(QStringLiteral("local_pin_timeout"), timeout);
    }

    void LocalPIN::setLocked(bool locked)
    {
        locked_ = locked;
    }

    bool LocalPIN::isActivityTimerRunning() const
    {
        return activityTimer_->isActive();
    }
}
