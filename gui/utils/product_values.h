#pragma once

#include <QtCore/QString>

// Product configuration texts that the start-up code and the shell read, in one place.
namespace Utils
{
    QString productCrossProcessPipe();   // "crossprocess_pipe"
    QString productMainInstanceMutex();  // "main_instance_mutex_win"
    QString productShortName();          // "product_name_short"
    QString productName();               // "product_name"
    QString appTitle();                  // the translated application title
    QString versionText();               // four dot-separated numbers
}
