#pragma once
// The program's own URL schemes and the check of their registration.
//
// On Linux a scheme S with description D is registered in a root (the user's data and config
// folders, or the system's) by two files, as the installer writes them:
//   mimeapps.list, group [Default Applications]: "x-scheme-handler/S=<entry>.desktop"
//   applications/<entry>.desktop, group [Desktop Entry]:
//     Name=URL:D                      the scheme's name
//     MimeType=...;x-scheme-handler/S;  the entry declares that it handles the scheme
//     Exec=<program> ...              the command line
//     Icon=...                        the icon
// The check only reads these files; it repairs nothing.

#include <QtCore/QObject>
#include <QtCore/QRunnable>
#include <QtCore/QStringList>

namespace Utils
{
    QStringList getUrlSchemesConfig();
    QStringList getUrlSchemes();
    bool isOwnUrlScheme(const QString& scheme);

    // Where a registration is looked for: the folder that holds "applications" and the
    // "mimeapps.list" file.
    struct UrlSchemeRoot
    {
        QString name;
        QString applicationsFolder;
        QString mimeAppsFile;
    };
    UrlSchemeRoot userUrlSchemeRoot();
    UrlSchemeRoot systemUrlSchemeRoot();

    void checkUrlSchemes();
    void checkUrlScheme(const QString& scheme, const QString& description);
    // The same with the roots and the schemes configuration given (tests, diagnostics).
    void checkUrlSchemes(const QStringList& config, const UrlSchemeRoot& installRoot, const UrlSchemeRoot& conflictRoot, const QString& program);
    // True when the registration is complete and no other root registers the scheme.
    bool checkUrlScheme(const QString& scheme, const QString& description, const UrlSchemeRoot& installRoot, const UrlSchemeRoot& conflictRoot, const QString& program);

    // A pooled task whose run only reports that it finished.
    class RegisterCustomSchemeTask : public QObject, public QRunnable
    {
        Q_OBJECT

    Q_SIGNALS:
        void finished();

    public:
        RegisterCustomSchemeTask() = default;
        void run() override { Q_EMIT finished(); }
    };
}


