#include "gui/controls/semitransparent_window_animated.h"

#include "gui/styles/theme_colors.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QPainter>

namespace
{
    constexpr auto countProperty = "SemiwindowsCount";
    constexpr auto swallowedProperty = "SemiwindowsTouchSwallowed";
    constexpr double maxOpacity = 0.52;

    QWidget* windowOf(QWidget* w)
    {
        return w ? w->window() : nullptr;
    }
}

namespace Ui
{
    int semiwindowsCount(QWidget* w)
    {
        auto window = windowOf(w);
        return window ? window->property(countProperty).toInt() : 0;
    }

    bool isSemiwindowVisible(QWidget* w)
    {
        return semiwindowsCount(w) != 0;
    }

    bool isTouchSwallowed(QWidget* w)
    {
        auto window = windowOf(w);
        return window && window->property(swallowedProperty).toBool();
    }

    void setTouchSwallowed(QWidget* w, bool swallowed)
    {
        if (auto window = windowOf(w))
            window->setProperty(swallowedProperty, swallowed);
    }

    void incrementSemiwindowsCount(QWidget* w)
    {
        if (auto window = windowOf(w))
            window->setProperty(countProperty, window->property(countProperty).toInt() + 1);
    }

    void decrementSemiwindowsCount(QWidget* w)
    {
        auto window = windowOf(w);
        if (!window)
            return;
        const auto value = window->property(countProperty);
        if (!value.isValid())
            return;
        const int count = std::max(0, value.toInt() - 1);
        if (count <= 1)
            window->setProperty(swallowedProperty, false);
        window->setProperty(countProperty, count);
    }

    SemitransparentWindowAnimated::SemitransparentWindowAnimated(QWidget* parent, int duration, bool clicksIgnored)
        : QWidget(parent ? parent->window() : Utils::InterConnector::instance().getMainWindow())
        , animation_(new QPropertyAnimation(this, QByteArrayLiteral("step"), this))
        , clicksIgnored_(clicksIgnored)
    {
        animation_->setDuration(duration);
        updateGeometry();
        connect(animation_, &QPropertyAnimation::finished, this, &SemitransparentWindowAnimated::finished);
    }

    SemitransparentWindowAnimated::~SemitransparentWindowAnimated() = default;

    void SemitransparentWindowAnimated::setStep(int step)
    {
        step_ = step;
        update();
    }

    void SemitransparentWindowAnimated::setCloseInfo(const Utils::CloseWindowInfo& info)
    {
        closeInfo_ = std::make_unique<Utils::CloseWindowInfo>(info);
    }

    void SemitransparentWindowAnimated::updateGeometry()
    {
        auto parent = parentWidget();
        if (!parent)
            return;
        // The main window's title widget and the video window's content area are not built
        // here: a top-level parent is covered whole.
        setGeometry(parent->isWindow() ? parent->rect() : parent->geometry());
    }

    void SemitransparentWindowAnimated::showAnimated()
    {
        painting_ = true;
        incrementSemiwindowsCount(this);
        animation_->stop();
        animation_->setCurrentTime(0);
        setStep(0);
        show();
        animation_->setStartValue(0);
        animation_->setEndValue(100);
        animation_->start();
    }

    void SemitransparentWindowAnimated::hideAnimated()
    {
        animation_->stop();
        animation_->setCurrentTime(0);
        setStep(100);
        animation_->setStartValue(100);
        animation_->setEndValue(0);
        animation_->start();
    }

    void SemitransparentWindowAnimated::finished()
    {
        if (animation_->endValue().toInt() != 0)
            return;
        setStep(0);
        hide();
        decrementSemiwindowsCount(this);
    }

    void SemitransparentWindowAnimated::forceHide()
    {
        hide();
        decrementSemiwindowsCount(this);
    }

    void SemitransparentWindowAnimated::hideEvent(QHideEvent* event)
    {
        QWidget::hideEvent(event);
        decrementSemiwindowsCount(this);
    }

    void SemitransparentWindowAnimated::paintEvent(QPaintEvent*)
    {
        if (!painting_)
            return;
        QPainter p(this);
        p.fillRect(rect(), Styling::getColor(Styling::StyleVariable::BASE_GLOBALBLACK_PERMANENT, step_ / 100.0 * maxOpacity));
    }

    void SemitransparentWindowAnimated::mousePressEvent(QMouseEvent* event)
    {
        QWidget::mousePressEvent(event);
        if (clicksIgnored_ || isTouchSwallowed(this))
            return;
        setTouchSwallowed(this, true);
        Q_EMIT Utils::InterConnector::instance().closeAnySemitransparentWindow(closeInfo_ ? *closeInfo_ : Utils::CloseWindowInfo{-1, 0});
    }
}
