#pragma once

// How the archive opens and closes the files it keeps.

#include "core/archive/storage.h"

namespace core::archive
{
    // Closes a file when the scope that opened it ends.
    struct file_closer
    {
        storage& file;
        ~file_closer() { file.close(); }
    };

    // Opens a file the way every archive file is kept: in blocks, encrypted with the master key when
    // encryption is on.
    inline bool open_archive_file(storage& file, open_mode mode)
    {
        return file.open(mode, encryption::master_key_when_enabled, {}, true);
    }
}
