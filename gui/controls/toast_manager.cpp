#include "gui/controls/toast_manager.h"

#include "gui/controls/toast.h"
#include "gui/utils/utils.h"

#include <QtCore/QTimer>
#include <QtGui/QResizeEvent>

#include <algorithm>

namespace
{
    void dropToast(Ui::ToastBase* toast)
    {
        if (!toast)
            return;
        toast->hide();
        toast->deleteLater();
    }
}

namespace Ui
{
    void ToastManager::showToast(ToastBase* toast, const QPoint& anchor)
    {
        if (!toast)
            return;

        bool keepPrevious = false;
        if (toast->isStackable() && current_ && current_->isStackable())
        {
            if (toast->isSameToast(current_))
            {
                delete toast;
                return;
            }
            dropToast(previous_);
            previous_ = current_;
            previous_->hide();
            keepPrevious = true;
        }
        else if (!toast->isMultiScreen())
        {
            hideToasts();
        }

        if (toast->isMultiScreen())
        {
            multiScreen_.append(toast);
            connect(toast, &QObject::destroyed, this, [this]
            {
                QTimer::singleShot(1000, this, &ToastManager::clearMultiScreenToastsIfNeeded);
            });
        }
        else
        {
            current_ = toast;
            toast->installEventFilter(this);
        }

        toast->showAt(anchor, false);

        if (keepPrevious && previous_ && current_)
            previous_->showAt(QPoint(anchor.x(), anchor.y() - Utils::scaleValue(8) - current_->height()), true);
    }

    void ToastManager::hideToasts()
    {
        for (const auto& toast : std::as_const(multiScreen_))
            dropToast(toast);
        multiScreen_.clear();
        dropToast(previous_);
        dropToast(current_);
    }

    void ToastManager::clearMultiScreenToastsIfNeeded()
    {
        if (std::none_of(multiScreen_.cbegin(), multiScreen_.cend(), [](const auto& toast) { return !toast.isNull(); }))
            multiScreen_.clear();
    }

    void ToastManager::hideCurrentToast()
    {
        dropToast(previous_);
        previous_ = current_;
        if (previous_)
            previous_->hide();
    }

    void ToastManager::raiseCurrentToast()
    {
        if (current_)
            current_->raise();
    }

    bool ToastManager::eventFilter(QObject* object, QEvent* event)
    {
        if (object == current_ && event->type() == QEvent::Resize && previous_)
        {
            const auto resize = static_cast<QResizeEvent*>(event);
            previous_->move(previous_->x(), previous_->y() + resize->oldSize().height() - resize->size().height());
        }
        return false;
    }
}
