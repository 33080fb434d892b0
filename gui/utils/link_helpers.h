#pragma once
// What kind of link or token a text is, links matched against the configured templates, and
// link texts normalised.

#include <QtCore/QString>

class QUrl;
class QUrlQuery;

namespace Ui
{
    struct TemplateDomains;
}

namespace Utils
{
    QString addHttpsScheme(const QString& text);
    QString removeScheme(const QString& text);
    // The URL without its query, trailing slashes and scheme.
    QString urlToHostPath(const QUrl& url);
    // The first template (global ones first) that the link without its scheme starts with.
    QString matchUrlTemplate(const QString& link, const Ui::TemplateDomains& entry);

    enum class UrlQueryMergeMode
    {
        KeepTarget = 0, // the given query is the target: its values win
        KeepUrl = 1,    // the URL's query is the target: its values win
    };
    void mergeUrlQuery(QUrl& url, const QUrlQuery& query, UrlQueryMergeMode mode);

    bool isStickerPackLink(const QString& link);
    bool isZmsRoomLink(const QString& link);
    bool isCallLink(const QString& link);
    QString getCallJoinUrlBase();
    QString getProfileUrlBase();

    // Mentions are written "@[" id "]".
    bool containsMentionMarkup(const QString& text);
    QString getMentionFromMarkup(const QString& text);

    enum class HashtagMode
    {
        LetterRequired = 0,
        DigitsAllowed = 1,
    };
    bool isHashtag(const QString& text, HashtagMode mode);
    bool isNickname(const QString& text);
    QString addAtPrefix(const QString& text);

    // "source: %1; message: %2" at info level, with session ids and client ids masked.
    void logWithSource(const QString& source, const QString& message);
    QString maskLinkSecrets(const QString& text);
}
