#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>

#include "gui/controls/toast.h"

namespace Ui
{
    // The toasts of one window: one current toast, a stackable previous one above it, and the
    // toasts shown on every screen. The signal hub keeps one per window that asks for it.
    class ToastManager : public QObject
    {
        Q_OBJECT

    public Q_SLOTS:
        void clearMultiScreenToastsIfNeeded();

    public:
        explicit ToastManager(QObject* window) : window_(window) {}
        QObject* window() const { return window_; }

        void showToast(ToastBase* toast, const QPoint& anchor);
        void hideToasts();
        void hideCurrentToast();
        void raiseCurrentToast();

        ToastBase* currentToast() const { return current_; }
        ToastBase* previousToast() const { return previous_; }
        int multiScreenToastCount() const { return multiScreen_.size(); }

        bool eventFilter(QObject* object, QEvent* event) override;

    private:
        QPointer<QObject> window_;
        QPointer<ToastBase> current_;
        QPointer<ToastBase> previous_;
        QList<QPointer<ToastBase>> multiScreen_;
    };
}
