#include "gui/utils/translator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

namespace
{
    QString dateWord(const char* text)
    {
        return QCoreApplication::translate("date", text);
    }

    const QStringList& supportedLanguages()
    {
        static const QStringList languages = {QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("uk"), QStringLiteral("de"),
                                              QStringLiteral("pt"), QStringLiteral("cs"), QStringLiteral("fr"), QStringLiteral("zh"),
                                              QStringLiteral("tr"), QStringLiteral("vi"), QStringLiteral("es")};
        return languages;
    }
}

namespace Utils
{
    QString Translator::getLang() const
    {
        const QString code = QLocale().name().left(2);
        return supportedLanguages().contains(code) ? code : QStringLiteral("en");
    }

    QString Translator::getDayMonthFormat() const
    {
        const QString lang = getLang();
        if (lang == u"ru" || lang == u"uk" || lang == u"tr")
            return QStringLiteral("d MMM");
        if (lang == u"de" || lang == u"cs")
            return QStringLiteral("d. MMM");
        if (lang == u"pt")
            return QStringLiteral("d 'de' MMMM");
        if (lang == u"fr")
            return QStringLiteral("Le d MMM");
        if (lang == u"zh")
            return QStringLiteral("MMMd'") + dateWord("day") + u'\'';
        if (lang == u"es")
            return QStringLiteral("d 'de' MMM");
        if (lang == u"vi")
            return u'\'' + dateWord("day") + QStringLiteral("' d MMM");
        return QStringLiteral("MMM d");
    }

    QString Translator::getDayMonthYearFormat() const
    {
        const QString lang = getLang();
        if (lang == u"ru" || lang == u"uk" || lang == u"tr")
            return QStringLiteral("d MMM yyyy");
        if (lang == u"de" || lang == u"cs")
            return QStringLiteral("d. MMM yyyy");
        if (lang == u"pt")
            return QStringLiteral("d 'de' MMMM 'de' yyyy");
        if (lang == u"fr")
            return QStringLiteral("Le d MMM yyyy");
        if (lang == u"zh")
            return QStringLiteral("yyyy'") + dateWord("year") + QStringLiteral("'MMMd'") + dateWord("day") + u'\'';
        if (lang == u"es")
            return QStringLiteral("d 'de' MMM 'de' yyyy");
        if (lang == u"vi")
            return u'\'' + dateWord("day") + QStringLiteral("' d MMM '") + dateWord("year") + QStringLiteral("' yyyy");
        return QStringLiteral("MMM d, yyyy");
    }

    QString Translator::formatDate(const QDate& date, bool currentYear) const
    {
        return QLocale().toString(date, currentYear ? getDayMonthFormat() : getDayMonthYearFormat());
    }

    QString Translator::formatRelativeDate(const QDateTime& dateTime, bool allowLongAgo) const
    {
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 days = dateTime.date().daysTo(now.date());
        const bool sameYear = dateTime.date().year() == now.date().year();
        QString result;
        if (days == 0)
        {
            result = dateWord("today");
        }
        else if (days == 1)
        {
            result = dateWord("yesterday");
        }
        else if (days < 7)
        {
            static const char* const weekdays[] = {"on Monday", "on Tuesday", "on Wednesday", "on Thursday", "on Friday", "on Saturday", "on Sunday"};
            const int weekday = dateTime.date().dayOfWeek();
            result = weekday >= 1 && weekday <= 7 ? dateWord(weekdays[weekday - 1]) : dateWord("recently");
        }
        else if (days > 365 && allowLongAgo)
        {
            result = dateWord("a long time ago");
        }
        else
        {
            result = formatDate(dateTime.date(), sameYear);
        }
        if (sameYear || days < 7)
            result += dateWord(" at ") + QLocale::system().toString(dateTime.time(), QLocale::ShortFormat);
        return result;
    }

    QString Translator::getNumberString(int count, const QString& one, const QString& two, const QString& five, const QString& twentyOne)
    {
        if (count == 1)
            return one;
        if (count % 10 == 1 && count % 100 != 11)
            return twentyOne;
        if (count % 10 == 0 || count % 10 > 4)
            return five;
        const int lastTwo = count % 100;
        return lastTwo >= 11 && lastTwo <= 19 ? five : two;
    }

    Translator* GetTranslator()
    {
        static Translator translator;
        return &translator;
    }
}
