#pragma once

#include <sstream>
#include <string>

#include <QFileInfo>
#include <QSet>
#include <QString>

#include "core/iface.h"

namespace core
{
    // Appends the short summary of a message collection used by the channel's log lines.
    void describe_collection_for_log(std::ostream& line, icollection* collection);

    // The log text of a file: its path, whether it exists and, when it does, its size and its
    // birth and modification times.
    QString describe_file(const QFileInfo& file);
    QString describe_file(const QString& path);
    QString describe_file(const std::wstring& path);

    // Removes every entry of the folder whose name is not in `keep`: files, and folders with
    // everything in them. The result of the last removal made; true when nothing was removed.
    bool remove_folder_contents_except(const QString& folder, const QSet<QString>& keep);
    // Removes the folder with everything in it.
    bool remove_folder(const QString& path);
    // Removes the account folders (named by decimal digits only) of the product data folder;
    // false at the first one that cannot be removed.
    bool remove_account_folders();
}
