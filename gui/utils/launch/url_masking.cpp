#include "gui/utils/launch/url_masking.h"

namespace
{
    void maskFrom(QString& text, qsizetype from)
    {
        for (qsizetype i = from; i < text.size(); ++i)
        {
            if (text.at(i) != QLatin1Char(' '))
                text[i] = QLatin1Char('*');
        }
    }

    bool isSchemeChar(QChar c, bool first)
    {
        if (c.isLetter() && c.unicode() < 0x80)
            return true;
        return !first && ((c.isDigit() && c.unicode() < 0x80) || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.'));
    }

    // Length of "scheme:" at the start of the text, 0 when the text has no scheme.
    qsizetype schemeLength(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
        {
            const QChar c = text.at(i);
            if (c == QLatin1Char(':'))
                return i > 0 ? i + 1 : 0;
            if (!isSchemeChar(c, i == 0))
                return 0;
        }
        return 0;
    }

    bool hasAuthority(const QString& text)
    {
        const qsizetype scheme = schemeLength(text);
        return scheme > 0 && text.mid(scheme, 2) == QLatin1String("//");
    }
}

namespace Utils
{
    QString maskedUrl(const QString& url)
    {
        QString result = url;
        const qsizetype scheme = schemeLength(url);
        if (scheme == 0)
        {
            maskFrom(result, 0);
            return result;
        }
        if (!hasAuthority(url))
        {
            maskFrom(result, scheme);
            return result;
        }
        const qsizetype hostStart = scheme + 2;
        qsizetype hostEnd = hostStart;
        while (hostEnd < url.size() && url.at(hostEnd) != QLatin1Char('/') && url.at(hostEnd) != QLatin1Char('?')
               && url.at(hostEnd) != QLatin1Char('#') && url.at(hostEnd) != QLatin1Char('\\'))
            ++hostEnd;
        // "user:password@host": the user part is hidden as well.
        const qsizetype at = url.lastIndexOf(QLatin1Char('@'), hostEnd - 1);
        if (at >= hostStart)
        {
            for (qsizetype i = hostStart; i <= at; ++i)
                result[i] = QLatin1Char('*');
        }
        maskFrom(result, hostEnd);
        return result;
    }

    QStringList maskedArguments(const QStringList& arguments)
    {
        QStringList result;
        result.reserve(arguments.size());
        bool nextIsUrl = false;
        for (const QString& argument : arguments)
        {
            QString shown = argument;
            if (nextIsUrl || hasAuthority(argument))
            {
                shown = maskedUrl(argument);
            }
            else
            {
                for (const auto form : {QLatin1String("-urlcommand="), QLatin1String("--urlcommand=")})
                {
                    if (argument.startsWith(form))
                        shown = argument.left(form.size()) + maskedUrl(argument.mid(form.size()));
                }
            }
            nextIsUrl = argument == QLatin1String("-urlcommand") || argument == QLatin1String("--urlcommand");
            result << shown;
        }
        return result;
    }
}
