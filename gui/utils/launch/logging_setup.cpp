#include "gui/utils/launch/logging_setup.h"

#include "gui/utils/product_values.h"
#include "common/files/product_folders.h"
#include "common/version/system_info.h"

#include "common/files/file_utils.h"
#include "common/log/console_appender.h"
#include "common/log/logger.h"
#include "common/log/rolling_file_appender.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTime>

namespace launch
{
    QString logLineFormat()
    {
        return QStringLiteral("[%{time}] %{TypeOne} %{function:-62} %{line:-4} %{threadid:-10} %{CategorySpace}%{message}\n");
    }

    void setupFileAppender(const QString& folder, const QString& baseName, const QString& versionSuffix)
    {
        QDir().mkpath(folder);
        auto appender = new RollingFileAppender(QDir(folder).absoluteFilePath(baseName));
        appender->setDatePattern(QStringLiteral("'%1'_yyyy-MM-dd-hh.log").arg(versionSuffix));
        appender->setLogFilesLifetimeLimit(10);
        appender->setFormat(logLineFormat());
        Logger::globalInstance()->registerAppender(appender);
    }

    void setupConsoleAppender()
    {
        auto appender = new ConsoleAppender();
        appender->setFormat(logLineFormat());
        Logger::globalInstance()->registerAppender(appender);
    }

    QString defaultLoggingRules()
    {
        return QStringLiteral("*.debug=false\nqml=true\nqml.debug=false\nwebserver=true");
    }

    void applyLoggingRules(const QString& rulesPath)
    {
        QString rules = defaultLoggingRules();
        if (!QFile::exists(rulesPath))
            Utils::saveDataToFile(rulesPath, rules.toUtf8());

        QFile file(rulesPath);
        if (file.open(QIODevice::ReadOnly))
            rules = QString::fromUtf8(file.readAll());
        else
            qCritical("failed to open \"%s\" for reading: %s. Default logging rules applied", qUtf8Printable(rulesPath), qUtf8Printable(file.errorString()));

        qInfo("using logging filter rules: %s", qUtf8Printable(rules.simplified()));
        QLoggingCategory::setFilterRules(rules);
    }

    QString utcOffsetText(const QDateTime& dateTime)
    {
        const int offset = dateTime.offsetFromUtc();
        const QString hhmm = QTime(0, 0).addSecs(std::abs(offset)).toString(QStringLiteral("hh:mm"));
        return (offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) + hhmm;
    }

    QString firstLogLine()
    {
        return QString::asprintf("== %s %s %s started UTC%s OS %s ==", qPrintable(Utils::productShortName()), "release",
                                 qPrintable(Utils::versionText()), qPrintable(utcOffsetText(QDateTime::currentDateTime())),
                                 qPrintable(Utils::getOsName()));
    }

    QString lastLogLine()
    {
        return QString::asprintf("== %s %s stopped ==", qPrintable(Utils::productShortName()), qPrintable(Utils::versionText()));
    }
}
