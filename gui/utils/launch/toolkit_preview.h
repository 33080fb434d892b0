#pragma once
// A page of the toolkit's pieces over the signed-in account's live data: a formatted message text
// laid out at a wide and a narrow width, and the contacts with their avatars and display names.
// Only the test-control channel opens it, so screenshots show the pieces before the screens that
// use them exist.

#include "gui/textrendering/text_unit.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

namespace Utils
{
    class ToolkitPreview : public QWidget
    {
        Q_OBJECT

    public:
        explicit ToolkitPreview(QWidget* parent = nullptr);

        // The listed contacts whose own picture (not a drawn default) is shown.
        QStringList picturesShown() const;
        QStringList contacts() const { return contacts_; }
        // Takes the contacts of the list again (it arrives from the core after sign-in).
        void refreshContacts();
        // Where a context menu of the wide text pops up, in this widget's coordinates.
        QPoint menuPoint() const;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        void rebuildTexts();
        QRect textColumn() const;
        QRect contactColumn() const;

        QStringList contacts_;
        Ui::TextRendering::TextUnitPtr wide_;
        Ui::TextRendering::TextUnitPtr narrow_;
        Ui::TextRendering::TextUnitPtr wideCaption_;
        Ui::TextRendering::TextUnitPtr narrowCaption_;
    };
}

#include <QtCore/QJsonObject>

#include <functional>

namespace Utils
{
    // The test-control channel's "preview" command: "page" shows the preview as the main window's
    // page, "state" tells what it shows, "dialog" asks the standard confirmation over it and "menu"
    // pops a context menu on its text. `after` runs once the reply is sent (a modal dialog's loop
    // must not hold the reply back).
    QJsonObject runPreviewCommand(const QString& what, std::function<void()>& after);
}
