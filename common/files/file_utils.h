#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Stateless file operations shared by the GUI, the core and the updater. Failures are reported
// by the result and a warning line; nothing throws.
namespace Utils
{
// What a writing helper does when the target exists.
enum class WriteMode
{
    Overwrite = 0,
    FailIfExists = 1
};

// The whole file; empty on failure.
QByteArray readFile(const QString& path);

// Writes through a temporary file in the same folder that replaces the target only when complete,
// so the target always holds either its old or its new contents. The folder must exist.
bool saveDataToFile(const QString& path, const QByteArray& data, WriteMode mode = WriteMode::Overwrite);

// True when no file is left at the path.
bool removeFile(const QString& path);

// Creates the destination's folder when missing.
bool copyFile(const QString& source, const QString& destination, WriteMode mode = WriteMode::Overwrite);

// Moves a file into a folder (created when missing); never replaces a file there.
bool moveFileToDir(const QString& sourceFile, const QString& destinationDir);

// The path itself when free, else "folder/base(n).suffix" with the first free n; with maxLength
// above 0 the base name is shortened to keep the candidate within that many UTF-16 units.
QString getUniqueFilePath(const QString& path, int maxLength = 0);
QString getUniqueFilePath(const QFileInfo& file, int maxLength = 0);

// Lower-case hexadecimal digest of the file; empty on failure.
QString getFileHash(const QString& path, QCryptographicHash::Algorithm algorithm);
QString getFileMd5(const QString& path);
QString getFileSha256(const QString& path);

// Regular, visible files of a folder matching the wildcard patterns (case-insensitive).
QList<QFileInfo> listFiles(const QString& folder, QDirIterator::IteratorFlags flags, const QStringList& patterns);

// Every key of an INI file ("section/entry") with its value; empty when missing or unreadable.
QMap<QString, QVariant> readIniFile(const QString& path);

QString chopTrailingDots(QString text);
} // namespace Utils
