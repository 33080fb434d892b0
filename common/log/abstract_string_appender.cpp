#include "common/log/abstract_string_appender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QReadLocker>
#include <QRegularExpression>
#include <QThread>
#include <QWriteLocker>

namespace
{
const QString defaultTimeFormat = QStringLiteral("HH:mm:ss.zzz");

QString placeholderText(const QString& name, const QDateTime& timeStamp, Logger::LogLevel level, const char* file,
                        int line, const char* function, const QString& category, const QString& message)
{
    if (name == u"time")
        return timeStamp.toString(defaultTimeFormat);
    if (name == u"type")
        return Logger::levelToString(level);
    if (name == u"Type")
        return Logger::levelToString(level).toUpper();
    if (name == u"typeOne")
        return Logger::levelToString(level).left(1).toLower();
    if (name == u"TypeOne")
        return Logger::levelToString(level).left(1).toUpper();
    if (name == u"File")
        return QString::fromLatin1(file);
    if (name == u"file")
    {
        const QString path = QString::fromLatin1(file);
        const auto slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        return path.mid(slash + 1);
    }
    if (name == u"line")
        return QString::number(line);
    if (name == u"Function")
        return QString::fromLatin1(function);
    if (name == u"function")
        return AbstractStringAppender::stripFunctionName(function);
    if (name == u"message")
        return message;
    if (name == u"category")
        return category;
    if (name == u"Category")
        return category.toUpper();
    if (name == u"CategorySpace")
        return category.isEmpty() ? QString() : category.toUpper() + QLatin1Char(' ');
    if (name == u"pid")
        return QString::number(QCoreApplication::applicationPid());
    if (name == u"appname")
        return QCoreApplication::applicationName();
    if (name == u"threadid")
        return QStringLiteral("0x") + QString::number(quintptr(QThread::currentThread()), 16);
    return QLatin1Char('%') + name;
}
} // namespace

AbstractStringAppender::AbstractStringAppender()
    : m_format(QStringLiteral("%{time}{yyyy-MM-ddTHH:mm:ss.zzz} [%{type:-7}] <%{function}> %{message}\n"))
{
}

AbstractStringAppender::~AbstractStringAppender() = default;

QString AbstractStringAppender::format() const
{
    QReadLocker locker(&m_formatLock);
    return m_format;
}

void AbstractStringAppender::setFormat(const QString& format)
{
    QWriteLocker locker(&m_formatLock);
    m_format = format;
}

QString AbstractStringAppender::stripFunctionName(const char* name)
{
    return QString::fromLatin1(qCleanupFuncinfo(name));
}

QString AbstractStringAppender::formattedString(const QDateTime& timeStamp, Logger::LogLevel level, const char* file,
                                                int line, const char* function, const QString& category,
                                                const QString& message) const
{
    const QString f = format();
    const qsizetype n = f.size();

    QString result;
    result.reserve(n + message.size() + 64);

    qsizetype i = 0;
    while (i < n)
    {
        if (f.at(i) != QLatin1Char('%') || i + 2 >= n)
        {
            result.append(f.at(i));
            ++i;
            continue;
        }

        // The character after the marker (normally an opening brace) is skipped unread.
        qsizetype j = i + 2;
        QString name;
        int width = 0;
        if (f.at(j).isLetter())
        {
            const qsizetype start = j;
            while (j < n && f.at(j).isLetter())
                ++j;
            name = f.mid(start, j - start);

            if (j < n && f.at(j) == QLatin1Char(':'))
            {
                if (j + 1 < n && (f.at(j + 1).isDigit() || f.at(j + 1).category() == QChar::Punctuation_Dash))
                {
                    const qsizetype widthStart = j + 1;
                    qsizetype k = widthStart + 1;
                    while (k < n && f.at(k).isDigit())
                        ++k;
                    width = f.mid(widthStart, k - widthStart).toInt();
                    j = k;
                }
                else
                {
                    ++j;
                }
            }
        }

        QString text;
        if (name == u"time")
        {
            bool formatted = false;
            if (j + 1 < n && f.at(j + 1) == QLatin1Char('{'))
            {
                const qsizetype close = f.indexOf(QLatin1Char('}'), j + 3);
                if (close != -1)
                {
                    text = timeStamp.toString(f.mid(j + 2, close - (j + 2)));
                    formatted = !text.isNull();
                    j = close;
                }
            }
            if (!formatted)
                text = timeStamp.toString(defaultTimeFormat);
        }
        else
        {
            text = placeholderText(name, timeStamp, level, file, line, function, category, message);
        }

        result.append(QStringLiteral("%1").arg(text, width));
        // The character at j, normally the closing brace, is dropped.
        i = j + 1;
    }
    return result;
}

QByteArray AbstractStringAppender::qCleanupFuncinfo(const char* name)
{
    QByteArray info(name);
    if (info.isEmpty())
        return info;

    // Drop a trailing "[with T = ...]" of template instantiations.
    if (info.endsWith(']'))
    {
        for (qsizetype pos = info.size() - 2; pos >= 1; --pos)
        {
            if (info.at(pos) == '[')
                info.truncate(pos);
        }
    }

    bool isLambda = false;
    if (info.contains("::<lambda(")) // the expression cannot match otherwise; spares most records the match
    {
        static const QRegularExpression lambdaRegex(QStringLiteral("::<lambda\\(.*\\)>"));
        const QString infoText = QString::fromLatin1(info);
        const QRegularExpressionMatch lambdaMatch = lambdaRegex.match(infoText);
        if (lambdaMatch.hasMatch())
        {
            info = QString(infoText).remove(lambdaMatch.capturedStart(), lambdaMatch.capturedLength()).toLatin1();
            isLambda = true;
        }
    }

    static const char operatorCall[] = "operator()";
    static const char operatorLessThan[] = "operator<";
    static const char operatorGreaterThan[] = "operator>";
    static const char operatorLessThanEqual[] = "operator<=";
    static const char operatorGreaterThanEqual[] = "operator>=";

    info.replace("operator ", "operator");

    // Remove the argument list; when it belonged to a returned function type, try again.
    qsizetype pos = -1;
    for (;;)
    {
        pos = info.lastIndexOf(')');
        if (pos == -1)
            return info;

        int parenCount = 1;
        qsizetype scan = pos - 1;
        while (scan >= 1)
        {
            if (info.at(scan) == ')')
                ++parenCount;
            else if (info.at(scan) == '(')
                --parenCount;
            if (parenCount == 0)
                break;
            --scan;
        }
        if (parenCount != 0)
            return info;

        pos = scan;
        info.truncate(pos);

        if (pos >= 1 && info.at(pos - 1) == ')' && info.indexOf(operatorCall) != pos - 10)
        {
            info.remove(0, info.indexOf('('));
            info.chop(1);
            continue;
        }
        break;
    }

    if (isLambda)
        info.append("::lambda");

    // Keep the signs of operator names.
    --pos;
    if (pos > -1)
    {
        switch (info.at(pos))
        {
            case ')':
                if (info.indexOf(operatorCall) == pos - 9)
                    pos -= 2;
                break;
            case '<':
                if (info.indexOf(operatorLessThan) == pos - 8)
                    --pos;
                break;
            case '>':
                if (info.indexOf(operatorGreaterThan) == pos - 8)
                    --pos;
                break;
            case '=':
                if (info.indexOf(operatorLessThanEqual) == pos - 9 || info.indexOf(operatorGreaterThanEqual) == pos - 9)
                    pos -= 2;
                break;
            default:
                break;
        }
    }

    // Find the beginning of the qualified name: the last blank outside parentheses and templates.
    int parenCount = 0;
    int templateCount = 0;
    while (pos > -1)
    {
        if (parenCount < 0 || templateCount < 0)
            return info;

        const char c = info.at(pos);
        if (c == ')')
            ++parenCount;
        else if (c == '(')
            --parenCount;
        else if (c == '>')
            ++templateCount;
        else if (c == '<')
            --templateCount;
        else if (c == ' ' && templateCount == 0 && parenCount == 0)
            break;
        --pos;
    }
    info = info.mid(pos + 1);

    while (!info.isEmpty() && (info.at(0) == '*' || info.at(0) == '&'))
        info.remove(0, 1);

    // Remove template arguments.
    while ((pos = info.lastIndexOf('>')) != -1)
    {
        if (!info.contains('<'))
            break;

        const qsizetype end = pos;
        templateCount = 1;
        --pos;
        while (pos > 0 && templateCount)
        {
            const char c = info.at(pos);
            if (c == '>')
                ++templateCount;
            else if (c == '<')
                --templateCount;
            --pos;
        }
        ++pos;
        info.remove(pos, end - pos + 1);
    }

    return info;
}
