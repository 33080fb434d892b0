#include "gui/controls/general_dialog.h"

#include "gui/styles/fonts.h"
#include "gui/styles/style_sheet_container.h"
#include "gui/styles/theme_colors.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace
{
    using SV = Styling::StyleVariable;

    void setTextColor(QLabel* label, SV var)
    {
        Styling::setStyleSheet(label, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QLabel { color: %1; background: transparent; }"), std::vector<Styling::ThemeColorKey>{Styling::ThemeColorKey(var)}));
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

    GeneralDialog::GeneralDialog(QWidget* content, QWidget* parent, const Options& options)
        : QDialog(parent ? parent->window() : Utils::InterConnector::instance().getMainWindow())
        , options_(options)
        , content_(content)
    {
        setModal(true);
        setMinimumWidth(Utils::scaleValue(360));
        setMaximumWidth(Utils::scaleValue(600));
        setObjectName(QStringLiteral("generalDialog"));
        setAccessibleName(QStringLiteral("AS GeneralPopup"));
        Styling::setStyleSheet(this, std::make_unique<Styling::ArrayStyleSheetGenerator>(
            QStringLiteral("QDialog#generalDialog { background-color: %1; }"), std::vector<Styling::ThemeColorKey>{Styling::ThemeColorKey(SV::BASE_GLOBALWHITE)}));

        layout_ = Utils::emptyVLayout(this);
        textsLayout_ = Utils::emptyVLayout();
        layout_->addLayout(textsLayout_);
        if (content_)
            layout_->addWidget(content_);

        if (!options_.ignoreCloseAnyWindow)
            connect(&Utils::InterConnector::instance(), &Utils::InterConnector::closeAnySemitransparentWindow, this, &GeneralDialog::onCloseAnyWindow);
    }

    void GeneralDialog::onCloseAnyWindow(const Utils::CloseWindowInfo& info)
    {
        if (options_.ignoredRejectReasons.contains(info))
            return;
        reject();
    }

    QLabel* GeneralDialog::addLabel(const QString& text, Qt::Alignment alignment)
    {
        if (!header_)
        {
            header_ = new QLabel(this);
            header_->setObjectName(QStringLiteral("headerLabel"));
            header_->setAccessibleName(QStringLiteral("AS GeneralPopup headerLabel"));
            header_->setWordWrap(true);
            header_->setFont(Fonts::appFontScaled(22, Fonts::FontWeight::Medium));
            header_->setContentsMargins(Utils::scaleValue(QMargins(16, 16, 16, 8)));
            setTextColor(header_, SV::TEXT_SOLID);
            textsLayout_->insertWidget(0, header_);
        }
        header_->setText(wrapAnywhere(text));
        header_->setAlignment(alignment);
        return header_;
    }

    QLabel* GeneralDialog::addText(const QString& text, int margin)
    {
        auto label = new QLabel(wrapAnywhere(text), this);
        label->setObjectName(QStringLiteral("textLabel"));
        label->setAccessibleName(QStringLiteral("AS GeneralPopup textLabel"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Fonts::appFontScaled(15));
        label->setContentsMargins(margin, margin, margin, margin);
        setTextColor(label, SV::TEXT_SOLID);
        textsLayout_->addWidget(label);
        return label;
    }

    QLabel* GeneralDialog::addError(const QString& text)
    {
        auto heading = addText(QCoreApplication::translate("popup_window", "Unfortunately, an error occurred:"), Utils::scaleValue(12));
        heading->setFont(Fonts::appFontScaled(15, Fonts::FontWeight::Medium));
        auto label = addText(text, Utils::scaleValue(12));
        label->setObjectName(QStringLiteral("errorLabel"));
        label->setAccessibleName(QStringLiteral("AS GeneralPopup errorLabel"));
        setTextColor(label, SV::SECONDARY_ATTENTION);
        return label;
    }

    QHBoxLayout* GeneralDialog::buttonsArea()
    {
        if (!buttons_)
        {
            buttons_ = new QWidget(this);
            buttons_->setObjectName(QStringLiteral("buttonsArea"));
            auto area = Utils::emptyHLayout(buttons_);
            area->setContentsMargins(Utils::scaleValue(QMargins(16, 16, 16, 16)));
            area->setSpacing(Utils::scaleValue(12));
            area->addStretch();
            layout_->addWidget(buttons_);
        }
        return static_cast<QHBoxLayout*>(buttons_->layout());
    }

    std::pair<DialogButton*, DialogButton*> GeneralDialog::addButtonsPair(const QString& cancelText, const QString& acceptText)
    {
        return {addCancelButton(cancelText), addAcceptButton(acceptText, true)};
    }

    DialogButton* GeneralDialog::addCancelButton(const QString& text)
    {
        cancel_ = new DialogButton(this, text, Secondary);
        cancel_->setObjectName(QStringLiteral("cancelButton"));
        cancel_->setAccessibleName(QStringLiteral("AS GeneralPopup cancelButton"));
        connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
        buttonsArea()->addWidget(cancel_);
        return cancel_;
    }

    DialogButton* GeneralDialog::addAcceptButton(const QString& text, bool enabled)
    {
        accept_ = new DialogButton(this, text, Primary);
        accept_->setObjectName(QStringLiteral("acceptButton"));
        accept_->setAccessibleName(QStringLiteral("AS GeneralPopup acceptButton"));
        accept_->setEnabled(enabled);
        accept_->setDefault(true);
        connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
        buttonsArea()->addWidget(accept_);
        return accept_;
    }

    void GeneralDialog::setButtonsAreaMargins(const QMargins& margins)
    {
        buttonsArea()->setContentsMargins(margins);
    }

    void GeneralDialog::setButtonActive(bool active)
    {
        if (accept_)
            accept_->setEnabled(active);
    }

    bool GeneralDialog::showInCenter()
    {
        adjustSize();
        const QWidget* over = parentWidget();
        const QRect area = over ? over->geometry() : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
        if (area.isValid())
            move(area.center() - rect().center());
        return exec() == QDialog::Accepted;
    }

    bool GeneralDialog::execute()
    {
        return showInCenter();
    }
}
