#pragma once

#include <QtCore/QStringList>

namespace Utils
{
    // A deep link or URL command as the log may show it: the scheme and the host stay, every
    // other character but a blank becomes "*" (user names, paths, queries and tokens are hidden).
    // A text without a scheme is hidden whole.
    QString maskedUrl(const QString& url);

    // The program's arguments for the log: the value of "urlcommand" and any argument that is a
    // URL with a host are masked as above.
    QStringList maskedArguments(const QStringList& arguments);
}
