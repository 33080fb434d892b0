#include "gui/controls/general_dialog.h"

#include "gui/controls/semitransparent_window_animated.h"
#include "gui/gui_settings.h"
#include "gui/styles/fonts.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/theme_colors.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/small_dialogs.h"
#include "gui/utils/styled_pixmap.h"
#include "gui/utils/utils.h"
#include "gui/utils/widget_helpers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextBrowser>

#include <algorithm>
#include <cmath>
#include <list>

namespace
{
    using SV = Styling::StyleVariable;

    // Existing dialogs, newest first.
    std::list<Ui::GeneralDialog*>& dialogs()
    {
        static std::list<Ui::GeneralDialog*> list;
        return list;
    }

    bool executing = false;

    constexpr int panelWidth = 360;
    constexpr int sideMargin = 16;
    constexpr int textMaxHeight = 300;
    constexpr int leftButtonFlagNoReject = 4;
    constexpr int rightButtonFlagDisabled = 2;
    constexpr int rightButtonFlagNoAccept = 8;

    QString hexColor(SV var)
    {
        return Styling::getColor(var).name(QColor::HexRgb);
    }

    // A plain label's text colour as a theme key that follows theme changes.
    void setLabelColor(QLabel* label, const Styling::ThemeColorKey& key)
    {
        Styling::setStyleSheet(label, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QLabel { color: %1; background: transparent; }"), std::vector<Styling::ThemeColorKey>{key}));
    }

    // A read-only rich text block of the error section, as high as its text at the given width.
    QTextBrowser* makeErrorEdit(QWidget* parent, const QString& text, int width, const QString& accessibleName)
    {
        auto edit = new QTextBrowser(parent);
        edit->setReadOnly(true);
        edit->setOpenExternalLinks(false);
        edit->setFrameStyle(QFrame::NoFrame);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setFont(Fonts::appFontScaled(16));
        edit->setAccessibleName(accessibleName);
        Utils::applyStyle(edit, QStringLiteral("QWidget { ") + QStringLiteral("background-color: %1; ").arg(hexColor(SV::BASE_GLOBALWHITE))
                                    + QStringLiteral("border: none; padding-left: 16dip; padding-right: 16dip; padding-top: 0dip; padding-bottom: 0dip; }"));
        edit->setText(text);
        // The style sheet replaces the palette, so the colour goes into the text itself.
        QTextCursor cursor(edit->document());
        cursor.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setForeground(Styling::getColor(SV::SECONDARY_ATTENTION));
        cursor.mergeCharFormat(format);
        // Fitted to the panel's width: the whole text shows without scrolling.
        edit->setFixedWidth(width);
        edit->document()->setTextWidth(std::max(0, width - 2 * Utils::scaleValue(sideMargin)));
        edit->setFixedHeight(int(std::ceil(edit->document()->size().height())) + edit->contentsMargins().top() + edit->contentsMargins().bottom());
        return edit;
    }
}

namespace Ui
{
    QString wrapAnywhere(const QString& text)
    {
        // Labels wrap only between words: a zero-width space every so many units lets a word
        // longer than a line wrap too. Only what is shown changes.
        constexpr int run = 32;
        QString result;
        result.reserve(text.size() + text.size() / run);
        int sinceBreak = 0;
        for (const QChar c : text)
        {
            result += c;
            sinceBreak = c.isSpace() ? 0 : sinceBreak + 1;
            if (sinceBreak == run && !c.isHighSurrogate())
            {
                result += QChar(0x200B);
                sinceBreak = 0;
            }
        }
        return result;
    }

    GeneralDialog::GeneralDialog(QWidget* _content, QWidget* parent, const Options& _options)
        : QDialog(nullptr)
        , content(_content)
        , background(new SemitransparentWindowAnimated(parent, 100, false))
        , headerTextColor(SV::TEXT_SOLID)
        , options(_options)
    {
        setParent(background);
        // Found by this name in tests and screenshots, unless the caller names it.
        setObjectName(QStringLiteral("generalDialog"));

        // A dialog over the call video window answers that window's hang-up confirmation.
        for (QObject* o = background; o; o = o->parent())
        {
            if (o->inherits("Ui::VideoWindow"))
            {
                connect(&Utils::InterConnector::instance(), &Utils::InterConnector::rejectVideoWindowConfirmHangup, this, &QDialog::reject);
                break;
            }
        }

        background->setCloseInfo({-1, 1});
        background->hide();
        if (options.withAnimation)
            QCoreApplication::processEvents();

        mainHost = new Styling::StyledWidget(this);
        mainHost->setDefaultBackground();
        mainHost->setObjectName(QStringLiteral("mainHost"));
        mainHost->setAccessibleName(QStringLiteral("AS GeneralPopup"));

        if (options.withFixedWidth)
            mainHost->setFixedWidth(Utils::scaleValue(options.fixedWidth > 0 ? options.fixedWidth : panelWidth));
        else
            mainHost->setMaximumSize(Utils::mainWindowGeometry().size() - QSize(2 * Utils::scaleValue(8), 2 * Utils::scaleValue(8)));
        hostWidth = mainHost->maximumWidth();

        auto makeHost = [this](const char* name, QSizePolicy::Policy h, QSizePolicy::Policy v, bool oneDip)
        {
            auto host = new QWidget(mainHost);
            host->setObjectName(QString::fromLatin1(name));
            host->setSizePolicy(h, v);
            if (oneDip)
                Utils::applyStyle(host, QStringLiteral("height: 1dip;"));
            host->hide();
            return host;
        };
        headerHost = makeHost("headerHost", QSizePolicy::Preferred, QSizePolicy::Fixed, false);
        headerHost->setAccessibleName(QStringLiteral("AS GeneralPopup headerLabel"));
        errorHost = makeHost("errorHost", QSizePolicy::Expanding, QSizePolicy::Maximum, true);
        errorHost->setAccessibleName(QStringLiteral("AS GeneralPopup errorLabel"));
        textHost = makeHost("textHost", QSizePolicy::Expanding, QSizePolicy::Maximum, true);
        textHost->setAccessibleName(QStringLiteral("AS GeneralPopup textLabel"));
        attentionHost = makeHost("attentionHost", QSizePolicy::Expanding, QSizePolicy::Maximum, true);
        attentionHost->setAccessibleName(QStringLiteral("AS GeneralPopup attentionTextLabel"));
        areaWidget = makeHost("areaWidget", QSizePolicy::Preferred, QSizePolicy::Preferred, false);
        areaWidget->setAccessibleName(QStringLiteral("AS GeneralPopup areaWidget"));
        bottomWidget = makeHost("bottomWidget", QSizePolicy::Expanding, QSizePolicy::Maximum, false);
        bottomWidget->setAccessibleName(QStringLiteral("AS GeneralPopup bottomWidget"));

        auto hostLayout = Utils::emptyVLayout(mainHost);
        hostLayout->setSizeConstraint(QLayout::SetMaximumSize);
        hostLayout->addWidget(headerHost);
        hostLayout->addWidget(errorHost);
        hostLayout->addWidget(textHost);
        hostLayout->addWidget(attentionHost);
        if (content)
        {
            content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
            hostLayout->addWidget(content);
        }
        hostLayout->addWidget(areaWidget);
        hostLayout->addWidget(bottomWidget);

        setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::NoDropShadowWindowHint);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

        auto& hub = Utils::InterConnector::instance();
        if (options.rejectable)
        {
            connect(&hub, &Utils::InterConnector::closeAnySemitransparentWindow, this, &GeneralDialog::rejectDialog);
            connect(&hub, &Utils::InterConnector::closeAnyPopupWindow, this, &GeneralDialog::rejectDialog);
        }

        QWidget* hostWindow = parent ? parent->window() : nullptr;
        if (hostWindow && hostWindow != hub.getMainWindow())
            hostWindow->installEventFilter(this);
        else
            connect(&hub, &Utils::InterConnector::mainWindowResized, background, &SemitransparentWindowAnimated::updateGeometry);

        connect(&hub, &Utils::InterConnector::acceptGeneralDialog, this, &GeneralDialog::acceptDialog);
        connect(&hub, &Utils::InterConnector::applicationLocked, this, &QDialog::close);

        mainHost->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        auto dialogLayout = Utils::emptyVLayout(this);
        dialogLayout->setContentsMargins(0, verticalMargin(), 0, verticalMargin());
        auto sizer = new QWidget(this);
        sizer->setObjectName(QStringLiteral("sizer"));
        sizer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        sizer->setMaximumHeight(maximumHeight() + 2 * shadowWidth());
        dialogLayout->addWidget(sizer);
        auto sizerLayout = Utils::emptyVLayout(sizer);
        shadowHost = new QWidget(sizer);
        shadowHost->setObjectName(QStringLiteral("shadowHost"));
        sizerLayout->addStretch();
        sizerLayout->addWidget(shadowHost, 1);
        sizerLayout->addStretch();
        auto shadowLayout = Utils::emptyVLayout(shadowHost);
        shadowLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
        shadowLayout->addWidget(mainHost);

        auto backgroundLayout = Utils::emptyVLayout(background);
        backgroundLayout->setAlignment(Qt::AlignHCenter);
        backgroundLayout->addWidget(this);

        setAttribute(Qt::WA_QuitOnClose, false);
        installEventFilter(this);

        // The widget that had the focus gets it back once the dialog has finished.
        if (auto focused = qobject_cast<QWidget*>(QGuiApplication::focusObject()))
        {
            QPointer<QWidget> guarded(focused);
            connect(this, &QDialog::finished, this, [guarded]()
            {
                if (guarded)
                    guarded->setFocus(Qt::OtherFocusReason);
            });
        }

        setFocus(Qt::OtherFocusReason);
        dialogs().push_front(this);
    }

    GeneralDialog::~GeneralDialog()
    {
        dialogs().remove(this);
        if (background)
            background->hide();
    }

    int GeneralDialog::labelMaxWidth() const
    {
        return std::max(0, hostWidth - 2 * Utils::scaleValue(sideMargin));
    }

    QLabel* GeneralDialog::addLabel(const QString& text, Qt::Alignment alignment, int maxLines, int textAlignment)
    {
        return addLabel(text, Fonts::appFontScaled(22, Fonts::FontWeight::Normal), alignment, maxLines, textAlignment);
    }

    QLabel* GeneralDialog::addLabel(const QString& text, const QFont& font, Qt::Alignment alignment, int maxLines, int textAlignment)
    {
        if (headerHost->layout() && headerLabel_)
        {
            headerLabel_->setText(wrapAnywhere(text));
            return headerLabel_;
        }

        headerHost->show();
        auto layout = Utils::emptyHLayout(headerHost);
        headerLabel_ = new QLabel(headerHost);
        headerLabel_->setObjectName(QStringLiteral("headerLabel"));
        headerLabel_->setAccessibleName(QStringLiteral("AS GeneralPopup label"));
        headerLabel_->setFont(font);
        headerLabel_->setTextFormat(Qt::PlainText);
        headerLabel_->setWordWrap(true);
        headerLabel_->setText(wrapAnywhere(text));
        headerLabel_->setAlignment((textAlignment == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        setLabelColor(headerLabel_, headerTextColor);

        // The label is as wide as its text, at most the panel less its side margins.
        const int maxWidth = labelMaxWidth();
        const int textWidth = QFontMetrics(font).horizontalAdvance(headerLabel_->text()) + 1;
        const int width = std::min(maxWidth, textWidth);
        headerLabel_->setMaximumWidth(width);
        headerLabel_->setFixedWidth(width);
        if (maxLines > 0)
            headerLabel_->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines);

        int left = Utils::scaleValue(sideMargin);
        if (alignment & Qt::AlignHCenter)
            left += (maxWidth - width) / 2;
        const int top = Utils::scaleValue((alignment & Qt::AlignVCenter) ? 20 : 8);
        layout->setContentsMargins(left, top, 0, 0);
        layout->addWidget(headerLabel_);
        layout->setAlignment(layout->alignment() | Qt::AlignTop);

        if (options.withThreadPlate)
        {
            // The thread plate belongs to the message list, which this build does not have.
            qInfo("thread plate: not available in this build");
        }
        return headerLabel_;
    }

    QLabel* GeneralDialog::addText(const QString& text, int topMargin)
    {
        return addText(text, topMargin, Fonts::appFontScaled(15), Styling::getColor(SV::BASE_PRIMARY));
    }

    QLabel* GeneralDialog::addText(const QString& text, int topMargin, const QFont& font, const QColor& color)
    {
        textLabel_ = new QLabel(textHost);
        textLabel_->setObjectName(QStringLiteral("textLabel"));
        textLabel_->setAccessibleName(QStringLiteral("AS GeneralPopup textLabel"));
        textLabel_->setFont(font);
        textLabel_->setTextFormat(Qt::PlainText);
        textLabel_->setWordWrap(true);
        textLabel_->setText(wrapAnywhere(text));
        textLabel_->setOpenExternalLinks(false);
        QPalette palette = textLabel_->palette();
        palette.setColor(QPalette::WindowText, color);
        textLabel_->setPalette(palette);
        const int width = labelMaxWidth();
        textLabel_->setFixedWidth(width);
        textLabel_->setFixedHeight(std::min(textLabel_->heightForWidth(width), Utils::scaleValue(textMaxHeight)));

        auto layout = Utils::emptyHLayout(textHost);
        layout->setContentsMargins(Utils::scaleValue(sideMargin), topMargin, Utils::scaleValue(sideMargin), 0);
        layout->addWidget(textLabel_);
        textHost->show();
        return textLabel_;
    }

    QLabel* GeneralDialog::addPlainText(const QString& text, int topMargin)
    {
        textLabel_ = new QLabel(textHost);
        textLabel_->setObjectName(QStringLiteral("textLabel"));
        textLabel_->setAccessibleName(QStringLiteral("AS GeneralPopup text label"));
        textLabel_->setFont(Fonts::appFontScaled(15));
        textLabel_->setTextFormat(Qt::PlainText);
        textLabel_->setWordWrap(true);
        textLabel_->setText(wrapAnywhere(text));
        textLabel_->setAlignment(Qt::AlignLeft);
        textLabel_->setStyleSheet(QStringLiteral("color: %1").arg(hexColor(SV::BASE_PRIMARY)));

        auto layout = Utils::emptyHLayout(textHost);
        layout->setContentsMargins(Utils::scaleValue(sideMargin), topMargin, Utils::scaleValue(sideMargin), 0);
        layout->addWidget(textLabel_);
        textHost->show();
        return textLabel_;
    }

    void GeneralDialog::addError(const QString& text)
    {
        errorHost->show();
        errorHost->setContentsMargins(0, Utils::scaleValue(16), 0, Utils::scaleValue(16));
        auto layout = Utils::emptyVLayout(errorHost);
        const int width = hostWidth;

        auto heading = makeErrorEdit(errorHost, QCoreApplication::translate("popup_window", "Unfortunately, an error occurred:"), width,
                                     QStringLiteral("AS GeneralPopup errorLabel"));
        heading->setObjectName(QStringLiteral("errorLabel"));
        layout->addWidget(heading);

        auto spacer = new QLabel(errorHost);
        spacer->setFixedHeight(Utils::scaleValue(16));
        spacer->setAccessibleName(QStringLiteral("AS GeneralPopup SpacerRed"));
        spacer->setStyleSheet(QStringLiteral("background-color: %1; ").arg(hexColor(SV::BASE_GLOBALWHITE)));
        layout->addWidget(spacer);

        auto error = makeErrorEdit(errorHost, text, width, QStringLiteral("AS GeneralPopup errorText"));
        error->setObjectName(QStringLiteral("errorText"));
        layout->addWidget(error);
    }

    void GeneralDialog::addAttentionText(const QString& text)
    {
        attentionHost->show();
        auto outer = Utils::emptyVLayout(attentionHost);
        outer->setContentsMargins(Utils::scaleValue(QMargins(20, 10, 16, 0)));

        auto inner = new QWidget(attentionHost);
        inner->setObjectName(QStringLiteral("attentionBox"));
        inner->setAttribute(Qt::WA_StyledBackground);
        inner->setContentsMargins(Utils::scaleValue(QMargins(8, 16, 8, 16)));
        inner->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2").arg(hexColor(SV::SECONDARY_INFO)).arg(Utils::scaleValue(16)));
        outer->addWidget(inner);

        auto row = Utils::emptyHLayout(inner);
        row->setSpacing(Utils::scaleValue(12));
        const QPixmap icon = Utils::renderSvgScaled(QStringLiteral(":/sidebar/attention_circle"), QSize(28, 28), Styling::getColor(SV::SECONDARY_RAINBOW_YELLOW));
        if (!icon.isNull())
        {
            auto iconLabel = new QLabel(inner);
            iconLabel->setObjectName(QStringLiteral("attentionIcon"));
            iconLabel->setPixmap(icon);
            iconLabel->setAlignment(Qt::AlignTop);
            iconLabel->setAccessibleName(QStringLiteral("AS GeneralPopup attention icon"));
            row->addWidget(iconLabel, 0, Qt::AlignTop);
        }

        auto label = new QLabel(inner);
        label->setObjectName(QStringLiteral("attentionText"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setText(wrapAnywhere(text));
        label->setFont(Fonts::appFontScaled(15));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(SV::TEXT_SOLID)));
        // The box's own margins count too, so that the text stays inside the panel's width.
        const QMargins boxMargins = outer->contentsMargins();
        label->setFixedWidth(std::max(0, hostWidth - boxMargins.left() - boxMargins.right() - Utils::scaleValue(2 * 8 + 12 + 28)));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setAccessibleName(QStringLiteral("AS GeneralPopup attention text label"));
        row->addWidget(label);
    }

    QHBoxLayout* GeneralDialog::buttonsLayout()
    {
        if (!bottomWidget->layout())
        {
            auto layout = Utils::emptyHLayout(bottomWidget);
            layout->setContentsMargins(Utils::scaleValue(QMargins(16, 16, 16, 16)));
            layout->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        }
        bottomWidget->show();
        return static_cast<QHBoxLayout*>(bottomWidget->layout());
    }

    DialogButton* GeneralDialog::addAcceptButton(const QString& text, bool enabled)
    {
        auto button = new DialogButton(bottomWidget, text, Primary);
        button->setObjectName(QStringLiteral("acceptButton"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->adjustSize();
        button->setEnabled(enabled);
        button->setAccessibleName(QStringLiteral("AS GeneralPopup nextButton"));
        acceptConnection_ = connect(button, &QPushButton::clicked, this, &QDialog::accept, Qt::QueuedConnection);
        buttonsLayout()->addWidget(button);
        acceptButton_ = button;
        return button;
    }

    DialogButton* GeneralDialog::addCancelButton(const QString& text, bool enabled)
    {
        auto button = new DialogButton(bottomWidget, text, Secondary);
        button->setObjectName(QStringLiteral("cancelButton"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->adjustSize();
        button->setEnabled(enabled);
        button->setAccessibleName(QStringLiteral("AS GeneralPopup cancelButton"));
        connect(button, &QPushButton::clicked, this, &QDialog::reject, Qt::QueuedConnection);
        buttonsLayout()->addWidget(button);
        // The only button counts as the main one: Return and setButtonActive refer to it.
        acceptButton_ = button;
        cancelButton_ = button;
        return button;
    }

    std::pair<DialogButton*, DialogButton*> GeneralDialog::addButtonsPair(const QString& leftText, const QString& rightText, int flags, QWidget* area,
                                                                          bool rightAltTextColor)
    {
        auto layout = buttonsLayout();

        auto left = new DialogButton(bottomWidget, leftText, Secondary);
        left->setObjectName(QStringLiteral("left_button"));
        left->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        left->setAccessibleName(QStringLiteral("AS GeneralPopup cancelButton"));
        connect(left, &QPushButton::clicked, this, &GeneralDialog::leftButtonClick, Qt::QueuedConnection);
        if (!(flags & leftButtonFlagNoReject))
            connect(left, &QPushButton::clicked, this, &QDialog::reject, Qt::QueuedConnection);

        auto right = new DialogButton(bottomWidget, rightText, Primary, rightAltTextColor);
        right->setObjectName(QStringLiteral("acceptButton"));
        right->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        right->setAccessibleName(QStringLiteral("AS GeneralPopup nextButton"));
        right->setEnabled(!(flags & rightButtonFlagDisabled));
        connect(right, &QPushButton::clicked, this, &GeneralDialog::rightButtonClick, Qt::QueuedConnection);
        if (!(flags & rightButtonFlagNoAccept))
            acceptConnection_ = connect(right, &QPushButton::clicked, this, &QDialog::accept, Qt::QueuedConnection);

        layout->addWidget(left);
        layout->addSpacing(Utils::scaleValue(16));
        layout->addWidget(right);

        if (area)
        {
            auto areaLayout = Utils::emptyVLayout(areaWidget);
            area->setAccessibleName(QStringLiteral("AS GeneralPopup area"));
            areaLayout->addWidget(area);
            areaWidget->show();
        }

        acceptButton_ = right;
        cancelButton_ = left;
        return {right, left};
    }

    void GeneralDialog::leftButtonClick()
    {
        if (auto left = bottomWidget->findChild<DialogButton*>(QStringLiteral("left_button")))
            left->setEnabled(true);
        Q_EMIT leftButtonClicked();
    }

    void GeneralDialog::rightButtonClick()
    {
        if (acceptButton_)
            acceptButton_->setEnabled(true);
        Q_EMIT rightButtonClicked();
    }

    void GeneralDialog::setButtonActive(bool _active)
    {
        if (acceptButton_)
            acceptButton_->setEnabled(_active);
    }

    void GeneralDialog::setDisableReasonsToastText(const QString& text)
    {
        if (acceptButton_)
            acceptButton_->setDisabledToastText(text);
    }

    void GeneralDialog::setAcceptButtonText(const QString& text)
    {
        if (acceptButton_)
            acceptButton_->setText(text);
    }

    DialogButton* GeneralDialog::takeAcceptButton()
    {
        if (acceptButton_)
            disconnect(acceptConnection_);
        return acceptButton_;
    }

    void GeneralDialog::setButtonsAreaMargins(const QMargins& margins)
    {
        buttonsLayout()->setContentsMargins(margins);
        // Margins alone do not make an empty row visible.
        if (!acceptButton_ && !cancelButton_)
            bottomWidget->hide();
    }

    void GeneralDialog::setButtonsFocusPolicy(Qt::FocusPolicy policy)
    {
        if (auto left = bottomWidget->findChild<DialogButton*>(QStringLiteral("left_button")))
            left->setFocusPolicy(policy);
        if (acceptButton_)
            acceptButton_->setFocusPolicy(policy);
    }

    void GeneralDialog::setHeaderMargins(int left, int top, int right, int bottom)
    {
        if (headerHost->layout())
            headerHost->layout()->setContentsMargins(left, top, right, bottom);
    }

    void GeneralDialog::setTextMargins(int left, int top, int right, int bottom)
    {
        if (textHost->layout())
            textHost->layout()->setContentsMargins(left, top, right, bottom);
    }

    void GeneralDialog::setHeaderTextColor(const Styling::ThemeColorKey& color)
    {
        headerTextColor = color;
    }

    void GeneralDialog::setMainHostBackground(Styling::StyleVariable variable)
    {
        Utils::setBackgroundColor(mainHost, Styling::getColor(variable));
    }

    void GeneralDialog::setTransparentBackground(bool transparent)
    {
        if (transparent)
            Utils::setBackgroundColor(mainHost, QColor(Qt::transparent));
        else
            mainHost->setDefaultBackground();
    }

    void GeneralDialog::setBackgroundClicksIgnored(bool ignored)
    {
        if (background)
            background->setClicksIgnored(ignored);
    }

    void GeneralDialog::setIgnoredKeys(const std::unordered_set<int>& keys)
    {
        ignoredKeys = keys;
    }

    QWidget* GeneralDialog::getMainHost() const
    {
        return mainHost;
    }

    int GeneralDialog::headerHeight() const
    {
        return headerLabel_ ? headerHost->sizeHint().height() : 0;
    }

    void GeneralDialog::applyShadow()
    {
        if (!shadowPending)
            return;
        shadowPending = false;
        Utils::setShadowFrame(shadowHost, true, 0);
    }

    void GeneralDialog::hideBackgroundAnimated()
    {
        if (background)
            background->hideAnimated();
    }

    GeneralDialog::ExecResult GeneralDialog::execute(QObject* guard)
    {
        applyShadow();
        if (options.withAnimation)
        {
            if (!background->isVisible())
                background->showAnimated();
        }
        else
        {
            background->setStep(0);
            background->show();
        }

        show();
        executing = true;

        QPointer<GeneralDialog> self(this);
        QPointer<QObject> guarded(guard);
        const int code = exec();

        ExecResult result = 0;
        if (self && code == QDialog::Accepted)
            result |= ExecAccepted;
        if (guard && !guarded)
            result |= ExecGuardDestroyed;

        if (self)
        {
            executing = false;
            close();
            if (background && background->isVisible())
                background->hideAnimated();
        }
        return result;
    }

    bool GeneralDialog::showInCenter()
    {
        return execute(nullptr) & ExecAccepted;
    }

    void GeneralDialog::showNonModal()
    {
        setModal(false);
        applyShadow();
        if (options.withAnimation)
        {
            if (!background->isVisible())
                background->showAnimated();
        }
        else
        {
            background->setStep(0);
            background->show();
        }
        connect(this, &QDialog::finished, this, [this]()
        {
            if (background && background->isVisible())
                background->hideAnimated();
        });
        show();
    }

    GeneralDialog* GeneralDialog::activeInstance(QWidget* window)
    {
        for (auto dialog : dialogs())
        {
            if (!dialog->isModal())
                continue;
            if (!dialog->isVisible() && !(dialog->background && dialog->background->isVisible()))
                continue;
            if (window && dialog->window() != window)
                continue;
            return dialog;
        }
        return nullptr;
    }

    bool GeneralDialog::isActive()
    {
        return executing;
    }

    int GeneralDialog::maximumHeight()
    {
        return Utils::scaleValue(660);
    }

    int GeneralDialog::verticalMargin()
    {
        return Utils::scaleValue(10);
    }

    int GeneralDialog::shadowWidth()
    {
        return get_gui_settings()->getShadowWidth();
    }

    void GeneralDialog::rejectDialog(const Utils::CloseWindowInfo& _info)
    {
        if (options.ignoredInfos.contains(_info) || !options.rejectable)
            return;
        if (options.withAnimation)
            hideBackgroundAnimated();
        QDialog::reject();
    }

    void GeneralDialog::acceptDialog()
    {
        if (options.withAnimation)
            hideBackgroundAnimated();
        QDialog::accept();
    }

    void GeneralDialog::done(int r)
    {
        if (auto w = window())
            w->setFocus(Qt::OtherFocusReason);
        QDialog::done(r);
    }

    bool GeneralDialog::eventFilter(QObject* obj, QEvent* event)
    {
        if (obj == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
        {
            auto keyEvent = static_cast<QKeyEvent*>(event);
            const int key = keyEvent->key();
            if (ignoredKeys.count(key))
            {
                keyEvent->accept();
                return true;
            }
            if (key == Qt::Key_Escape)
            {
                // Shortcut overrides only claim the key; the press that follows acts.
                if (event->type() == QEvent::KeyPress)
                {
                    close();
                    auto& hub = Utils::InterConnector::instance();
                    Q_EMIT hub.closeAnyPopupWindow(Utils::CloseWindowInfo{-1, 0});
                    Q_EMIT hub.selectContactsWidgetClosedByEscape();
                }
            }
            else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            {
                if (event->type() == QEvent::KeyPress && !options.ignoreEnter && (!acceptButton_ || acceptButton_->isEnabled()))
                    QDialog::accept();
            }
            else if (event->type() == QEvent::KeyPress)
            {
                QDialog::keyPressEvent(keyEvent);
            }
            else
            {
                // Other keys are not claimed ahead of shortcuts.
                return QDialog::eventFilter(obj, event);
            }
            keyEvent->accept();
            return true;
        }

        if (obj != this && event->type() == QEvent::Resize && background)
            background->updateGeometry();
        return QDialog::eventFilter(obj, event);
    }

    QSize GeneralDialog::sizeHint() const
    {
        return layout() ? layout()->sizeHint() : QDialog::sizeHint();
    }

    void GeneralDialog::mousePressEvent(QMouseEvent* event)
    {
        QWidget::mousePressEvent(event);
        if (options.rejectable && !mainHost->rect().contains(mainHost->mapFrom(this, event->position().toPoint())))
            Q_EMIT Utils::InterConnector::instance().closeAnyPopupWindow(Utils::CloseWindowInfo{-1, 0});
        else
            event->accept();
    }

    void GeneralDialog::moveEvent(QMoveEvent* event)
    {
        QDialog::moveEvent(event);
        Q_EMIT moved(this);
    }

    void GeneralDialog::resizeEvent(QResizeEvent* event)
    {
        QDialog::resizeEvent(event);
        if (background)
            background->updateGeometry();
        Q_EMIT resized(this);
    }

    void GeneralDialog::showEvent(QShowEvent* event)
    {
        // QDialog's own handling would place a window over its parent: this dialog is a child
        // widget laid out by its background instead.
        QWidget::showEvent(event);
        Q_EMIT shown(this);
    }

    void GeneralDialog::hideEvent(QHideEvent* event)
    {
        QDialog::hideEvent(event);
        Q_EMIT hidden(this);
    }
}
