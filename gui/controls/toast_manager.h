#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace Ui
{
    // The toasts of one window; the signal hub keeps one per window that asks for it.
    class ToastManager : public QObject
    {
        Q_OBJECT

    public:
        explicit ToastManager(QObject* window) : window_(window) {}
        QObject* window() const { return window_; }

    private:
        QPointer<QObject> window_;
    };
}
