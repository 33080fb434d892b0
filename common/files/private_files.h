#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace Utils
{
namespace detail
{
// The file-creation mask the program was started with, before makeNewFilesPrivate.
inline mode_t& startupUmask()
{
    static mode_t mask = [] {
        const mode_t current = ::umask(S_IRWXG | S_IRWXO);
        ::umask(current);
        return current;
    }();
    return mask;
}
} // namespace detail

// Everything the program creates from here on is for its user alone: folders 0700, files 0600
// (settings, sign-in records, archives, databases, logs and caches). Called first in the main
// function of every program of the suite, before anything is written.
inline void makeNewFilesPrivate()
{
    detail::startupUmask();
    ::umask(S_IRWXG | S_IRWXO);
}

// A file the user asked for outside the program's own folders (a download, a saved copy) gets
// the modes the user's own programs give their files, not the program's private ones.
inline bool giveUserFileMode(const QString& path)
{
    const mode_t mode = (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH) & ~detail::startupUmask();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}
} // namespace Utils
