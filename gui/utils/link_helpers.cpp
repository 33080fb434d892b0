#include "gui/utils/link_helpers.h"

#include "common/config/configuration.h"
#include "core/utils.h"
#include "gui/url_config.h"
#include "gui/utils/features.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace
{
    bool containsAny(const QString& link, const QStringList& parts)
    {
        return std::any_of(parts.cbegin(), parts.cend(), [&link](const QString& part) { return !part.isEmpty() && link.contains(part); });
    }
}

namespace Utils
{
    QString addHttpsScheme(const QString& text)
    {
        static const QString https = QStringLiteral("https://");
        return text.startsWith(https) ? text : https + text;
    }

    QString removeScheme(const QString& text)
    {
        const auto index = text.indexOf(QLatin1String("://"));
        return index < 0 ? text : text.mid(index + 3);
    }

    QString urlToHostPath(const QUrl& url)
    {
        QString text = url.adjusted(QUrl::RemoveQuery).toString();
        while (text.endsWith(u'/'))
            text.chop(1);
        return removeScheme(text);
    }

    QString matchUrlTemplate(const QString& link, const Ui::TemplateDomains& entry)
    {
        const QString bare = removeScheme(link);
        for (const auto* set : {&entry.global, &entry.local})
        {
            for (const auto& pattern : *set)
            {
                if (!pattern.isEmpty() && bare.startsWith(pattern, Qt::CaseInsensitive))
                    return pattern;
            }
        }
        return {};
    }

    void mergeUrlQuery(QUrl& url, const QUrlQuery& query, UrlQueryMergeMode mode)
    {
        if (query.isEmpty())
            return;
        const QUrlQuery current(url);
        QUrlQuery target = mode == UrlQueryMergeMode::KeepUrl ? current : query;
        const QUrlQuery& added = mode == UrlQueryMergeMode::KeepUrl ? query : current;
        for (const auto& [key, value] : added.queryItems(QUrl::FullyEncoded))
        {
            if (!target.hasQueryItem(key))
                target.addQueryItem(key, value);
        }
        url.setQuery(target);
    }

    bool isStickerPackLink(const QString& link) { return containsAny(link, Ui::getUrlConfig().getStickersParsing()); }
    bool isZmsRoomLink(const QString& link) { return containsAny(link, Ui::getUrlConfig().getZmsRoomParsing()); }

    bool isCallLink(const QString& link)
    {
        return Features::isUloCallsEnabled() && containsAny(link, Ui::getUrlConfig().getCallsParsing());
    }

    QString getCallJoinUrlBase()
    {
        const auto calls = Ui::getUrlConfig().getCallsParsing();
        if (calls.isEmpty())
            return {};
        QUrl url = QUrl::fromUserInput(calls.first());
        if (!url.isValid())
            return {};
        url.setScheme(QStringLiteral("https"));
        url.setPath(QStringLiteral("/join/"));
        return url.toString();
    }

    QString getProfileUrlBase()
    {
        return config::get().is_on(config::features::profile_sendrik_as_domain_url) ? Features::getProfileDomainForChats() : Features::getProfileDomain();
    }

    bool containsMentionMarkup(const QString& text)
    {
        const auto start = text.indexOf(QLatin1String("@["));
        return start >= 0 && text.indexOf(u']', start + 2) >= 0;
    }

    QString getMentionFromMarkup(const QString& text)
    {
        if (text.size() <= 3 || !text.startsWith(QLatin1String("@[")) || !text.endsWith(u']'))
            return {};
        return text.mid(2, text.size() - 3);
    }

    bool isHashtag(const QString& text, HashtagMode mode)
    {
        if (text.isEmpty() || !text.startsWith(u'#'))
            return false;
        bool counts = false;
        for (qsizetype i = 1; i < text.size(); ++i)
        {
            const QChar c = text.at(i);
            if (!(c.isLetterOrNumber() || c == u'_'))
                return false;
            if (c != u'_' && !c.isPunct() && (mode == HashtagMode::DigitsAllowed || !c.isDigit()))
                counts = true;
        }
        return counts;
    }

    bool isNickname(const QString& text)
    {
        static const QRegularExpression re(QStringLiteral("^@[a-zA-Z0-9][a-zA-Z0-9._]*$"), QRegularExpression::UseUnicodePropertiesOption);
        return re.match(text).hasMatch();
    }

    QString addAtPrefix(const QString& text)
    {
        return text.isEmpty() || text.contains(u'@') ? text : u'@' + text;
    }

    QString maskLinkSecrets(const QString& text)
    {
        QString masked = QString::fromStdString(core::tools::hide_aimsid(text.toStdString()));
        static const QRegularExpression clientId(QStringLiteral("([?&]client_id=)([^&#\\s]*)"));
        QString result;
        qsizetype last = 0;
        for (auto it = clientId.globalMatch(masked); it.hasNext();)
        {
            const auto match = it.next();
            result += QStringView(masked).mid(last, match.capturedStart(2) - last);
            result += QString::fromStdString(core::tools::hide_aimsid_value(match.captured(2).toStdString()));
            last = match.capturedEnd(2);
        }
        result += QStringView(masked).mid(last);
        return result;
    }

    void logWithSource(const QString& source, const QString& message)
    {
        const QString line = QStringLiteral("source: %1; message: %2").arg(source, message.simplified());
        qInfo("%s", qUtf8Printable(maskLinkSecrets(line)));
    }
}
