#pragma once

#include <sys/stat.h>

namespace Utils
{
// Everything the program creates from here on is for its user alone: folders 0700, files 0600
// (settings, sign-in records, archives, databases, logs and caches). Called first in the main
// function of every program of the suite, before anything is written.
inline void makeNewFilesPrivate()
{
    ::umask(S_IRWXG | S_IRWXO);
}
} // namespace Utils
