#pragma once

// Whole-file rewrites of the archive go through a temporary file beside the target that replaces
// it only once it is complete, so that a crash in the middle leaves the previous file intact.

#include <functional>
#include <string>

#include "core/archive/storage.h"

namespace core::archive
{
    // A file of data blocks written by `write` into the temporary file's storage.
    bool rewrite_blocks(const std::wstring& path, const std::function<bool(storage&)>& write);

    // Moves a file that could not be read whole out of the way, so that what it holds survives
    // the rewrite that follows: to "<name>.damaged", or "<name>.damaged.<n>" when that is taken.
    bool keep_aside(const std::wstring& path);

    // A whole file of the given bytes (encrypted as a whole when the account's encryption is on).
    bool replace_file(const std::wstring& path, tools::binary_stream& data);
}
