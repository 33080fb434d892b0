#pragma once

#include <QtCore/QStringList>

namespace Utils
{
    // The program's command line as the start-up code needs it.
    class CommandLineParser
    {
    public:
        CommandLineParser(int argc, char* argv[]);
        explicit CommandLineParser(const QStringList& arguments);

        QString getExecutable() const { return executable_; }
        QString getArgument(int index) const { return arguments_.value(index); }
        const QStringList& getArguments() const { return arguments_; }
        bool isVersion() const { return version_; }
        bool isDevelop() const { return develop_; }
        bool isStartup() const { return startup_; }
        bool isAfterRestart() const { return afterRestart_; }
        bool hasUrlCommand() const { return !urlCommand_.isEmpty(); }
        QString getUrlCommand() const { return urlCommand_; }
        bool hasFileToOpen() const { return !fileToOpen_.isEmpty(); }
        QString getFileToOpen() const { return fileToOpen_; }

    private:
        void parse(QStringList arguments);

        QStringList arguments_;
        QStringList positional_;
        QString executable_;
        QString urlCommand_;
        QString fileToOpen_;
        bool version_ = false;
        bool develop_ = false;
        bool startup_ = false;
        bool afterRestart_ = false;
    };
}
