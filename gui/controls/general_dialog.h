#pragma once
// The standard modal dialog frame: a header label, texts, an error block and a button area
// around a content widget, themed through the theme's colour roles and the font helper.

#include <QtCore/QVector>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include "gui/controls/dialog_button.h"
#include "gui/types/hub_types.h"

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace Ui
{
    // The text with break opportunities inside words longer than a line.
    QString wrapAnywhere(const QString& text);

    struct GeneralDialogOptions
    {
        // Close reasons of the signal hub that leave this dialog open.
        QVector<Utils::CloseWindowInfo> ignoredRejectReasons;
        bool fixedSize = true;
        bool rejectable = true;
        // The last flag of the default options: the dialog is not closed by the hub at all.
        bool ignoreCloseAnyWindow = false;
    };

    class GeneralDialog : public QDialog
    {
        Q_OBJECT

    public:
        using Options = GeneralDialogOptions;

        GeneralDialog(QWidget* content, QWidget* parent, const Options& options = {});

        QLabel* addLabel(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
        QLabel* addText(const QString& text, int margin);
        QLabel* addError(const QString& text);
        std::pair<DialogButton*, DialogButton*> addButtonsPair(const QString& cancelText, const QString& acceptText);
        DialogButton* addAcceptButton(const QString& text, bool enabled);
        DialogButton* addCancelButton(const QString& text);
        void setButtonsAreaMargins(const QMargins& margins);
        void setButtonActive(bool active);

        QWidget* content() const { return content_; }
        QLabel* headerLabel() const { return header_; }
        DialogButton* acceptButton() const { return accept_; }
        DialogButton* cancelButton() const { return cancel_; }

        // Runs the dialog modally over its parent; true when it was accepted.
        bool execute();
        bool showInCenter();

    private:
        void onCloseAnyWindow(const Utils::CloseWindowInfo& info);
        QHBoxLayout* buttonsArea();

        Options options_;
        QVBoxLayout* layout_;
        QVBoxLayout* textsLayout_;
        QWidget* content_;
        QWidget* buttons_ = nullptr;
        QLabel* header_ = nullptr;
        DialogButton* accept_ = nullptr;
        DialogButton* cancel_ = nullptr;
    };
}
