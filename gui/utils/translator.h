#pragma once

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace Utils
{
    // Date words and count forms in the interface language.
    class Translator
    {
    public:
        // The interface language: the default locale's two-letter code, "en" for an unsupported one.
        QString getLang() const;
        QString formatDate(const QDate& date, bool currentYear) const;
        // "today", "yesterday", a weekday, a date or "a long time ago", with the time for recent dates.
        QString formatRelativeDate(const QDateTime& dateTime, bool allowLongAgo) const;
        QString getDayMonthFormat() const;
        QString getDayMonthYearFormat() const;
        // The form of a word for a count: one, two, five or twenty-one.
        static QString getNumberString(int count, const QString& one, const QString& two, const QString& five, const QString& twentyOne);
    };

    Translator* GetTranslator();
}
