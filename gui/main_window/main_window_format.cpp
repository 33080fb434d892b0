// The format actions of the main window, shared by every rich text edit, and their target.
#include "gui/main_window/main_window.h"

#include "gui/controls/context_menu.h"
#include "gui/controls/textinput/rich_text_edit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>

Q_LOGGING_CATEGORY(lcFormatActions, "mainWindow")

namespace Ui
{
    void MainWindow::makeFormatActions()
    {
        using core::data::format_type;
        struct Item
        {
            format_type type;
            const char* name;
            const char* shortcut;
            const char* text;
        };
        static const Item items[] = {
            {format_type::bold, "format/bold", "Ctrl+B", QT_TRANSLATE_NOOP("context_menu", "Bold")},
            {format_type::italic, "format/italic", "Ctrl+I", QT_TRANSLATE_NOOP("context_menu", "Italic")},
            {format_type::underline, "format/underline", "Ctrl+U", QT_TRANSLATE_NOOP("context_menu", "Underline")},
            {format_type::strikethrough, "format/strikethrough", "Ctrl+Shift+X", QT_TRANSLATE_NOOP("context_menu", "Strike through")},
            {format_type::inline_code, "format/monospace", "Ctrl+Shift+M", QT_TRANSLATE_NOOP("context_menu", "Monospace")},
            {format_type::link, "format/link", "Ctrl+Shift+K", QT_TRANSLATE_NOOP("context_menu", "Link")},
            {format_type::unordered_list, "format/unordered_list", "Ctrl+Shift+8", QT_TRANSLATE_NOOP("context_menu", "List")},
            {format_type::ordered_list, "format/ordered_list", "Ctrl+Shift+7", QT_TRANSLATE_NOOP("context_menu", "Ordered list")},
            {format_type::quote, "format/quote", "Ctrl+Shift+9", QT_TRANSLATE_NOOP("context_menu", "Quote")},
            {format_type::pre, "format/code", "Ctrl+Shift+Alt+C", QT_TRANSLATE_NOOP("context_menu", "Code")},
            {format_type::none, "format/clear", "Ctrl+Shift+N", QT_TRANSLATE_NOOP("context_menu", "Clear format")},
        };
        for (const auto& item : items)
        {
            const QString name = QString::fromLatin1(item.name);
            const QString icon = item.type == format_type::none ? QStringLiteral("close") : name.section(u'/', -1);
            auto action = new QAction(this);
            action->setObjectName(name);
            action->setIcon(ContextMenu::makeIcon(QStringLiteral(":/context_menu/") + icon, QSize(20, 20)));
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            action->setShortcutVisibleInContextMenu(true);
            action->setText(QCoreApplication::translate("context_menu", item.text));
            action->setEnabled(false);
            formatActions_[item.type] = action;
        }
    }

    void MainWindow::setFormatTarget(TextEditEx* edit, bool set)
    {
        if (!edit)
        {
            qCWarning(lcFormatActions) << "target input is nullptr";
            return;
        }
        if (set)
        {
            formatTarget_ = edit;
            edit->updateFormatActions();
            return;
        }
        if (formatTarget_ != edit)
            return;
        formatTarget_ = nullptr;
        for (const auto& [type, action] : formatActions_)
        {
            if (action)
                action->setEnabled(false);
        }
    }
}
