#pragma once

#include <QtCore/QString>

namespace Utils
{
    // The product configuration's name of the user's single-instance channel.
    QString productCrossProcessPipe();
}
