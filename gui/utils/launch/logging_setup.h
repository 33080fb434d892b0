#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace launch
{
    // The one line format of the console and the hourly log file.
    QString logLineFormat();
    // Hourly rolling file "<folder>/<baseName>", kept 10 days, registered with the global logger.
    void setupFileAppender(const QString& folder, const QString& baseName, const QString& versionSuffix);
    void setupConsoleAppender();
    // Makes sure the rules file exists (default rules), reads it and installs its filter rules.
    void applyLoggingRules(const QString& rulesPath);
    QString defaultLoggingRules();
    // "+hh:mm" or "-hh:mm" from UTC of the given local time.
    QString utcOffsetText(const QDateTime& dateTime);
    QString firstLogLine();
    QString lastLogLine();
}
