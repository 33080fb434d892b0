#include "core/archive/file_replace.h"

#include "core/archive/archive_file.h"

namespace core::archive
{
    bool rewrite_blocks(const std::wstring& path, const std::function<bool(storage&)>& write)
    {
        const auto temp = replacement_path(path);
        bool written = false;
        {
            storage file(temp);
            if (!open_archive_file(file, open_mode::rewrite))
                return false;
            written = write(file);
            file.close();
        }
        return finish_replacement(temp, path, written);
    }

    bool replace_file(const std::wstring& path, tools::binary_stream& data)
    {
        return storage::write_file(path, data, encryption::master_key_when_enabled);
    }
}
