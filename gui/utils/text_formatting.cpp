#include "gui/utils/text_formatting.h"

#include "gui/data/kappel_mirror.h"
#include "gui/url_config.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <array>

namespace
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    constexpr int maxPathLength = 244;
}

namespace Utils
{
    QString formatFileSize(qint64 bytes)
    {
        if (bytes >= gb)
            return QStringLiteral("%1 GB").arg(double(bytes) / gb, 0, 'f', 1);
        if (bytes >= mb)
            return QStringLiteral("%1 MB").arg(double(bytes) / mb, 0, 'f', 1);
        if (bytes < kb)
            return QStringLiteral("%1 B").arg(bytes);
        return QStringLiteral("%1 KB").arg(double(bytes) / kb, 0, 'f', 1);
    }

    QString formatDayAndTime(qint64 secondsSinceEpoch)
    {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
        if (!when.isValid() || !when.date().isValid())
            return {};
        const QDate today = QDate::currentDate();
        const qint64 days = when.date().daysTo(today);
        QString day;
        if (days == 0)
        {
            day = QCoreApplication::translate("calendar", "Today");
        }
        else if (days == 1)
        {
            day = QCoreApplication::translate("calendar", "Yesterday");
        }
        else
        {
            day = QLocale().toString(when.date(), QStringLiteral("d MMMM"));
            if (when.date().year() != today.year())
                day = QStringLiteral("%1 %2").arg(day).arg(when.date().year());
        }
        return QCoreApplication::translate("calendar", "%1 at %2").arg(day, when.time().toString(QStringLiteral("hh:mm")));
    }

    QDateTime defaultScheduleTime(const QDateTime& now)
    {
        const QTime time = now.time();
        if (time < QTime(9, 0))
            return QDateTime(now.date(), QTime(9, 0));
        if (time < QTime(18, 0))
        {
            const QDateTime next = now.addSecs(3600);
            return QDateTime(next.date(), QTime(next.time().hour(), 0));
        }
        return QDateTime(now.date().addDays(1), QTime(9, 0));
    }

    QDateTime defaultScheduleTime() { return defaultScheduleTime(QDateTime::currentDateTime()); }

    QString formatUnreadsCounter(int count)
    {
        if (count <= 0)
            return {};
        if (count < 1000)
            return QString::number(count);
        if (count < 10000)
            return QString::number(count / 1000) + u'k';
        return QStringLiteral("9k+");
    }

    QString formatDurationMs(qint64 milliseconds)
    {
        const qint64 minutes = (milliseconds / 60000) % 60;
        const qint64 seconds = (milliseconds / 1000) % 60;
        const qint64 hundredths = (milliseconds % 1000) / 10;
        return QStringLiteral("%1:%2,%3").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0')).arg(hundredths, 2, 10, QLatin1Char('0'));
    }

    QString formatMembersCount(int count, bool isChannel)
    {
        const QString text = isChannel ? QCoreApplication::translate("contactlist", "%n subscriber(s)", nullptr, count)
                                       : QCoreApplication::translate("contactlist", "%n member(s)", nullptr, count);
        if (text.contains(u'(')) // no translation loaded: the English forms
        {
            if (isChannel)
                return (count == 1 ? QStringLiteral("%1 subscriber") : QStringLiteral("%1 subscribers")).arg(count);
            return (count == 1 ? QStringLiteral("%1 member") : QStringLiteral("%1 members")).arg(count);
        }
        return text;
    }

    QString getFileTypeName(int fileType)
    {
        static const std::array<std::pair<int, const char*>, 8> names = {{
            {1, "Excel"}, {4, "Numbers"}, {5, "Pages"}, {6, "PDF"}, {7, "Presentation"}, {8, "Audio"}, {10, "Word"}, {11, "APK"},
        }};
        const auto it = std::lower_bound(names.begin(), names.end(), fileType, [](const auto& e, int code) { return e.first < code; });
        if (it != names.end() && it->first == fileType)
            return QString::fromLatin1(it->second);
        return QStringLiteral("File");
    }

    QString getDeliveryStateName(int state)
    {
        switch (state)
        {
        case 1: return QStringLiteral("pending");
        case 2: return QStringLiteral("deliveredToServer");
        case 3: return QStringLiteral("deliveredToPeer");
        case 4: return QStringLiteral("read");
        case 5: return QStringLiteral("failed");
        case 6: return QStringLiteral("DLPCheckInProgress");
        default: return {};
        }
    }

    QString getMessageIdDebugText(qint64 id) { return QStringLiteral("msg id: %1").arg(id); }

    bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }
    bool isTildeWrapped(QStringView text) { return !text.isEmpty() && text.front() == u'~' && text.back() == u'~'; }

    bool isAllDigits(const QString& text)
    {
        return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    }

    bool isEmail(const QString& text)
    {
        static const QRegularExpression re(QStringLiteral("^\\b[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,10}\\b$"), QRegularExpression::UseUnicodePropertiesOption);
        return re.match(text).hasMatch();
    }

    bool startsWithCyrillic(const QString& text) { return !text.isEmpty() && text.front().unicode() >= 0x0400 && text.front().unicode() <= 0x04FF; }
    bool startsWithNonLetter(const QString& text) { return !text.isEmpty() && !text.front().isLetter(); }

    void toSingleLine(QString& text)
    {
        const bool endedWithBlank = text.endsWith(u' ');
        text.replace(u'\n', u' ');
        text.remove(u'\r');
        if (!endedWithBlank && text.endsWith(u' '))
            text.chop(1);
    }

    QString trimmedWithPositions(const QString& text, int* start, int* end)
    {
        int first = 0;
        while (first < text.size() && text.at(first).isSpace())
            ++first;
        int last = int(text.size());
        if (first == text.size())
        {
            last = first;
        }
        else
        {
            while (last > first && text.at(last - 1).isSpace())
                --last;
        }
        if (start)
            *start = first;
        if (end)
            *end = last;
        return text.mid(first, last - first);
    }

    void removeRightToLeftOverride(QString& text) { text.remove(QChar(0x202E)); }

    void truncateWithEllipsis(QString& text, int maxLength)
    {
        if (maxLength >= 0 && maxLength < text.size())
        {
            text.truncate(maxLength);
            text += QStringLiteral("...");
        }
    }

    QString truncateFileName(const QString& path)
    {
        if (path.size() <= maxPathLength)
            return path;
        const QFileInfo info(path);
        const QString name = info.fileName();
        const auto dot = name.indexOf(u'.');
        const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
        QString base = dot < 0 ? name : name.left(dot);
        const qsizetype keep = base.size() + suffix.size() - path.size() + maxPathLength + 1;
        base.truncate(std::max<qsizetype>(0, keep));
        const QString folder = path.left(path.size() - name.size());
        return folder + QStringLiteral("%1.%2").arg(base, suffix);
    }

    const QStringList& filePlaceholderPrefixes()
    {
        static const QStringList prefixes = {
            QStringLiteral("[GIF: "), QStringLiteral("[Video: "), QStringLiteral("[Photo: "), QStringLiteral("[Voice: "), QStringLiteral("[Sticker: "),
            QStringLiteral("[Audio: "), QStringLiteral("[Word: "), QStringLiteral("[Excel: "), QStringLiteral("[Presentation: "), QStringLiteral("[APK: "),
            QStringLiteral("[PDF: "), QStringLiteral("[Numbers: "), QStringLiteral("[Pages: "), QStringLiteral("[File: "),
        };
        return prefixes;
    }

    QString mentionIdFromText(QStringView text)
    {
        if (text.size() < 3 || !text.startsWith(u"@[") || !text.endsWith(u']'))
            return {};
        return text.mid(2, text.size() - 3).toString();
    }

    QString replaceMentions(const QString& text, const MentionsMap& mentions)
    {
        if (mentions.empty() || !text.contains(QLatin1String("@[")))
            return text;
        QString result;
        result.reserve(text.size());
        qsizetype pos = 0;
        while (pos < text.size())
        {
            const auto open = text.indexOf(QLatin1String("@["), pos);
            if (open < 0)
                break;
            const auto close = text.indexOf(u']', open + 2);
            if (close < 0)
                break;
            result += QStringView(text).mid(pos, open - pos);
            const QString id = text.mid(open + 2, close - open - 2);
            if (const auto it = mentions.find(id); it != mentions.end())
                result += it->second;
            else
                result += QStringView(text).mid(open, close - open + 1);
            pos = close + 1;
        }
        result += QStringView(text).mid(pos);
        return result.isEmpty() ? text : result;
    }

    FilesMap parseFilesPlaceholders(const QString& text, const FilesMap& files)
    {
        FilesMap result = files;
        const int idLength = getKappelValue("fs_id_length", int32_t(33));
        const QString host = Ui::getUrlConfig().getUrlFilesParser();
        qsizetype pos = 0;
        while (pos < text.size())
        {
            const auto open = text.indexOf(u'[', pos);
            if (open < 0)
                break;
            const auto blank = text.indexOf(u' ', open);
            if (blank < 0)
                break;
            const auto close = text.indexOf(u']', blank);
            if (close < 0)
                break;
            const QString prefix = text.mid(open, blank - open + 1);
            const QString id = text.mid(blank + 1, close - blank - 1);
            const bool placeholder = filePlaceholderPrefixes().contains(prefix) && id.size() == idLength
                && std::none_of(id.cbegin(), id.cend(), [](QChar c) { return c.isSpace(); });
            if (placeholder)
            {
                result[text.mid(open, close - open + 1)] = QStringLiteral("https://") + host + u'/' + id;
                pos = close + 1;
            }
            else
            {
                pos = open + 1;
            }
        }
        return result;
    }

    QString replaceFilesPlaceholders(const QString& text, const FilesMap& files)
    {
        if (files.empty() || !text.contains(u'['))
            return text;
        QString result;
        result.reserve(text.size());
        qsizetype pos = 0;
        while (pos < text.size())
        {
            const auto open = text.indexOf(u'[', pos);
            if (open < 0)
                break;
            const auto close = text.indexOf(u']', open);
            if (close < 0)
                break;
            result += QStringView(text).mid(pos, open - pos);
            const QString span = text.mid(open, close - open + 1);
            if (const auto it = files.find(span); it != files.end())
                result += it->second;
            else
                result += span;
            pos = close + 1;
        }
        result += QStringView(text).mid(pos);
        return result.isEmpty() ? text : result;
    }

    QString replaceByMap(const QString& text, const std::map<QString, QString>& map)
    {
        QString result = text;
        for (const auto& [key, value] : map)
        {
            if (!key.isEmpty())
                result.replace(key, value);
        }
        return result;
    }
}

namespace Utils
{
    using core::data::format_type;

    void removeRightToLeftOverride(Data::FString& text)
    {
        if (!text.contains(QChar(0x202E)))
            return;
        for (qsizetype i = text.size() - 1; i >= 0; --i)
        {
            if (text.at(i) == QChar(0x202E))
                text.remove(i, 1);
        }
    }

    void transformMentions(Data::FString& text, const std::function<Data::FString(Data::FStringView)>& replace)
    {
        const Data::FString source = text;
        Data::FString result;
        qsizetype position = 0;
        for (const auto& r : source.formats())
        {
            if (r.type != format_type::mention || r.range.offset < position || qsizetype(r.range.offset) + r.range.length > source.size())
                continue;
            result += Data::FStringView(source, position, r.range.offset - position).toFString();
            result += replace(Data::FStringView(source, r.range.offset, r.range.length));
            position = qsizetype(r.range.offset) + r.range.length;
        }
        result += Data::FStringView(source, position).toFString();
        text = std::move(result);
    }

    void convertMentions(Data::FString& text, const MentionsMap& mentions)
    {
        if (mentions.empty() || text.isEmpty())
            return;
        if (!text.hasFormats())
            text = Data::FString(replaceMentions(text.string(), mentions));
        transformMentions(text, [&mentions](Data::FStringView view)
        {
            const auto it = mentions.find(mentionIdFromText(view.string()));
            if (it == mentions.end())
                return view.toFString();
            return view.replaceByString(it->second, true);
        });
    }

    void convertMarkupToFormat(Data::FString& text, QStringView marker, format_type type)
    {
        const Data::FString source = text;
        const QString& s = source.string();
        const qsizetype m = marker.size();
        Data::FString result;
        qsizetype position = 0;
        bool found = false;
        while (true)
        {
            const auto open = s.indexOf(marker, position);
            if (open < 0)
                break;
            const auto close = s.indexOf(marker, open + m);
            if (close < 0)
                break;
            found = true;
            const Data::FStringView inner(source, open + m, close - open - m);
            const Data::FStringView span(source, open, close + m - open);
            if (!inner.isEmpty() && !span.containsFormat(format_type::inline_code) && !span.containsFormat(format_type::pre))
            {
                result += Data::FStringView(source, position, open - position).toFString();
                Data::FString formatted = inner.toFString();
                formatted.addFormat(type);
                result += formatted;
            }
            else
            {
                result += Data::FStringView(source, position, close + m - position).toFString();
            }
            position = close + m;
        }
        if (!found)
            return;
        result += Data::FStringView(source, position).toFString();
        text = std::move(result);
    }
}

namespace Data
{
    using core::data::format_type;

    void FString::convertCodeMarkup(int mode)
    {
        if (isEmpty() || containsAnyFormatExceptFor(uint32_t(format_type::mention)))
            return;
        if (mode == 2 || mode == 3)
            Utils::convertMarkupToFormat(*this, u"```", format_type::pre);
        if (mode == 1 || mode == 3)
            Utils::convertMarkupToFormat(*this, u"`", format_type::inline_code);
    }
}
