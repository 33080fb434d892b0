#include "gui/utils/command_line_parser.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QUrl>

namespace
{
    constexpr auto startupArgument = "/startup";
}

namespace Utils
{
    CommandLineParser::CommandLineParser(int argc, char* argv[])
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        parse(arguments);
    }

    CommandLineParser::CommandLineParser(const QStringList& arguments)
    {
        parse(arguments);
    }

    void CommandLineParser::parse(QStringList arguments)
    {
        // An empty "urlcommand" must not swallow the option after it.
        for (const auto& form : {QStringLiteral("-urlcommand"), QStringLiteral("--urlcommand")})
        {
            const auto index = arguments.indexOf(form);
            if (index < 0)
                continue;
            const QString next = arguments.value(index + 1);
            if (index + 1 >= arguments.size() || next.startsWith(QLatin1Char('-')) || next.startsWith(QLatin1Char('/')))
                arguments.insert(index + 1, QString());
            break;
        }
        arguments_ = arguments;
        executable_ = arguments.value(0);

        QCommandLineParser parser;
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        const QCommandLineOption version(QStringLiteral("version"));
        const QCommandLineOption develop(QStringLiteral("develop"));
        const QCommandLineOption afterRestart(QStringLiteral("after-restart"));
        const QCommandLineOption urlCommand(QStringLiteral("urlcommand"), QString(), QStringLiteral("url"));
        const QCommandLineOption sendViaEmail(QStringLiteral("send-via-email"));
        const QCommandLineOption open(QStringLiteral("open"), QString(), QStringLiteral("file"));
        parser.addOptions({version, develop, afterRestart, urlCommand, sendViaEmail, open});
        if (!parser.parse(arguments))
            return;

        urlCommand_ = parser.value(urlCommand);
        fileToOpen_ = parser.value(open);
        version_ = parser.isSet(version);
        develop_ = parser.isSet(develop);
        afterRestart_ = parser.isSet(afterRestart);
        positional_ = parser.positionalArguments();
        startup_ = positional_.contains(QLatin1String(startupArgument));
        positional_.removeAll(QLatin1String(startupArgument));

        if (!urlCommand_.isEmpty())
            return;
        if (!fileToOpen_.isEmpty())
        {
            urlCommand_ = QStringLiteral("pellum-messenger://miniapp/vuzi/eml?file=")
                + QString::fromLatin1(fileToOpen_.toUtf8().toPercentEncoding());
        }
        else if (parser.isSet(sendViaEmail) && !positional_.isEmpty())
        {
            QStringList attachments;
            for (const auto& path : std::as_const(positional_))
                attachments << QStringLiteral("attach=") + QUrl::fromLocalFile(path).toString();
            urlCommand_ = QStringLiteral("mailto:?") + attachments.join(QLatin1Char('&'));
        }
    }
}
