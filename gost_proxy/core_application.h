#pragma once
// The program's application object: a headless Qt core application driven over a local
// control channel by the main client, or started once from a settings file.

#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QStringList>

#include "gost_proxy/core_application_p.h"

class CoreApplication : public QCoreApplication {
    Q_OBJECT
public:
    CoreApplication(int& argc, char** argv);
    ~CoreApplication() override;

    // True when the program is to enter its event loop.
    bool init();

private:
    CoreApplicationPrivate* d;
};

// "--name=value" arguments as a map; other arguments are skipped, the last occurrence wins.
QMap<QString, QString> parseArguments(const QStringList& arguments);
// Console and hourly file appenders with the program's line format; debug lines only when verbose.
void setupLogging(const QString& programName, const QString& logDir, bool verbose);
// Takes one line of the proxy library and writes it at the level that the line names.
void tunnixLogWriter(char* line);
// The local offset from UTC as "+hh:mm" or "-hh:mm".
QString utcOffsetText(int offsetSeconds);
