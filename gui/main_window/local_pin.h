#pragma once

#include <QtCore/QObject>

class QTimer;

namespace Ui
{
    // The local passcode lock's state as the channel handlers set it.
    class LocalPIN : public QObject
    {
        Q_OBJECT

    public:
        static LocalPIN* instance();

        // Stores the flag and runs the activity timer when enabled with a timeout above 0
        // minutes ("local_pin_timeout"), which is written back.
        void setEnabled(bool enabled);
        void setLocked(bool locked);
        bool enabled() const { return enabled_; }
        bool locked() const { return locked_; }
        bool isActivityTimerRunning() const;

    private:
        LocalPIN();
        bool enabled_ = false;
        bool locked_ = false;
        QTimer* activityTimer_;
    };
}
