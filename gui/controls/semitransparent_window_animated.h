#pragma once
// The dimming veil over a whole window while a dialog or side panel is open. A click on it
// asks, through the GUI hub, that the open layer close; the window counts its veils so that
// one click closes only one layer.

#include "gui/types/hub_types.h"

#include <QWidget>

#include <memory>
#include <optional>

class QPropertyAnimation;

namespace Ui
{
    class SemitransparentWindowAnimated : public QWidget
    {
        Q_OBJECT
        Q_PROPERTY(int step READ step WRITE setStep)

    public:
        SemitransparentWindowAnimated(QWidget* parent, int duration, bool clicksIgnored = false);
        ~SemitransparentWindowAnimated() override;

        void setStep(int step);
        int step() const noexcept { return step_; }

        void setClicksIgnored(bool ignored) { clicksIgnored_ = ignored; }
        bool isClicksIgnored() const noexcept { return clicksIgnored_; }

        void setCloseInfo(const Utils::CloseWindowInfo& info);

        void showAnimated();
        void hideAnimated();
        void forceHide();
        void updateGeometry();

    public Q_SLOTS:
        void finished();

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void paintEvent(QPaintEvent* event) override;
        void hideEvent(QHideEvent* event) override;

    private:
        QPropertyAnimation* animation_;
        int step_ = 0;
        bool painting_ = false;
        bool clicksIgnored_;
        std::unique_ptr<Utils::CloseWindowInfo> closeInfo_;
    };

    // The veil count and the one-click flag kept on a widget's top-level window.
    int semiwindowsCount(QWidget* w);
    bool isSemiwindowVisible(QWidget* w);
    bool isTouchSwallowed(QWidget* w);
    void setTouchSwallowed(QWidget* w, bool swallowed);
    void incrementSemiwindowsCount(QWidget* w);
    void decrementSemiwindowsCount(QWidget* w);
}
