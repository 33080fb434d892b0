#include "gui/utils/small_dialogs.h"

#include "gui/controls/general_dialog.h"
#include "gui/styles/fonts.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/utils/inter_connector.h"
#include "gui/gui_settings.h"
#include "gui/utils/text_formatting.h"
#include "gui/utils/utils.h"
#include "gui/utils/widget_helpers.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>

namespace
{
    using SV = Styling::StyleVariable;

    QWidget* dialogParent(QWidget* parent, QWidget* fallback = nullptr)
    {
        if (parent)
            return parent;
        if (fallback)
            return fallback;
        return Utils::InterConnector::instance().getMainWindow();
    }

    Ui::GeneralDialog::Options optionsWithFlag(bool flag)
    {
        // The flag is the last of the default options: the title row's thread plate.
        Ui::GeneralDialog::Options options;
        options.withThreadPlate = flag;
        return options;
    }

    QLabel* makeInfoLabel(QWidget* parent, const QString& text, const Styling::ThemeColorKey& color)
    {
        auto label = new QLabel(text, parent);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Fonts::appFontScaled(15));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        Styling::setStyleSheet(label, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QLabel { color: %1; background: transparent; }"), std::vector<Styling::ThemeColorKey>{color}));
        return label;
    }

    // The client's check box: the theme's text colour and font.
    QCheckBox* makeCheckBox(QWidget* parent, const QString& accessibleName)
    {
        auto box = new QCheckBox(parent);
        box->setFont(Fonts::appFontScaled(15));
        box->setObjectName(QStringLiteral("checkBox"));
        box->setAccessibleName(accessibleName);
        Styling::setStyleSheet(box, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QCheckBox { color: %1; background: transparent; spacing: 8dip; }"
                           "QCheckBox::indicator { width: 14dip; height: 14dip; border-width: 2dip; border-style: solid; border-color: %2; border-radius: 4dip; background: %3; }"
                           "QCheckBox::indicator:checked { background: %4; border-color: %4; }"),
            std::vector<Styling::ThemeColorKey>{Styling::ThemeColorKey(SV::TEXT_SOLID), Styling::ThemeColorKey(SV::BASE_SECONDARY),
                                                Styling::ThemeColorKey(SV::BASE_GLOBALWHITE), Styling::ThemeColorKey(SV::PRIMARY)}));
        return box;
    }

    // The edit's Enter accepts the dialog; Shift+Enter stays a line break.
    class EnterAcceptsFilter : public QObject
    {
    public:
        EnterAcceptsFilter(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
            {
                const auto key = static_cast<QKeyEvent*>(event);
                if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier))
                {
                    dialog_->accept();
                    return true;
                }
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        QDialog* dialog_;
    };
}

namespace Utils
{
    Ui::GeneralDialog* makeInfoDialog(const QString& buttonText, const QString& text, const QString& title, QWidget* parent, bool flag)
    {
        auto dialog = new Ui::GeneralDialog(nullptr, dialogParent(parent), optionsWithFlag(flag));
        if (!title.isEmpty())
            dialog->addLabel(title, Qt::AlignLeft | Qt::AlignTop);
        dialog->addText(text, scaleValue(12));
        dialog->addAcceptButton(buttonText, true);
        return dialog;
    }

    bool showInfoDialog(const QString& buttonText, const QString& text, const QString& title, QWidget* parent, bool flag)
    {
        std::unique_ptr<Ui::GeneralDialog> dialog(makeInfoDialog(buttonText, text, title, parent, flag));
        return dialog->showInCenter();
    }

    Ui::GeneralDialog* makeDialogWithButtons(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                                             QWidget* parent, QWidget* fallbackParent, bool flag)
    {
        auto dialog = new Ui::GeneralDialog(nullptr, dialogParent(parent, fallbackParent), optionsWithFlag(flag));
        if (!title.isEmpty())
            dialog->addLabel(title, Qt::AlignLeft | Qt::AlignTop);
        if (!text.isEmpty())
            dialog->addText(text, scaleValue(12));
        dialog->addButtonsPair(leftButtonText, rightButtonText);
        return dialog;
    }

    bool getConfirmation(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                         QWidget* parent, QWidget* fallbackParent, bool flag)
    {
        std::unique_ptr<Ui::GeneralDialog> dialog(makeDialogWithButtons(leftButtonText, rightButtonText, text, title, parent, fallbackParent, flag));
        dialog->raise();
        return dialog->showInCenter();
    }

    bool getConfirmationWithActionButton(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                                         QWidget* parent, QWidget* fallbackParent, bool flag)
    {
        std::unique_ptr<Ui::GeneralDialog> dialog(makeDialogWithButtons(leftButtonText, rightButtonText, text, title, parent, fallbackParent, flag));
        dialog->acceptButton()->setRole(2);
        return dialog->showInCenter();
    }

    bool getStyledConfirmation(const QString& leftButtonText, const QString& rightButtonText, const QString& text, const QString& title,
                               QWidget* parent, QWidget* fallbackParent, bool flag, bool selectableText)
    {
        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(nullptr, dialogParent(parent, fallbackParent), optionsWithFlag(flag)));
        if (!title.isEmpty())
        {
            auto label = dialog->addLabel(title, Qt::AlignLeft | Qt::AlignTop);
            label->setFont(Fonts::appFontScaled(20, Fonts::FontWeight::SemiBold));
            label->setContentsMargins(scaleValue(20), scaleValue(20), scaleValue(20), scaleValue(10));
        }
        if (!text.isEmpty())
        {
            auto label = dialog->addText(text, 0);
            label->setContentsMargins(scaleValue(20), 0, scaleValue(20), 0);
            if (selectableText)
                label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
        if (!leftButtonText.isEmpty() && !rightButtonText.isEmpty())
            dialog->addButtonsPair(leftButtonText, rightButtonText);
        else if (!leftButtonText.isEmpty())
            dialog->addAcceptButton(leftButtonText, true);
        else if (!rightButtonText.isEmpty())
            dialog->addAcceptButton(rightButtonText, true);
        for (auto button : {dialog->acceptButton(), dialog->cancelButton()})
        {
            if (button)
                button->setFont(Fonts::appFontScaled(15, Fonts::FontWeight::SemiBold));
        }
        if (dialog->acceptButton())
            dialog->setButtonsAreaMargins(QMargins(0, scaleValue(24), 0, scaleValue(20)));
        dialog->raise();
        return dialog->showInCenter();
    }

    bool getErrorConfirmation(const QString& leftButtonText, const QString& rightButtonText, const QString& title, const QString& errorText, QWidget* parent)
    {
        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(nullptr, dialogParent(parent)));
        dialog->addLabel(title, Qt::AlignLeft | Qt::AlignTop);
        dialog->addError(errorText);
        dialog->addButtonsPair(leftButtonText, rightButtonText);
        return dialog->showInCenter();
    }

    void showOkMessage(const QString& text)
    {
        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(nullptr, dialogParent(nullptr)));
        auto label = dialog->addText(text, scaleValue(12));
        label->setFont(Fonts::appFontScaled(21));
        dialog->addAcceptButton(QCoreApplication::translate("bots", "Ok"), true);
        dialog->showInCenter();
    }

    QString banConfirmationText(bool ban, bool channel)
    {
        if (channel)
        {
            return ban ? QCoreApplication::translate("popup_window", "Are you sure you want to ban user to write in this channel?")
                       : QCoreApplication::translate("popup_window", "Are you sure you want to allow user to write in this channel?");
        }
        return ban ? QCoreApplication::translate("popup_window", "Are you sure you want to ban user to write in this chat?")
                   : QCoreApplication::translate("popup_window", "Are you sure you want to allow user to write in this chat?");
    }

    bool getEditText(QWidget* parent, const QString& initialText, const QString& acceptText, const QString& title, QString& result, bool enterAccepts)
    {
        Q_UNUSED(parent)
        auto content = new QWidget();
        auto layout = emptyVLayout(content);
        layout->setContentsMargins(scaleValue(16), scaleValue(16), scaleValue(16), 0);

        auto edit = new QTextEdit(content);
        edit->setFont(Fonts::appFontScaled(18));
        edit->setObjectName(QStringLiteral("input_edit_control"));
        edit->setAccessibleName(QStringLiteral("AS General textEdit"));
        edit->setPlainText(initialText);
        edit->setAcceptRichText(false);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setTextInteractionFlags(Qt::TextEditorInteraction);
        edit->setMinimumWidth(scaleValue(300));
        edit->setFrameStyle(QFrame::NoFrame);
        Styling::setStyleSheet(edit, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QTextEdit { padding: 0; margin: 0; background: transparent; color: %1; }"),
            std::vector<Styling::ThemeColorKey>{Styling::ThemeColorKey(SV::TEXT_SOLID)}));
        edit->selectAll();
        layout->addWidget(edit);

        auto line = new QWidget(content);
        line->setFixedHeight(scaleValue(1));
        line->setAccessibleName(QStringLiteral("AS General horizontalLineWidget"));
        line->setAttribute(Qt::WA_StyledBackground);
        Styling::setStyleSheet(line, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("background-color: %1;"), std::vector<Styling::ThemeColorKey>{Styling::ThemeColorKey(SV::PRIMARY)}));
        layout->addWidget(line);

        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(content, InterConnector::instance().getMainWindow()));
        dialog->addLabel(title, Qt::AlignLeft | Qt::AlignTop);
        dialog->addButtonsPair(QCoreApplication::translate("popup_window", "Cancel"), acceptText);
        if (enterAccepts)
            edit->installEventFilter(new EnterAcceptsFilter(dialog.get()));
        edit->setFocus();

        const bool accepted = dialog->showInCenter();
        if (auto found = dialog->findChild<QTextEdit*>(QStringLiteral("input_edit_control")))
            result = found->toPlainText();
        return accepted;
    }

    bool getLinkInput(QWidget* parent, const QString& text, QString& link)
    {
        Q_UNUSED(parent)
        auto content = new QWidget();
        auto layout = emptyVLayout(content);
        layout->setContentsMargins(scaleValue(16), 0, scaleValue(16), 0);
        layout->setSpacing(scaleValue(8));
        if (!text.isEmpty())
        {
            auto shown = makeInfoLabel(content, QCoreApplication::translate("popup_window", "The link will be displayed as \"%1\"").arg(text),
                                       Styling::ThemeColorKey(SV::BASE_PRIMARY));
            layout->addWidget(shown);
        }
        auto edit = new QLineEdit(content);
        edit->setObjectName(QStringLiteral("urlEdit"));
        edit->setAccessibleName(QStringLiteral("AS General urlEdit"));
        edit->setPlaceholderText(QCoreApplication::translate("popup_window", "Link"));
        edit->setFont(Fonts::appFontScaled(15));
        edit->setText(link);
        Styling::setStyleSheet(edit, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; border-bottom-width: 1dip; border-bottom-style: solid; border-bottom-color: %2; }"),
            std::vector<Styling::ThemeColorKey>{Styling::ThemeColorKey(SV::TEXT_SOLID), Styling::ThemeColorKey(SV::PRIMARY)}));
        layout->addWidget(edit);

        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(content, InterConnector::instance().getMainWindow()));
        dialog->addLabel(QCoreApplication::translate("popup_window", "Add link"), Qt::AlignLeft | Qt::AlignTop);
        dialog->addButtonsPair(QCoreApplication::translate("popup_window", "Cancel"), QCoreApplication::translate("popup_window", "Ok"));
        QObject::connect(edit, &QLineEdit::returnPressed, dialog.get(), &QDialog::accept);
        edit->setFocus();
        const bool accepted = dialog->showInCenter();
        if (accepted)
            link = edit->text().trimmed();
        return accepted;
    }

    bool pickScheduleTime(QWidget* parent, qint64& time, qint64 defaultTime)
    {
        constexpr qint64 maxAhead = 31536000; // 365 days
        auto content = new QWidget();
        auto layout = emptyVLayout(content);
        layout->setContentsMargins(scaleValue(20), 0, scaleValue(20), scaleValue(28));
        layout->addSpacing(scaleValue(14));
        auto title = makeInfoLabel(content, QCoreApplication::translate("scheduled_messages_popup", "Schedule message"), Styling::ThemeColorKey(SV::TEXT_SOLID));
        title->setFont(Fonts::appFontScaled(22));
        title->setMaximumWidth(scaleValue(342));
        layout->addWidget(title);
        layout->addSpacing(scaleValue(28));

        const QDateTime now = QDateTime::currentDateTime();
        auto picker = new QDateTimeEdit(content);
        picker->setObjectName(QStringLiteral("ScheduledDateTimePicker"));
        picker->setAccessibleName(QStringLiteral("AS ScheduledDateTimePicker"));
        picker->setFont(Fonts::appFontScaled(15));
        picker->setCalendarPopup(true);
        picker->setDateTimeRange(now, now.addSecs(maxAhead));
        const QDateTime initial = defaultTime > now.toSecsSinceEpoch() ? QDateTime::fromSecsSinceEpoch(defaultTime) : defaultScheduleTime(now);
        picker->setDateTime(initial);
        layout->addWidget(picker);

        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(content, parent ? parent->window() : InterConnector::instance().getMainWindow()));
        dialog->addButtonsPair(QCoreApplication::translate("task_popup", "Cancel"), QCoreApplication::translate("task_popup", "OK"));
        // Only times from now up to a year ahead can be chosen.
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, dialog.get(), [d = dialog.get(), picker](const QDateTime& value)
        {
            const QDateTime current = QDateTime::currentDateTime();
            d->setButtonActive(value > current && value <= current.addSecs(maxAhead) && picker->hasAcceptableInput());
        });
        if (!dialog->showInCenter())
            return false;
        time = picker->dateTime().toSecsSinceEpoch();
        return true;
    }

    void addDropShadow(QWidget* widget)
    {
        if (!widget)
            return;
        auto effect = new GraphicsDropShadowEffect(widget);
        QColor color(Qt::black);
        color.setAlphaF(0.3);
        effect->setColor(color);
        effect->setBlurRadius(scaleValue(16));
        effect->setOffset(0, scaleValue(2));
        widget->setGraphicsEffect(effect);
    }

    void setShadowFrame(QWidget* widget, bool on, double offset)
    {
        if (!widget || !on)
            return;
        const int width = Ui::get_gui_settings()->getShadowWidth();
        if (!widget->testAttribute(Qt::WA_TranslucentBackground))
            widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->setContentsMargins(widget->contentsMargins() + QMargins(width, width, width, width));
        widget->installEventFilter(new ShadowWidgetEventFilter(widget, width, int(std::floor(offset))));
    }

    ShadowWidgetEventFilter::ShadowWidgetEventFilter(QWidget* parent, int width, int offset)
        : QObject(parent)
        , width_(width)
        , offset_(offset)
    {
    }

    bool ShadowWidgetEventFilter::eventFilter(QObject* watched, QEvent* event)
    {
        if (event->type() == QEvent::Paint && watched == parent())
            paintShadow(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

    void ShadowWidgetEventFilter::paintShadow(QWidget* widget) const
    {
        if (width_ <= 0)
            return;
        QRect r = widget->rect();
        if (offset_ > 0)
            r.setTopLeft(r.topLeft() + QPoint(width_ / 2, width_ / 2));
        const int w = width_;
        const bool active = widget->isActiveWindow();
        // Shadows are black whatever the theme; the stops give their strength.
        auto stops = [this, active](QGradient& g)
        {
            auto black = [](double alpha) { QColor c(Qt::black); c.setAlphaF(alpha); return c; };
            if (offset_ > 0)
            {
                g.setColorAt(0, black(0.3));
                g.setColorAt(0.6, black(0.1));
            }
            else
            {
                g.setColorAt(0, black(0.2));
                g.setColorAt(0.2, black(active ? 0.08 : 0.04));
                g.setColorAt(0.6, black(active ? 0.02 : 0.0));
            }
            g.setColorAt(1, black(0.0));
        };

        QPainter p(widget);
        p.setPen(Qt::NoPen);
        const QRect inner = r.adjusted(w, w, -w, -w);
        auto edge = [&p, &stops](const QRect& strip, QPointF from, QPointF to)
        {
            QLinearGradient g(from, to);
            stops(g);
            p.fillRect(strip, g);
        };
        edge(QRect(inner.left(), r.top(), inner.width(), w), QPointF(0, inner.top()), QPointF(0, r.top()));
        edge(QRect(inner.left(), inner.bottom() + 1, inner.width(), w), QPointF(0, inner.bottom() + 1), QPointF(0, r.bottom() + 1));
        edge(QRect(r.left(), inner.top(), w, inner.height()), QPointF(inner.left(), 0), QPointF(r.left(), 0));
        edge(QRect(inner.right() + 1, inner.top(), w, inner.height()), QPointF(inner.right() + 1, 0), QPointF(r.right() + 1, 0));
        auto corner = [&p, &stops, w](const QRect& square, QPointF centre)
        {
            QRadialGradient g(centre, w);
            stops(g);
            p.fillRect(square, g);
        };
        corner(QRect(r.left(), r.top(), w, w), inner.topLeft());
        corner(QRect(inner.right() + 1, r.top(), w, w), QPointF(inner.right() + 1, inner.top()));
        corner(QRect(r.left(), inner.bottom() + 1, w, w), QPointF(inner.left(), inner.bottom() + 1));
        corner(QRect(inner.right() + 1, inner.bottom() + 1, w, w), QPointF(inner.right() + 1, inner.bottom() + 1));
    }

    CheckableInfoWidget::CheckableInfoWidget(QWidget* parent)
        : QWidget(parent)
        , checkBox_(makeCheckBox(this, QStringLiteral("AS General checkBox")))
    {
        setMouseTracking(true);
        setMinimumWidth(scaleValue(328));
        relayout(minimumWidth());
    }

    void CheckableInfoWidget::setText(const QString& text)
    {
        checkBox_->setText(text);
        relayout(std::max(width(), minimumWidth()));
    }
    void CheckableInfoWidget::setChecked(bool checked) { checkBox_->setChecked(checked); }
    bool CheckableInfoWidget::isChecked() const { return checkBox_->isChecked(); }

    void CheckableInfoWidget::setInfoText(const QString& text, const Styling::ThemeColorKey& color)
    {
        delete info_;
        const bool hasColor = Styling::getColor(color).isValid();
        info_ = makeInfoLabel(this, text, hasColor ? color : Styling::ThemeColorKey(SV::BASE_PRIMARY));
        info_->move(scaleValue(16), scaleValue(16));
        info_->show();
        relayout(std::max(width(), minimumWidth()));
    }

    void CheckableInfoWidget::setHovered(bool hovered)
    {
        hovered_ = hovered;
        update();
    }

    void CheckableInfoWidget::enterEvent(QEnterEvent* event)
    {
        setHovered(rowRect_.contains(mapFromGlobal(QCursor::pos())) || rowRect_.contains(event->position().toPoint()));
        QWidget::enterEvent(event);
    }

    void CheckableInfoWidget::mouseMoveEvent(QMouseEvent* event)
    {
        setHovered(rowRect_.contains(event->position().toPoint()));
        QWidget::mouseMoveEvent(event);
    }

    void CheckableInfoWidget::leaveEvent(QEvent* event)
    {
        setHovered(false);
        QWidget::leaveEvent(event);
    }

    void CheckableInfoWidget::paintEvent(QPaintEvent*)
    {
        QPainter p(this);
        p.fillRect(rowRect_, Styling::getColor(hovered_ ? SV::BASE_BRIGHT_INVERSE : SV::BASE_GLOBALWHITE));
    }

    void CheckableInfoWidget::resizeEvent(QResizeEvent* event)
    {
        relayout(width());
        QWidget::resizeEvent(event);
    }

    void CheckableInfoWidget::relayout(int w)
    {
        checkBox_->setFixedWidth(std::max(0, w - scaleValue(32)));
        int h = 0;
        if (info_)
        {
            info_->setFixedWidth(std::max(0, w - scaleValue(32)));
            h = info_->heightForWidth(info_->width());
            info_->setFixedHeight(std::max(0, h));
        }
        setFixedHeight(scaleValue(40) + checkBox_->sizeHint().height() + h);
        checkBox_->move(scaleValue(16), h + scaleValue(32));
        rowRect_ = QRect(0, h + scaleValue(32), w, checkBox_->sizeHint().height());
    }

    DeleteMessagesWidget::DeleteMessagesWidget(QWidget* parent, bool checkBoxShown, bool compact)
        : QWidget(parent)
        , checkBox_(makeCheckBox(this, QStringLiteral("AS DeleteMessagesWidget checkBox")))
        , checkBoxShown_(checkBoxShown)
        , compact_(compact)
    {
        checkBox_->move(scaleValue(16), scaleValue(16));
        checkBox_->setVisible(checkBoxShown_);
    }

    void DeleteMessagesWidget::setText(const QString& text) { checkBox_->setText(text); }
    void DeleteMessagesWidget::setChecked(bool checked) { checkBox_->setChecked(checked); }
    bool DeleteMessagesWidget::isChecked() const { return checkBoxShown_ && checkBox_->isChecked(); }

    void DeleteMessagesWidget::setInfoText(const QString& text)
    {
        delete info_;
        info_ = makeInfoLabel(this, text, Styling::ThemeColorKey(SV::TEXT_SOLID));
        info_->move(scaleValue(16), scaleValue(16));
        relayout(width());
    }

    void DeleteMessagesWidget::resizeEvent(QResizeEvent* event)
    {
        relayout(event->size().width());
        QWidget::resizeEvent(event);
    }

    void DeleteMessagesWidget::relayout(int width)
    {
        checkBox_->setFixedWidth(std::max(0, width - scaleValue(32)));
        // The information shows only in place of a hidden check box, and not in compact form.
        const bool infoShown = !checkBoxShown_ && !compact_ && info_;
        int height = scaleValue(compact_ ? 20 : 52);
        if (checkBoxShown_)
        {
            height += checkBox_->sizeHint().height();
        }
        else if (infoShown)
        {
            info_->setFixedWidth(std::max(0, width - scaleValue(32)));
            const int h = info_->heightForWidth(info_->width());
            info_->setFixedHeight(std::max(0, h));
            height += h;
        }
        if (info_)
            info_->setVisible(infoShown);
        setFixedHeight(height);
    }

    PhoneValidator::PhoneValidator(QObject* parent, bool allowPlus, bool reportFullNumber)
        : QValidator(parent)
        , allowPlus_(allowPlus)
        , reportFullNumber_(reportFullNumber)
    {
        if (reportFullNumber_)
            qInfo("reporting full phone numbers: not available in this build");
    }

    QValidator::State PhoneValidator::validate(QString& input, int&) const
    {
        QString digits;
        digits.reserve(input.size());
        for (const QChar c : std::as_const(input))
        {
            if (c.isSpace() || c == u'-' || c == u'(' || c == u')' || (c == u'+' && !allowPlus_))
                continue;
            digits += c;
        }
        for (qsizetype i = 0; i < digits.size(); ++i)
        {
            const QChar c = digits.at(i);
            const bool digit = c >= u'0' && c <= u'9';
            if (!digit && !(c == u'+' && i == 0))
                return QValidator::Invalid;
        }
        return QValidator::Acceptable;
    }
}
