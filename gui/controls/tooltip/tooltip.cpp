#include "gui/controls/tooltip/tooltip.h"

#include "gui/data/fstring.h"
#include "gui/styles/fonts.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/theme_colors.h"
#include "gui/utils/utils.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <QPointer>

#include <algorithm>

namespace
{
    using Styling::StyleVariable;

    // Hides the tooltip once the pointer moves off its target, unless it belongs to a
    // keyboard-focused widget.
    class PointerWatcher : public QObject
    {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override;
    };

    struct TooltipState
    {
        PointerWatcher* watcher = nullptr;
        QPointer<QLabel> label;
        QRect target;
        int id = 0;
        bool forFocusedWidget = false;
    };

    TooltipState& state()
    {
        static TooltipState s;
        return s;
    }

    bool PointerWatcher::eventFilter(QObject* watched, QEvent* event)
    {
        if (event->type() == QEvent::MouseMove)
        {
            auto& s = state();
            if (s.label && s.label->isVisible() && !s.forFocusedWidget)
            {
                const auto move = static_cast<QMouseEvent*>(event);
                if (!s.target.contains(move->globalPosition().toPoint()))
                    s.label->hide();
            }
        }
        return QObject::eventFilter(watched, event);
    }

    QLabel* label()
    {
        auto& s = state();
        if (!s.label)
        {
            s.label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
            s.label->setObjectName(QStringLiteral("sharedTextTooltip"));
            s.label->setAttribute(Qt::WA_ShowWithoutActivating);
            s.label->setTextFormat(Qt::PlainText);
            s.label->setWordWrap(false);
            s.label->setFont(Fonts::appFontScaled(13));
            if (!s.watcher && qApp)
            {
                s.watcher = new PointerWatcher();
                s.watcher->setParent(qApp);
                qApp->installEventFilter(s.watcher);
            }
        }
        return s.label;
    }

    void applyStyle(QLabel* l, int style)
    {
        // Style 1 is light with dark text; the ordinary one is dark with light text.
        const auto background = style == 1 ? StyleVariable::BASE_GLOBALWHITE : StyleVariable::TEXT_SOLID;
        const auto text = style == 1 ? StyleVariable::TEXT_SOLID : StyleVariable::BASE_GLOBALWHITE;
        l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: %3px; padding: %4px %5px; }")
                             .arg(Styling::getColorHex(Styling::ThemeColorKey(background)),
                                  Styling::getColorHex(Styling::ThemeColorKey(text)))
                             .arg(Utils::scaleValue(4))
                             .arg(Utils::scaleValue(4))
                             .arg(Utils::scaleValue(8)));
    }
}

namespace Tooltip
{
    bool show(const Data::FString& text, const QRect& target, const QSize& maxSize, int style, int id)
    {
        auto& s = state();
        if (s.id != id)
            hide();
        s.id = id;
        if (text.isEmpty())
            return false;

        auto l = label();
        applyStyle(l, style);
        l->setText(text.string());
        const QSize limit(maxSize.width() > 0 ? maxSize.width() : QWIDGETSIZE_MAX,
                          maxSize.height() > 0 ? maxSize.height() : Utils::scaleValue(260));
        l->setMaximumSize(limit);
        l->adjustSize();

        const auto screen = QGuiApplication::screenAt(target.center());
        const QRect available = screen ? screen->availableGeometry() : QRect();
        const int gap = Utils::scaleValue(4);
        QPoint pos(target.center().x() - l->width() / 2, target.top() - gap - l->height());
        if (available.isValid())
        {
            if (pos.y() < available.top())
                pos.setY(target.bottom() + 1 + gap);
            pos.setX(std::clamp(pos.x(), available.left(), std::max(available.left(), available.right() + 1 - l->width())));
        }
        l->move(pos);
        s.target = target;
        l->show();
        l->raise();
        return true;
    }

    void hide()
    {
        if (auto l = state().label.data())
            l->hide();
    }

    void setForFocusedWidget(bool focused)
    {
        state().forFocusedWidget = focused;
    }

    bool isForFocusedWidget()
    {
        return state().forFocusedWidget;
    }

    QWidget* sharedWidget()
    {
        return state().label.data();
    }
}
