#include "core/archive/file_replace.h"

#include <filesystem>

#include <QDebug>
#include <QString>

#include "core/archive/archive_file.h"

namespace core::archive
{
    bool keep_aside(const std::wstring& path)
    {
        namespace fs = std::filesystem;
        const fs::path from(QString::fromStdWString(path).toStdString());
        const fs::path base = from.string() + ".damaged";
        std::error_code ec;
        fs::path to = base;
        for (int n = 1; fs::exists(to, ec) || ec; ++n)
        {
            if (n > 1000)
                return false;
            to = base.string() + "." + std::to_string(n);
        }
        fs::rename(from, to, ec);
        if (ec)
        {
            qWarning("failed to keep damaged file %s aside: %s", from.c_str(), ec.message().c_str());
            return false;
        }
        qWarning("damaged file kept aside as %s", to.c_str());
        return true;
    }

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
