#pragma once

#include <QtCore/QString>

namespace Utils
{
    // The product configuration's name of the user's single-instance channel.
    QString productCrossProcessPipe();
}

namespace Utils
{
    // The per-user product data folder (no trailing "/").
    QString productDataPath();
}

namespace Utils
{
    // The product configuration's "product_name".
    QString productName();
}
