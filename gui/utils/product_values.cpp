#include "gui/utils/product_values.h"

#include "common/config/configuration.h"
#include "common/version/version_info.h"

#include <QtCore/QCoreApplication>

namespace Utils
{
    QString productCrossProcessPipe() { return config::get().string(config::values::crossprocess_pipe); }
    QString productMainInstanceMutex() { return config::get().string(config::values::main_instance_mutex_win); }
    QString productShortName() { return config::get().string(config::values::product_name_short); }
    QString productName() { return config::get().string(config::values::product_name); }

    QString appTitle()
    {
        return QCoreApplication::translate("title", qPrintable(config::get().translation(config::translations::app_title)));
    }

    QString versionText() { return common::version_info().to_string(); }
}
