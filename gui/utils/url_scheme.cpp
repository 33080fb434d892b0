#include "gui/utils/url_scheme.h"

#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "common/log/log_categories.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>

namespace
{
    // One group of a desktop-entry style file (mimeapps.list, *.desktop): key to raw value.
    // Only the group asked for is read; comments and other groups are skipped.
    std::optional<QHash<QString, QString>> readGroup(const QString& path, const QString& group)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return std::nullopt;
        QHash<QString, QString> values;
        bool inGroup = false;
        bool found = false;
        QTextStream stream(&file);
        QString line;
        while (stream.readLineInto(&line))
        {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
                continue;
            if (trimmed.startsWith(u'[') && trimmed.endsWith(u']'))
            {
                inGroup = trimmed.mid(1, trimmed.size() - 2) == group;
                found = found || inGroup;
                continue;
            }
            if (!inGroup)
                continue;
            const auto eq = trimmed.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString key = trimmed.left(eq).trimmed();
            if (!values.contains(key))
                values.insert(key, trimmed.mid(eq + 1).trimmed());
        }
        if (!found)
            return std::nullopt;
        return values;
    }

    QString handlerKey(const QString& scheme) { return QStringLiteral("x-scheme-handler/") + scheme; }

    // The desktop entry that the root's mimeapps.list names for the scheme, empty when none.
    QString registeredEntry(const Utils::UrlSchemeRoot& root, const QString& scheme)
    {
        const auto defaults = readGroup(root.mimeAppsFile, QStringLiteral("Default Applications"));
        if (!defaults)
            return {};
        const auto it = defaults->constFind(handlerKey(scheme));
        if (it == defaults->cend())
            return {};
        const auto entries = it->split(u';', Qt::SkipEmptyParts);
        return entries.isEmpty() ? QStringLiteral(";") : entries.first().trimmed();
    }

    std::optional<QHash<QString, QString>> readEntry(const Utils::UrlSchemeRoot& root, const QString& entry)
    {
        // An entry name never leaves the root's applications folder.
        if (entry.isEmpty() || entry.contains(u'/') || entry == QLatin1String("..") || entry == QLatin1String("."))
            return std::nullopt;
        return readGroup(root.applicationsFolder + u'/' + entry, QStringLiteral("Desktop Entry"));
    }

    const char* local8(const QString& text, QByteArray& holder)
    {
        holder = text.toLocal8Bit();
        return holder.constData();
    }
}

namespace Utils
{
    QStringList getUrlSchemesConfig()
    {
        const QString csv = config::get().string(config::values::register_url_scheme_csv);
        return csv.isEmpty() ? QStringList() : csv.split(u',');
    }

    QStringList getUrlSchemes()
    {
        const auto config = getUrlSchemesConfig();
        QStringList schemes;
        for (qsizetype i = 0; i < config.size(); i += 2)
            schemes << config.at(i);
        return schemes;
    }

    bool isOwnUrlScheme(const QString& scheme)
    {
        const auto schemes = getUrlSchemes();
        return std::any_of(schemes.cbegin(), schemes.cend(), [&scheme](const QString& s) { return s.compare(scheme, Qt::CaseInsensitive) == 0; });
    }

    UrlSchemeRoot userUrlSchemeRoot()
    {
        return {
            QStringLiteral("user"),
            QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list"),
        };
    }

    UrlSchemeRoot systemUrlSchemeRoot()
    {
        // The first system folders after the user's own.
        auto applications = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        auto configs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        return {
            QStringLiteral("system"),
            applications.size() > 1 ? applications.at(1) : QStringLiteral("/usr/share/applications"),
            (configs.size() > 1 ? configs.at(1) : QStringLiteral("/etc/xdg")) + QStringLiteral("/mimeapps.list"),
        };
    }

    void checkUrlSchemes()
    {
        const bool allUsers = isPackageInstall();
        const auto user = userUrlSchemeRoot();
        const auto system = systemUrlSchemeRoot();
        checkUrlSchemes(getUrlSchemesConfig(), allUsers ? system : user, allUsers ? user : system, QCoreApplication::applicationFilePath());
    }

    void checkUrlScheme(const QString& scheme, const QString& description)
    {
        const bool allUsers = isPackageInstall();
        const auto user = userUrlSchemeRoot();
        const auto system = systemUrlSchemeRoot();
        checkUrlScheme(scheme, description, allUsers ? system : user, allUsers ? user : system, QCoreApplication::applicationFilePath());
    }

    void checkUrlSchemes(const QStringList& config, const UrlSchemeRoot& installRoot, const UrlSchemeRoot& conflictRoot, const QString& program)
    {
        if (config.isEmpty())
        {
            qCWarning(lcUrlScheme, "schemes config is empty");
            return;
        }
        if (config.size() % 2 != 0)
        {
            QByteArray joined;
            qCWarning(lcUrlScheme, "schemes config is not a multiple of two: \"%s\"", local8(config.join(u','), joined));
            return;
        }
        for (qsizetype i = 0; i < config.size(); i += 2)
            checkUrlScheme(config.at(i), config.at(i + 1), installRoot, conflictRoot, program);
    }

    bool checkUrlScheme(const QString& scheme, const QString& description, const UrlSchemeRoot& installRoot, const UrlSchemeRoot& conflictRoot, const QString& program)
    {
        bool ok = true;
        QByteArray a, b, c;
        const char* schemeText = local8(scheme, a);
        const QByteArray installName = installRoot.name.toLocal8Bit();
        const QByteArray conflictName = conflictRoot.name.toLocal8Bit();

        if (const QString conflicting = registeredEntry(conflictRoot, scheme); !conflicting.isEmpty())
        {
            ok = false;
            qCWarning(lcUrlScheme, "found conflicting handler in %s for scheme '%s'", conflictName.constData(), schemeText);
            const auto entry = readEntry(conflictRoot, conflicting);
            const QString command = entry ? entry->value(QStringLiteral("Exec")) : QString();
            if (!command.isEmpty())
                qCWarning(lcUrlScheme, "application path in %s: \"%s\"", conflictName.constData(), local8(command, b));
        }

        const QString registered = registeredEntry(installRoot, scheme);
        if (!registered.isEmpty())
        {
            const auto entry = readEntry(installRoot, registered).value_or(QHash<QString, QString>());
            const QString expected = QStringLiteral("URL:%1").arg(description);
            const QString name = entry.value(QStringLiteral("Name"));
            if (name != expected)
            {
                ok = false;
                qCWarning(lcUrlScheme, "incorrect scheme name '%s', expected %s", local8(name, b), local8(expected, c));
            }

            const auto mimeTypes = entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
            if (!mimeTypes.contains(handlerKey(scheme)))
            {
                ok = false;
                qCWarning(lcUrlScheme, "missing %s value for scheme '%s' in %s", "MimeType", schemeText, installName.constData());
            }

            if (const auto exec = entry.constFind(QStringLiteral("Exec")); exec != entry.cend())
            {
                if (exec->isEmpty())
                {
                    ok = false;
                    qCWarning(lcUrlScheme, "empty command line for scheme '%s' in %s", schemeText, installName.constData());
                }
                else
                {
                    const QString first = QProcess::splitCommand(*exec).value(0);
                    if (first.isEmpty() || QFileInfo(first) != QFileInfo(program))
                    {
                        ok = false;
                        qCWarning(lcUrlScheme, "application path mismatch for scheme '%s', registered path: '%s'", schemeText, local8(first, b));
                    }
                }
            }
            else
            {
                ok = false;
                const QString key = installRoot.applicationsFolder + u'/' + registered + QStringLiteral(" Exec");
                qCWarning(lcUrlScheme, "missing %s key for scheme '%s' in %s", local8(key, b), schemeText, installName.constData());
            }

            if (!entry.contains(QStringLiteral("Icon")))
            {
                ok = false;
                qCWarning(lcUrlScheme, "default icon key not found for scheme '%s' in %s", schemeText, installName.constData());
            }
        }
        else
        {
            ok = false;
            const QString key = installRoot.mimeAppsFile + u' ' + handlerKey(scheme);
            qCWarning(lcUrlScheme, "missing scheme %s key for '%s' in %s", local8(key, b), schemeText, installName.constData());
        }

        if (ok)
            qCInfo(lcUrlScheme, "scheme '%s' is OK in %s", schemeText, installName.constData());
        else
            qCWarning(lcUrlScheme, "scheme '%s' is BAD in %s", schemeText, installName.constData());
        return ok;
    }
}
