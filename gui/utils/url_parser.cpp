#include "gui/utils/url_parser.h"

#include "common/config/configuration.h"
#include "common/utils/top_level_domains.h"
#include "gui/url_config.h"
#include "gui/utils/features.h"
#include "gui/utils/link_helpers.h"
#include "gui/utils/punycode.h"
#include "gui/utils/url_scheme.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace
{
    constexpr qsizetype maxTokenLength = 4096;

    // The scheme table: 0-10 the general schemes, 11 the consumer messenger's, 12-17 the product
    // schemes of the maker's messengers.
    constexpr const char16_t* schemes[Utils::UrlParser::SchemeCount] = {
        u"https://", u"http://", u"mailto:", u"sftp://", u"tftp://", u"ftps://", u"ftp://", u"ssh://", u"smb://",
        u"vnc://", u"rdp://", u"zibbo://", u"ulo://", u"corvex://", u"tessary://", u"pellum-messenger://",
        u"corvex-messenger://", u"tessary-messenger://",
    };

    // Video extensions first (positions 0-7), then images (8-14).
    constexpr const char16_t* extensions[] = {
        u"3gp", u"avi", u"mkv", u"mov", u"mp4", u"flv", u"webm", u"wmv",
        u"bmp", u"gif", u"jpeg", u"jpg", u"svg", u"png", u"tiff",
    };
    constexpr int firstImageExtension = 8;

    // The file-sharing addresses of the maker's consumer services.
    constexpr const char16_t* builtinFileSharingPrefixes[] = { u"files.zibbo.example/get/", u"cloud.zibbo.example/fs/" };

    constexpr char16_t openingBrackets[] = u"([{\u00AB\u201C\u2018";
    constexpr char16_t closingBrackets[] = u")]}\u00BB\u201D\u2019";
    constexpr int bracketPairs = 6;

    bool isWordChar(char16_t c)
    {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return true;
        switch (c)
        {
        case 0x00AB: case 0x00BB: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0xFEFF:
            return false;
        default:
            break;
        }
        return (c >= 0x00A0 && c <= 0xDFFF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFEF);
    }

    bool isSpaceChar(char16_t c)
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xFEFF || c == 0xFFFE;
    }

    bool isKeptAtEnd(char16_t c, bool allowDotComma)
    {
        if (isWordChar(c))
            return true;
        switch (c)
        {
        case u'#': case u')': case u'*': case u'+': case u'-': case u'/': case u'=': case u'_': case u'}': case u'~':
            return true;
        case u',': case u'.':
            return allowDotComma;
        default:
            return false;
        }
    }

    char16_t fold(char16_t c)
    {
        if (c < 0x80)
            return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        return QChar::toCaseFolded(c);
    }

    bool equalsFolded(QStringView text, QStringView pattern)
    {
        if (text.size() != pattern.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i)
        {
            if (fold(text[i].unicode()) != fold(pattern[i].unicode()))
                return false;
        }
        return true;
    }

    QString folded(QStringView text)
    {
        QString result(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            result[i] = QChar(fold(text[i].unicode()));
        return result;
    }

    // Multi-pattern search over folded patterns bucketed by a hash of their first characters.
    // Several patterns may match at one position; a search reports them one by one.
    class rk_searcher
    {
    public:
        rk_searcher(std::vector<QString> patterns, int hashWidth)
            : width_(hashWidth)
        {
            for (auto& p : patterns)
            {
                if (p.size() >= width_)
                    entries_.push_back({hashAt(p, 0), folded(p)});
            }
            std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
        }

        struct Match
        {
            qsizetype position = -1;
            qsizetype length = 0;
            int pattern = -1;
        };

        // The next match at or after the position: first the further patterns that match where
        // the previous call stopped, then later positions.
        Match next(QStringView text, qsizetype from)
        {
            for (qsizetype pos = from; pos + width_ <= text.size(); ++pos)
            {
                const uint64_t hash = hashAt(text, pos);
                auto it = std::lower_bound(entries_.begin(), entries_.end(), hash, [](const Entry& e, uint64_t h) { return e.hash < h; });
                size_t index = size_t(it - entries_.begin());
                if (pos == lastPosition_)
                    index = std::max(index, lastIndex_ + 1);
                for (; index < entries_.size() && entries_[index].hash == hash; ++index)
                {
                    const auto& pattern = entries_[index].pattern;
                    if (pattern.size() <= text.size() - pos && equalsFolded(text.mid(pos, pattern.size()), pattern))
                    {
                        lastPosition_ = pos;
                        lastIndex_ = index;
                        return {pos, pattern.size(), int(index)};
                    }
                }
            }
            reset();
            return {};
        }

        void reset()
        {
            lastPosition_ = -1;
            lastIndex_ = 0;
        }

    private:
        uint64_t hashAt(QStringView text, qsizetype pos) const
        {
            uint64_t hash = 0;
            for (int i = 0; i < width_; ++i)
                hash = (hash << 16) | fold(text[pos + i].unicode());
            return hash;
        }

        struct Entry
        {
            uint64_t hash;
            QString pattern;
        };
        int width_;
        std::vector<Entry> entries_;
        qsizetype lastPosition_ = -1;
        size_t lastIndex_ = 0;
    };

    // The top-level domains with their leading dot: the root zone's labels in their native and
    // Punycode forms, and ".local"; right-to-left labels are wrapped in direction marks.
    const std::vector<QString>& topLevelDomains()
    {
        static const std::vector<QString> list = []()
        {
            std::vector<QString> result;
            for (const char* label : common::tools::top_level_domain_labels())
            {
                const QString text = QString::fromUtf8(label);
                bool ascii = true;
                for (const QChar c : text)
                    ascii = ascii && c.unicode() < 0x80;
                if (ascii)
                {
                    result.push_back(u'.' + text);
                    continue;
                }
                const auto direction = text.at(0).direction();
                if (direction == QChar::DirR || direction == QChar::DirAL)
                    result.push_back(QChar(0x200F) + (u'.' + text) + QChar(0x200E));
                else
                    result.push_back(u'.' + text);

                char16_t buffer[128];
                int32_t status = 0;
                const int32_t length = Utils::punycodeEncode(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()), buffer, 128, &status);
                if (status == 0)
                    result.push_back(QStringLiteral(".xn--") + QString::fromUtf16(buffer, length));
            }
            result.push_back(QStringLiteral(".local"));
            return result;
        }();
        return list;
    }

    // Suffix lookup of the top-level domains: folded texts by length.
    struct TldSet
    {
        std::unordered_set<QString> texts;
        std::vector<qsizetype> lengths;
    };

    const TldSet& tldSet()
    {
        static const TldSet set = []()
        {
            TldSet s;
            for (const auto& tld : topLevelDomains())
            {
                s.texts.insert(folded(tld));
                if (std::find(s.lengths.begin(), s.lengths.end(), tld.size()) == s.lengths.end())
                    s.lengths.push_back(tld.size());
            }
            std::sort(s.lengths.begin(), s.lengths.end());
            return s;
        }();
        return set;
    }

    rk_searcher& tldSearcher()
    {
        thread_local rk_searcher searcher(topLevelDomains(), 3);
        return searcher;
    }

    rk_searcher& schemeSearcher()
    {
        thread_local rk_searcher searcher([]()
        {
            std::vector<QString> list;
            for (const auto s : schemes)
                list.push_back(QString::fromUtf16(s));
            return list;
        }(), 4);
        return searcher;
    }

    // The host pattern, one compiled copy per thread.
    const QRegularExpression& hostPattern(bool allowDotComma)
    {
        static const QString head = QStringLiteral(R"re(((?:\b|$|^)(?>(?>(?>(?>[a-zA-Z0-9\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF}\x{2028}\x{2029}\x{202F}\x{3000}\-\_\.\+\!\*\,\;\?\%\&\=]|(?:\%[a-fA-F0-9]{2})){1,64}(?>\:(?>[a-zA-Z0-9\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF}\x{2028}\x{2029}\x{202F}\x{3000}\$\-\_\.\+\!\*\'\(\)\,\;\?\&\=]|(?:\%[a-fA-F0-9]{2})){1,25})?\@)?)(?>(?>(?>(?>[a-zA-Z0-9\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF}\x{2028}\x{2029}\x{202F}\x{3000}](?:[a-zA-Z0-9\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF}\x{2028}\x{2029}\x{202F}\x{3000}\-]{0,61}[a-zA-Z0-9\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF}\x{2028}\x{2029}\x{202F}\x{3000}\.]){0,1}|(?:\%[a-fA-F0-9]{2}))+(?>(?>xn\-\-[\w\-]{0,58}\w)|(?>[a-zA-Z\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{2028}\x{2029}\x{202F}\x{3000}\.]+)))|(?>(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[1-9][0-9]|[1-9])\.(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[1-9][0-9]|[1-9]|0)\.(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[1-9][0-9]|[1-9]|0)\.(25[0-5]|2[0-4][0-9]|[0-1][0-9]{2}|[1-9][0-9]|[0-9])))(?>\:\d{1,5})?))(?>[\/\#\?\:](?>(?>[a-zA-Z0-9\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF}\x{2028}\x{2029}\x{202F}\x{3000}\!\;\/\@\+\&\=\~\-\.\,\*\'\(\)\{\}\_])|(?:\%[a-fA-F0-9]{2}))*)?(?>[\/\#\?\:](?>(?>[a-zA-Z0-9\x{00A0}-\x{00AA}\x{00AC}-\x{00BA}\x{00BC}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF}\x{2028}\x{2029}\x{202F}\x{3000}\;\/\?\:\@\&\$\=\#\~\-\.\+\!\*\'\(\)\{\}\,\[\]\_\|])|(?:\%[a-fA-F0-9]{2}))*)?)re");
        thread_local const QRegularExpression strict(head + QStringLiteral(R"re((?:|$|^|-|\+|~|_|\*|=)))re"));
        thread_local const QRegularExpression lenient(head + QStringLiteral(R"re((?:|$|^|-|\+|~|_|\*|=|.|,)))re"));
        return allowDotComma ? lenient : strict;
    }

    struct Range
    {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    // The first match of the host pattern in the text: its start and length.
    std::optional<Range> matchHost(QStringView text, bool allowDotComma)
    {
        const auto match = hostPattern(allowDotComma).match(text.toString());
        if (!match.hasMatch())
            return std::nullopt;
        return Range{match.capturedStart(0), match.capturedLength(0)};
    }

    struct SchemeHit
    {
        qsizetype position = -1;
        int index = -1;
    };

    // The leftmost scheme prefix at or after the position.
    SchemeHit findScheme(QStringView token, qsizetype from)
    {
        auto& searcher = schemeSearcher();
        searcher.reset();
        const auto match = searcher.next(token, from);
        if (match.position < 0)
            return {};
        // The searcher's pattern order is its own: find the table position by text.
        for (int i = 0; i < Utils::UrlParser::SchemeCount; ++i)
        {
            const QStringView prefix(schemes[i]);
            if (prefix.size() == match.length && equalsFolded(token.mid(match.position, match.length), prefix))
                return {match.position, i};
        }
        return {};
    }

    qsizetype schemeLength(int index)
    {
        return index >= 0 && index < Utils::UrlParser::SchemeCount ? QStringView(schemes[index]).size() : 0;
    }

    bool containsTld(QStringView text)
    {
        auto& searcher = tldSearcher();
        searcher.reset();
        const bool found = searcher.next(text, 0).position >= 0;
        searcher.reset();
        return found;
    }
}

namespace Utils
{
    struct UrlParser::State
    {
        QHash<uint64_t, std::vector<std::pair<QString, int>>> prefixes;
        QString raw;
        QString url;
        QString extension;
        int type = undefined;
        int16_t scheme = NoScheme;
        bool mention = false;

        static uint64_t prefixHash(QStringView text)
        {
            uint64_t hash = 0;
            for (qsizetype i = 0; i < 4 && i < text.size(); ++i)
                hash = (hash << 16) | fold(text[i].unicode());
            return hash;
        }

        void addPrefix(const QString& prefix, int kind)
        {
            if (prefix.size() < 4)
                return;
            auto& bucket = prefixes[prefixHash(prefix)];
            if (std::any_of(bucket.cbegin(), bucket.cend(), [&prefix](const auto& e) { return e.first == prefix; }))
                return;
            bucket.emplace_back(prefix, kind);
        }

        int prefixKind(QStringView rest) const
        {
            if (rest.size() < 4)
                return undefined;
            const auto it = prefixes.constFind(prefixHash(rest));
            if (it == prefixes.cend())
                return undefined;
            for (const auto& [prefix, kind] : *it)
            {
                if (kind != undefined && rest.startsWith(prefix))
                    return kind;
            }
            return undefined;
        }
    };

    namespace
    {
        struct Parts
        {
            QStringView rest;
            QStringView user;
            QStringView password;
            QStringView host;
            QStringView path;
            QStringView query;
            QStringView fragment;
            int scheme = -1;
            int port = -1;
        };

        Parts splitUrl(QStringView link, int scheme)
        {
            Parts parts;
            parts.scheme = scheme;
            QStringView rest = link;
            if (scheme >= 0)
            {
                const qsizetype prefix = schemeLength(scheme);
                if (link.size() < prefix || !equalsFolded(link.left(prefix), QStringView(schemes[scheme])))
                    return parts;
                rest = link.mid(prefix);
            }
            parts.rest = rest;

            qsizetype authorityEnd = rest.size();
            for (qsizetype i = 0; i < rest.size(); ++i)
            {
                const QChar c = rest[i];
                if (c == u'#' || c == u'/' || c == u'?')
                {
                    authorityEnd = i;
                    break;
                }
            }
            QStringView authority = rest.left(authorityEnd);
            if (const auto at = authority.lastIndexOf(u'@'); at >= 0)
            {
                const QStringView info = authority.left(at);
                if (const auto colon = info.indexOf(u':'); colon >= 0)
                {
                    parts.user = info.left(colon);
                    parts.password = info.mid(colon + 1);
                }
                else
                {
                    parts.user = info;
                }
                authority = authority.mid(at + 1);
            }
            if (const auto colon = authority.indexOf(u':'); colon >= 0)
            {
                const QStringView port = authority.mid(colon + 1);
                const bool digits = !port.isEmpty() && port.size() <= 5
                    && std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
                if (digits)
                    parts.port = port.toInt();
                authority = authority.left(colon);
            }
            parts.host = authority;

            QStringView tail = rest.mid(authorityEnd);
            if (tail.startsWith(u'/'))
            {
                qsizetype end = tail.size();
                for (qsizetype i = 0; i < tail.size(); ++i)
                {
                    if (tail[i] == u'?' || tail[i] == u'#')
                    {
                        end = i;
                        break;
                    }
                }
                parts.path = tail.left(end);
                tail = tail.mid(end);
            }
            if (tail.startsWith(u'?'))
            {
                const auto hash = tail.indexOf(u'#');
                parts.query = tail.mid(1, hash < 0 ? -1 : hash - 1);
                tail = hash < 0 ? QStringView() : tail.mid(hash);
            }
            if (tail.startsWith(u'#'))
                parts.fragment = tail.mid(1);

            for (auto* part : {&parts.user, &parts.password, &parts.host, &parts.path, &parts.query, &parts.fragment})
            {
                if (part->isEmpty())
                    *part = QStringView();
            }
            return parts;
        }

        // The extension of a path when it names an image or a video: (kind, extension).
        std::pair<int, QStringView> mediaExtension(QStringView path)
        {
            const auto dot = path.lastIndexOf(u'.');
            if (dot < 0)
                return {UrlParser::undefined, {}};
            const QStringView extension = path.mid(dot + 1);
            if (extension.size() < 3 || extension.size() > 5)
                return {UrlParser::undefined, {}};
            for (int i = 0; i < int(std::size(extensions)); ++i)
            {
                const QStringView entry(extensions[i]);
                if (entry.size() <= extension.size() && equalsFolded(extension.left(entry.size()), entry))
                    return {i < firstImageExtension ? UrlParser::video : UrlParser::image, extension};
            }
            return {UrlParser::undefined, {}};
        }

        // Step 5 of the search: a host (with a known top-level domain) or an IPv4 address.
        std::optional<Range> findWithoutScheme(QStringView token, bool allowDotComma)
        {
            qsizetype first = 0;
            while (first < token.size() && !isWordChar(token[first].unicode()))
                ++first;
            const QStringView text = token.mid(first);
            const auto match = matchHost(text, allowDotComma);
            if (!match || match->length == 0)
                return std::nullopt;
            const QStringView candidate = text.mid(match->start, match->length);
            if (!UrlParser::hasKnownTld(candidate) && !UrlParser::isIpv4(text, match->start))
                return std::nullopt;
            const qsizetype length = UrlParser::balanceBrackets(candidate);
            if (length == 0)
                return std::nullopt;
            return Range{first + match->start, length};
        }

        struct Found
        {
            Range range;
            int scheme = -1;
            bool mention = false;
        };

        std::optional<Found> findUrl(QStringView text, bool allowDotComma)
        {
            qsizetype start = 0;
            while (start < text.size() && !isWordChar(text[start].unicode()))
                ++start;
            if (start == text.size())
                return std::nullopt;
            qsizetype end = start + 1;
            while (end < text.size() && !isSpaceChar(text[end].unicode()))
                ++end;
            // Mention markup in the first word ("@[" id "]") is never a link, also when the
            // search would skip its brackets.
            if (containsMentionMarkup(text.left(end).toString()))
                return Found{Range{0, 0}, -1, true};
            while (end > start + 1 && !isKeptAtEnd(text[end - 1].unicode(), allowDotComma))
                --end;

            const QStringView token = text.mid(start, end - start);
            if (token.size() > maxTokenLength)
                return std::nullopt;
            if (std::all_of(token.begin(), token.end(), [](QChar c) { return isWordChar(c.unicode()); }))
                return std::nullopt;

            auto shifted = [start](std::optional<Range> r, int scheme) -> std::optional<Found>
            {
                if (!r)
                    return std::nullopt;
                return Found{Range{start + r->start, r->length}, scheme};
            };

            SchemeHit hit = findScheme(token, 0);
            while (hit.position >= 0)
            {
                const qsizetype prefix = schemeLength(hit.index);
                const qsizetype afterPrefix = hit.position + prefix;
                if (afterPrefix == token.size())
                    return std::nullopt;
                if (!UrlParser::isSchemeEnabled(hit.index))
                    return std::nullopt;

                const QStringView fromPrefix = token.mid(hit.position);
                const qsizetype balanced = UrlParser::balanceBrackets(fromPrefix);
                if (hit.index <= UrlParser::Rdp)
                    return shifted(Range{hit.position, balanced}, hit.index);
                if (balanced > prefix)
                    return shifted(Range{hit.position, balanced}, hit.index);

                // A product prefix directly followed by an unmatched closing bracket.
                if (containsTld(token.left(hit.position)))
                    return shifted(findWithoutScheme(token.left(hit.position), allowDotComma), -1);

                const QStringView after = token.mid(afterPrefix);
                if (const auto match = matchHost(after, allowDotComma))
                {
                    const qsizetype length = match->start + match->length;
                    if (UrlParser::hasKnownTld(after.left(length)))
                    {
                        if ((after.startsWith(u'.') || after.startsWith(u'-')) && !after.contains(u'/') && !after.contains(u'@'))
                            return std::nullopt;
                        const qsizetype cut = UrlParser::balanceBrackets(token.mid(hit.position, prefix + length));
                        return shifted(Range{hit.position, cut}, hit.index);
                    }
                    if (UrlParser::isIpv4(after, 0))
                    {
                        const auto again = matchHost(after, allowDotComma);
                        if (!again)
                            return std::nullopt;
                        const qsizetype cut = UrlParser::balanceBrackets(token.mid(hit.position, prefix + again->start + again->length));
                        return shifted(Range{hit.position, cut}, hit.index);
                    }
                }
                hit = findScheme(token, afterPrefix);
            }
            return shifted(findWithoutScheme(token, allowDotComma), -1);
        }
    }

    UrlParser::UrlParser()
        : d(std::make_unique<State>())
    {
        for (const auto prefix : builtinFileSharingPrefixes)
            d->addPrefix(QString::fromUtf16(prefix), filesharing);
        const auto additional = config::get().string(config::values::additional_fs_parser_urls_csv).split(u',', Qt::SkipEmptyParts);
        for (const auto& prefix : additional)
            d->addPrefix(prefix, filesharing);
        for (const auto& prefix : Ui::getUrlConfig().getFilesParsing())
            d->addPrefix(prefix, filesharing);
    }

    UrlParser::~UrlParser() = default;

    void UrlParser::addDomain(const QString& prefix, UrlType type)
    {
        d->addPrefix(prefix, type);
    }

    void UrlParser::reset()
    {
        d->raw.clear();
        d->url.clear();
        d->extension.clear();
        d->type = undefined;
        d->scheme = NoScheme;
        d->mention = false;
    }

    void UrlParser::process(QStringView text, bool allowTrailingDotOrComma)
    {
        reset();
        schemeSearcher().reset();
        tldSearcher().reset();
        const auto found = findUrl(text, allowTrailingDotOrComma);
        if (found && found->mention)
        {
            d->mention = true;
            return;
        }
        if (!found || found->range.length == 0)
            return;
        const QStringView link = text.mid(found->range.start, found->range.length);
        if (containsMentionMarkup(link.toString()))
        {
            reset();
            d->mention = true;
            return;
        }
        classifyLink(found->scheme, link);
    }

    void UrlParser::classifyLink(int schemeIndex, QStringView text)
    {
        reset();
        d->raw = text.toString();
        d->scheme = int16_t(schemeIndex >= 0 && schemeIndex < SchemeCount ? schemeIndex : NoScheme);
        const Parts parts = splitUrl(text, d->scheme);

        int kind = site;
        QStringView extension;
        if (parts.host.isEmpty() || (d->scheme >= 0 && !isSchemeEnabled(d->scheme)))
        {
            kind = undefined;
        }
        else if (d->scheme == Mailto)
        {
            kind = email;
        }
        else if (const int prefixKind = d->prefixKind(parts.rest); prefixKind != undefined)
        {
            kind = prefixKind;
        }
        else if (d->scheme == Zibbo)
        {
            kind = messengerScheme;
        }
        else if (d->scheme >= Sftp && d->scheme <= Rdp)
        {
            kind = ftp;
        }
        else if ((d->scheme == Https || d->scheme == Http) && !parts.path.isEmpty() && mediaExtension(parts.path).first != undefined)
        {
            std::tie(kind, extension) = mediaExtension(parts.path);
        }
        else if (d->scheme < 0 && parts.path.isEmpty() && parts.query.isEmpty() && parts.fragment.isEmpty())
        {
            kind = parts.user.isEmpty() ? site : email;
        }
        d->type = kind;
        if (kind == image || kind == video)
            d->extension = extension.toString();

        QString url;
        if (kind == email && d->scheme < 0)
        {
            url = QStringLiteral("mailto:");
        }
        else
        {
            url = d->scheme >= 0 ? schemePrefix(d->scheme) : QStringLiteral("http://");
        }
        if (!parts.user.isEmpty())
        {
            url += parts.user;
            if (!parts.password.isEmpty())
                url += u':' + parts.password.toString();
            url += u'@';
        }
        url += parts.host;
        if (parts.port >= 0)
            url += u':' + QString::number(parts.port);
        if (!(kind == email && d->scheme < 0))
        {
            url += parts.path;
            if (!parts.query.isEmpty())
                url += u'?' + parts.query.toString();
            if (!parts.fragment.isEmpty())
                url += u'#' + parts.fragment.toString();
        }
        d->url = url;
    }

    bool UrlParser::hasUrl() const { return !d->mention && !d->raw.isEmpty(); }
    UrlParser::UrlType UrlParser::getType() const { return UrlType(d->type); }
    bool UrlParser::hasScheme() const { return d->scheme >= 0; }
    const QString& UrlParser::getRawUrl() const { return d->raw; }
    const QString& UrlParser::getUrl() const { return d->url; }
    const QString& UrlParser::getFileExtension() const { return d->extension; }
    int UrlParser::schemeIndex() const { return d->scheme; }

    FileSharingId UrlParser::getFileSharingId() const
    {
        if (d->type != filesharing)
            return {};
        const QString& url = d->url;
        const auto slash = url.lastIndexOf(u'/');
        if (slash < 0)
            return {};
        const auto question = url.lastIndexOf(u'?');
        const auto end = question > slash ? question : url.size();
        FileSharingId id;
        id.fileId = url.mid(slash + 1, end - slash - 1);
        if (const auto eq = url.lastIndexOf(u'='); eq >= 0)
            id.sourceId = url.mid(eq + 1);
        return id;
    }

    QString UrlParser::schemePrefix(int index)
    {
        return index >= 0 && index < SchemeCount ? QString::fromUtf16(schemes[index]) : QString();
    }

    bool UrlParser::isSchemeEnabled(int index)
    {
        if (index < 0 || index >= SchemeCount)
            return false;
        if (index >= Sftp && index <= Ftp)
            return Features::isFtpProtocolsAllowed();
        if (index == Smb)
            return Features::isSmbProtocolAllowed();
        if (index <= Rdp)
            return true;
        QString name = schemePrefix(index);
        name.chop(3); // "://"
        return isOwnUrlScheme(name);
    }

    bool UrlParser::hasKnownTld(QStringView candidate)
    {
        const auto firstSlash = candidate.indexOf(u'/');
        const auto at = candidate.indexOf(u'@');
        const qsizetype hostStart = (at >= 0 && (firstSlash < 0 || at < firstSlash)) ? at + 1 : 0;
        qsizetype hostEnd = candidate.size();
        for (qsizetype i = hostStart; i < candidate.size(); ++i)
        {
            const QChar c = candidate[i];
            if (c == u'#' || c == u':' || c == u'?' || c == u'/')
            {
                hostEnd = i;
                break;
            }
        }
        const auto& set = tldSet();
        for (const qsizetype length : set.lengths)
        {
            if (length > hostEnd)
                break;
            if (set.texts.count(folded(candidate.mid(hostEnd - length, length))) > 0)
                return true;
        }
        return false;
    }

    bool UrlParser::isIpv4(QStringView text, qsizetype start)
    {
        if (start < 0 || start > text.size())
            return false;
        qsizetype end = start;
        while (end < text.size() && ((text[end].unicode() >= u'0' && text[end].unicode() <= u'9') || text[end] == u'.'))
            ++end;
        const auto parts = text.mid(start, end - start).split(u'.');
        if (parts.size() != 4)
            return false;
        for (const auto& part : parts)
        {
            if (part.size() > 1 && part.startsWith(u'0'))
                return false;
            if (part.size() > 3 || (!part.isEmpty() && part.toInt() > 255))
                return false;
        }
        return true;
    }

    qsizetype UrlParser::balanceBrackets(QStringView candidate)
    {
        int counters[bracketPairs] = {};
        for (qsizetype i = 0; i < candidate.size(); ++i)
        {
            const char16_t c = candidate[i].unicode();
            for (int p = 0; p < bracketPairs; ++p)
            {
                if (c == openingBrackets[p])
                {
                    ++counters[p];
                    break;
                }
                if (c == closingBrackets[p])
                {
                    if (counters[p] == 0)
                        return i;
                    --counters[p];
                    break;
                }
            }
        }
        return candidate.size();
    }
}
