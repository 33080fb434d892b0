#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "gui/data/smartreply_suggest.h"

#include <memory>

namespace Utils
{
    // Finds the link at the start of a text (its first word only), tells what kind of link it is
    // and gives its normalised form. Works on the text's own UTF-16 units.
    class UrlParser
    {
    public:
        enum UrlType
        {
            undefined = 0,
            image = 1,
            video = 2,
            filesharing = 3,
            site = 4,
            email = 5,
            ftp = 6,
            messengerScheme = 7,
            profile = 8,
        };

        // Positions in the scheme table.
        enum Scheme : int16_t
        {
            NoScheme = -1,
            Https = 0,
            Http = 1,
            Mailto = 2,
            Sftp = 3,
            Tftp = 4,
            Ftps = 5,
            Ftp = 6,
            Ssh = 7,
            Smb = 8,
            Vnc = 9,
            Rdp = 10,
            Zibbo = 11,
            SchemeCount = 18,
        };

        UrlParser();
        ~UrlParser();
        UrlParser(const UrlParser&) = delete;
        UrlParser& operator=(const UrlParser&) = delete;

        // Registers a link prefix (at least 4 characters) of a kind; the first kind of a prefix stays.
        void addDomain(const QString& prefix, UrlType type);

        // Analyses the first word of the text. The link edit dialog allows a trailing dot or comma.
        void process(QStringView text, bool allowTrailingDotOrComma = false);
        // Treats the whole text as one link with the given scheme (no search).
        void classifyLink(int schemeIndex, QStringView text);
        void reset();

        bool hasUrl() const;
        UrlType getType() const;
        bool isEmail() const { return getType() == email; }
        bool isFileSharing() const { return getType() == filesharing; }
        bool isFtp() const { return getType() == ftp; }
        bool isImage() const { return getType() == image; }
        bool isVideo() const { return getType() == video; }
        bool isMedia() const { return isImage() || isVideo(); }
        bool isSite() const { return getType() == site; }
        bool isProfile() const { return getType() == profile; }
        bool hasScheme() const;
        const QString& getRawUrl() const;
        const QString& getUrl() const;
        const QString& getFileExtension() const;
        int schemeIndex() const;

        // For a file-sharing link: the text after the last "/" up to the last "?", and the text
        // after the last "=" when there is one.
        FileSharingId getFileSharingId() const;

        // The scheme table's prefix at a position ("https://", ...), empty out of range.
        static QString schemePrefix(int index);
        static bool isSchemeEnabled(int index);
        // The helpers of the analysis, for tests and the other link users.
        static bool hasKnownTld(QStringView candidate);
        static bool isIpv4(QStringView text, qsizetype start = 0);
        static qsizetype balanceBrackets(QStringView candidate);

    private:
        struct State;
        std::unique_ptr<State> d;
    };
}
