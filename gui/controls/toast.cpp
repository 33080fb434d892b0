#include "gui/controls/toast.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/toast_manager.h"
#include "gui/history_control/page_base.h"
#include "gui/styles/fonts.h"
#include "gui/styles/theme_colors.h"
#include "gui/textrendering/text_unit.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>

namespace
{
    constexpr int displayMs = 4000;
    constexpr int fadeMs = 300;
    constexpr int slideMs = 300;

    int toastHeight() { return Utils::scaleValue(40); }
    int cornerRadius() { return Utils::scaleValue(8); }
    int slideOvershoot() { return Utils::scaleValue(8); }
    int textVerMargin() { return Utils::scaleValue(8); }
    int parentEdgeMargin() { return Utils::scaleValue(8); }
    int pageBottomMargin() { return Utils::scaleValue(16); }

    // Scaled once, the first time a plain toast sizes itself, and kept for the rest of the run.
    int textHorMargin()
    {
        static const int margin = Utils::scaleValue(12);
        return margin;
    }

    QColor plateColor(QColor color)
    {
        color.setAlphaF(0.7f);
        return color;
    }

    QString automationName(const QString& suffix, QChar separator)
    {
        return QStringLiteral("AS General toast%1").arg(suffix.isEmpty() ? QString() : separator + suffix);
    }
}

namespace Ui
{
    ToastBase::ToastBase(QWidget* parent)
        : QWidget(parent)
        , displayTimer_(this)
        , fadeTimer_(this)
        , opacityAnimation_(new QVariantAnimation(this))
        , slideAnimation_(new QVariantAnimation(this))
        , background_(plateColor(Styling::getTheme().getColor(Styling::StyleVariable::GHOST_PRIMARY)))
    {
        displayTimer_.setObjectName(QStringLiteral("displayTimer"));
        fadeTimer_.setObjectName(QStringLiteral("fadeTimer"));
        displayTimer_.setSingleShot(true);
        displayTimer_.setInterval(displayMs);
        fadeTimer_.setSingleShot(true);
        fadeTimer_.setInterval(displayMs - fadeMs);
        connect(&displayTimer_, &QTimer::timeout, this, &QObject::deleteLater);
        connect(&fadeTimer_, &QTimer::timeout, this, &ToastBase::startHide);

        opacityAnimation_->setStartValue(0.0);
        opacityAnimation_->setEndValue(1.0);
        opacityAnimation_->setDuration(fadeMs);
        connect(opacityAnimation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

        slideAnimation_->setDuration(slideMs);
        connect(slideAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { move(x(), value.toInt()); });
        connect(slideAnimation_, &QVariantAnimation::finished, this, &ToastBase::appeared);

        setFixedHeight(toastHeight());

        if (parent)
            parent->installEventFilter(this);
        else
            setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_MouseTracking);
    }

    ToastBase::~ToastBase() = default;

    bool ToastBase::isSameToast(const ToastBase*) const
    {
        return false;
    }

    double ToastBase::opacity() const
    {
        const auto value = opacityAnimation_->currentValue();
        return value.isValid() ? value.toDouble() : 0.0;
    }

    void ToastBase::startHide()
    {
        opacityAnimation_->stop();
        opacityAnimation_->setDirection(QAbstractAnimation::Backward);
        opacityAnimation_->start();
    }

    void ToastBase::showAt(const QPoint& anchor, bool noFade)
    {
        resize(sizeHint());
        move(anchor.x() - width() / 2, anchor.y() - height() / 2);
        show();
        raise();

        if (!noFade)
        {
            opacityAnimation_->stop();
            opacityAnimation_->setDirection(QAbstractAnimation::Forward);
            opacityAnimation_->start();
        }

        if (slideEnabled_)
        {
            slideAnimation_->stop();
            const int below = anchor.y() + slideOvershoot();
            const int above = anchor.y() - height();
            slideAnimation_->setStartValue(slideDirection_ != 0 ? below : above);
            slideAnimation_->setEndValue(slideDirection_ != 0 ? above : below);
            slideAnimation_->start();
        }
        else
        {
            Q_EMIT appeared();
        }

        restartTimers();
    }

    bool ToastBase::prolongIfShown()
    {
        if (underMouse())
            return true;
        if (!displayTimer_.isActive())
            return false;
        if (opacityAnimation_->state() == QAbstractAnimation::Running && opacityAnimation_->direction() == QAbstractAnimation::Backward)
        {
            opacityAnimation_->stop();
            opacityAnimation_->setDirection(QAbstractAnimation::Forward);
            opacityAnimation_->start();
        }
        restartTimers();
        return true;
    }

    void ToastBase::restartTimers()
    {
        displayTimer_.start();
        fadeTimer_.start();
    }

    void ToastBase::setBackgroundColor(const QColor& color)
    {
        background_ = plateColor(color);
        update();
    }

    void ToastBase::setDuration(int ms)
    {
        displayTimer_.setInterval(ms);
        fadeTimer_.setInterval(ms - fadeMs);
    }

    bool ToastBase::eventFilter(QObject* object, QEvent* event)
    {
        if (object != parent())
            return false;

        if (event->type() == QEvent::Resize)
        {
            const auto resize = static_cast<QResizeEvent*>(event);
            const int oldHeight = height();
            updateSize();
            const int dx = centerOnChatArea_ ? chatAreaOffset() : 0;
            move((resize->size().width() - width()) / 2 + dx,
                 y() + resize->size().height() + oldHeight - height() - resize->oldSize().height());
        }
        else if (event->type() == QEvent::FocusAboutToChange)
        {
            restartTimers();
        }
        return false;
    }

    void ToastBase::enterEvent(QEnterEvent* event)
    {
        displayTimer_.stop();
        fadeTimer_.stop();
        QWidget::enterEvent(event);
    }

    void ToastBase::leaveEvent(QEvent* event)
    {
        restartTimers();
        QWidget::leaveEvent(event);
    }

    void ToastBase::paintEvent(QPaintEvent*)
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity());
        p.setPen(Qt::NoPen);
        p.setBrush(background_);
        p.drawRoundedRect(rect(), cornerRadius(), cornerRadius());
        drawContent(p);
    }

    Toast::Toast(const QString& text, QWidget* parent, int maxLines)
        : ToastBase(parent)
    {
        makeUnit(text, maxLines);
        updateSize();
    }

    Toast::~Toast() = default;

    void Toast::makeUnit(const QString& text, int maxLines)
    {
        unit_ = TextRendering::makeTextUnit(text);
        TextRendering::TextUnit::InitializeParameters params(Fonts::appFontScaled(15, Fonts::FontWeight::Normal),
                                                            Styling::ThemeColorKey{Styling::StyleVariable::TEXT_SOLID_PERMANENT});
        params.align = TextRendering::CENTER;
        params.maxLinesCount = maxLines;
        params.lineBreak = TextRendering::PREFER_SPACES;
        unit_->init(params);
    }

    void Toast::setText(const QString& text, int maxLines)
    {
        makeUnit(text, maxLines);
        updateSize();
        update();
        Q_EMIT textChanged();
    }

    QString Toast::getText() const
    {
        return unit_ ? unit_->getText() : QString();
    }

    void Toast::updateSize()
    {
        if (!unit_)
            return;
        int w = unit_->desiredWidth();
        if (auto p = parentWidget())
            w = std::min(w, p->width() - 2 * textHorMargin() - 2 * parentEdgeMargin());
        const int h = unit_->getHeight(w);
        if (height() - 2 * textVerMargin() < h)
            setFixedHeight(h + 2 * textVerMargin());
        unit_->setOffsets(textHorMargin(), (height() - h) / 2);
        setFixedWidth(w + 2 * textHorMargin());
    }

    void Toast::drawContent(QPainter& painter)
    {
        if (unit_)
            unit_->draw(&painter);
    }

    int chatAreaOffset()
    {
        // Only the messenger main page splits the window into the chat-list, chat and sidebar
        // columns; this build has none, so the chat area is the whole window.
        return 0;
    }
}

namespace Utils
{
    int defaultToastVerOffset()
    {
        return Utils::scaleValue(10);
    }

    int currentInputPanelHeight()
    {
        const auto& selected = Logic::getContactListModel()->selectedContact();
        if (selected.isEmpty())
            return 0;
        const auto page = Utils::InterConnector::instance().getHistoryPage(selected);
        if (!page || !page->isPageOpen())
            return 0;
        // The chat page carries no input panel widget in this build.
        return 0;
    }

    QPoint chatAreaToastOffset()
    {
        return QPoint(Ui::chatAreaOffset(), 0);
    }

    void showToastOverMainWindow(const QString& text, int bottomOffset, int maxLines, const QString& nameSuffix)
    {
        auto window = Utils::InterConnector::instance().getMainWindow();
        if (!window)
            return;
        auto toast = new Ui::Toast(text, window, maxLines);
        toast->setObjectName(QStringLiteral("toast"));
        toast->setAccessibleName(automationName(nameSuffix, QLatin1Char(' ')));
        const QPoint anchor(window->width() / 2, window->height() - bottomOffset - toast->height());
        if (auto manager = Utils::InterConnector::instance().getToastManager())
            manager->showToast(toast, anchor);
        else
            toast->deleteLater();
    }

    void showToastOverPage(const QString& text, int maxLines, const QString& nameSuffix)
    {
        auto window = Utils::InterConnector::instance().getMainWindow();
        if (!window)
            return;
        auto toast = new Ui::Toast(text, window, maxLines);
        toast->setObjectName(QStringLiteral("toast"));
        toast->setCenterOnChatArea(true);
        toast->setAccessibleName(automationName(nameSuffix, QLatin1Char('_')));
        showToastOverPage(toast);
    }

    void showToastOverPage(Ui::ToastBase* toast)
    {
        auto window = Utils::InterConnector::instance().getMainWindow();
        if (!window || !toast)
            return;
        toast->setCenterOnChatArea(true);
        const QPoint anchor(window->width() / 2 + chatAreaToastOffset().x(),
                            window->height() - pageBottomMargin() - currentInputPanelHeight());
        if (auto manager = Utils::InterConnector::instance().getToastManager())
            manager->showToast(toast, anchor);
        else
            toast->deleteLater();
    }

    void showCopiedToast(std::optional<int> durationMs)
    {
        auto window = Utils::InterConnector::instance().getMainWindow();
        if (!window)
            return;
        auto toast = new Ui::Toast(QCoreApplication::translate("previewer", "Copied to clipboard"), window, 1);
        toast->setObjectName(QStringLiteral("toast"));
        toast->setAccessibleName(QStringLiteral("AS Copied to clipboard toast"));
        toast->setDuration(durationMs.value_or(1000));
        toast->setCenterOnChatArea(true);
        // The tasks mini-app, which would drop the chat-area offset, does not exist in this build.
        const QPoint anchor(window->width() / 2 + chatAreaToastOffset().x(),
                            window->height() - pageBottomMargin() - currentInputPanelHeight());
        if (auto manager = Utils::InterConnector::instance().getToastManager())
            manager->showToast(toast, anchor);
        else
            toast->deleteLater();
    }

    void showMultiScreenToast(const QString& text, int maxLines)
    {
        if (!Utils::InterConnector::instance().getMainWindow())
            return;
        auto manager = Utils::InterConnector::instance().getToastManager();
        if (!manager)
            return;
        for (auto screen : QGuiApplication::screens())
        {
            auto toast = new Ui::Toast(text, nullptr, maxLines);
            toast->setObjectName(QStringLiteral("toast"));
            toast->setFocusPolicy(Qt::NoFocus);
            toast->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
            toast->setSlideEnabled(false);
            toast->setMultiScreen(true);
            manager->showToast(toast, screen->geometry().center());
        }
    }

    void showToastAtMainWindowBottom(Ui::ToastBase* toast)
    {
        auto window = Utils::InterConnector::instance().getMainWindow();
        if (!window || !toast)
            return;
        const QPoint anchor(window->width() / 2, window->height() - pageBottomMargin() - currentInputPanelHeight());
        if (auto manager = Utils::InterConnector::instance().getToastManager())
            manager->showToast(toast, anchor);
    }

    void showArchiveFormationToast()
    {
        showToastOverMainWindow(QCoreApplication::translate("filesharing", "The file will be sent after the archive formation is completed"),
                                Utils::scaleValue(10), 1);
    }
}
