#pragma once
// The application the GUI benchmarks run in: offscreen, made once, with the built-in default theme
// in its light variant, as the client always runs with a theme.

#include "core/collection.h"
#include "core/collection_helper.h"
#include "gui/styles/themes_container.h"

#include <QtWidgets/QApplication>

inline QApplication& benchApplication()
{
    static int argc = 1;
    static char name[] = "tessary_gui_bench";
    static char* argv[] = { name, nullptr };
    static QApplication* instance = []() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto a = new QApplication(argc, argv);
        Styling::setSystemDarkThemeReader([] { return false; });
        core::ibase_ptr<core::icollection> c(new core::collection());
        core::coll_helper h(c.get(), false);
        core::ibase_ptr<core::iarray> values(h->create_array());
        h.set_value_as_array("values", values.get());
        Styling::getThemesContainer().onThemesSettings(h);
        Styling::getThemesContainer().setCurrentTheme(QStringLiteral("default"), true);
        return a;
    }();
    return *instance;
}
