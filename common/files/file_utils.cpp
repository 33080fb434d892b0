#include "common/files/file_utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QSaveFile>
#include <QSettings>

namespace Utils
{
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        qWarning("failed to open '%s' for reading: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return {};
    }

    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
    {
        qWarning("failed to read file '%s': %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return {};
    }
    return data;
}

bool saveDataToFile(const QString& path, const QByteArray& data, WriteMode mode)
{
    if (mode == WriteMode::FailIfExists && QFileInfo::exists(path))
    {
        qWarning("failed to save data %s: file already exists", qUtf8Printable(path));
        return false;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        qWarning("failed to open %s for writing: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }

    if (file.write(data) != data.size())
    {
        qWarning("failed to write all data to %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        file.cancelWriting();
        return false;
    }

    if (!file.commit())
    {
        qWarning("failed to commit %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }

    qInfo("data saved to %s", qUtf8Printable(path));
    return true;
}

bool removeFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;

    if (QFile::remove(path))
    {
        qInfo("file '%s' was removed", qUtf8Printable(path));
        return true;
    }
    qWarning("failed to remove file '%s'", qUtf8Printable(path));
    return false;
}

bool copyFile(const QString& source, const QString& destination, WriteMode mode)
{
    qInfo("source=[%s], destination=[%s], overwrite=%d", qUtf8Printable(source), qUtf8Printable(destination),
          mode == WriteMode::Overwrite ? 1 : 0);

    if (!QFileInfo::exists(source))
    {
        qWarning("source doesn't exist");
        return false;
    }

    if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
    {
        qWarning("failed to make destination path");
        return false;
    }

    if (!QFileInfo::exists(destination))
        return QFile::copy(source, destination);

    if (mode == WriteMode::FailIfExists)
    {
        qWarning("%s already exists, abort", qUtf8Printable(destination));
        return false;
    }

    if (!QFile::remove(destination))
    {
        qWarning("failed to remove %s", qUtf8Printable(destination));
        return false;
    }
    return QFile::copy(source, destination);
}

bool moveFileToDir(const QString& sourceFile, const QString& destinationDir)
{
    qInfo("move file %s to %s requested", qUtf8Printable(sourceFile), qUtf8Printable(destinationDir));

    const QString prefix = QStringLiteral("move %1 to %2 failed!").arg(sourceFile, destinationDir);
    const auto fail = [&prefix](const QString& reason) {
        qWarning() << QStringLiteral("%1 reason: %2").arg(prefix, reason);
        return false;
    };

    const QFileInfo dirInfo(destinationDir);
    if (dirInfo.exists() && !dirInfo.isDir())
        return fail(QStringLiteral("%1 isn't dir path!").arg(destinationDir));

    const QFileInfo sourceInfo(sourceFile);
    if (!sourceInfo.exists() || !sourceInfo.isFile())
        return fail(QStringLiteral("%1 isn't file!").arg(sourceFile));

    if (!QDir().mkpath(destinationDir))
        return fail(QStringLiteral("Failed to create %1").arg(destinationDir));

    if (!QFile::rename(sourceFile, QStringLiteral("%1/%2").arg(destinationDir, sourceInfo.fileName())))
        return fail(QStringLiteral("QFile::rename failed"));

    return true;
}

QString getUniqueFilePath(const QFileInfo& file, int maxLength)
{
    const QString folder = file.absolutePath();
    const QString baseName = file.baseName();
    const QString suffix = file.completeSuffix();
    QString result = file.absoluteFilePath();

    for (int n = 1; QFileInfo::exists(result); ++n)
    {
        const auto candidate = [&](const QString& base) {
            return QStringLiteral("%1/%2(%3).%4").arg(folder, base, QString::number(n), suffix);
        };
        result = candidate(baseName);
        if (maxLength > 0 && result.size() > maxLength)
        {
            const qsizetype excess = result.size() - maxLength;
            if (excess <= baseName.size())
                result = candidate(baseName.left(baseName.size() - excess));
        }
    }
    return result;
}

QString getUniqueFilePath(const QString& path, int maxLength)
{
    return getUniqueFilePath(QFileInfo(path), maxLength);
}

QString getFileHash(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        qWarning("failed to open \"%s\" for reading: \"%s\"", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return {};
    }

    QCryptographicHash hash(algorithm);
    if (!hash.addData(&file))
    {
        qWarning("failed to add file data \"%s\" for calculating %s hash", qUtf8Printable(path),
                 QMetaEnum::fromType<QCryptographicHash::Algorithm>().valueToKey(algorithm));
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString getFileMd5(const QString& path)
{
    return getFileHash(path, QCryptographicHash::Md5);
}

QString getFileSha256(const QString& path)
{
    return getFileHash(path, QCryptographicHash::Sha256);
}

QList<QFileInfo> listFiles(const QString& folder, QDirIterator::IteratorFlags flags, const QStringList& patterns)
{
    QList<QFileInfo> result;
    QDirIterator it(folder, patterns, QDir::Files | QDir::NoSymLinks, flags);
    while (it.hasNext())
    {
        it.next();
        result.append(it.fileInfo());
    }
    return result;
}

QMap<QString, QVariant> readIniFile(const QString& path)
{
    QMap<QString, QVariant> result;
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        result.insert(key, settings.value(key));
    return result;
}

QString chopTrailingDots(QString text)
{
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}
} // namespace Utils
