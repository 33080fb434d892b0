#pragma once

// File operations of the core with fixed semantics (copy and move replace an existing target,
// a move across volumes copies and deletes), file facts, and reserved names in the system's
// temporary folder.

#include <cstdint>
#include <fstream>
#include <string>

#include <QByteArray>
#include <QString>

namespace core::tools
{
    // Copies the file, overwriting the target; true on success.
    bool copy_file(const std::wstring& from, const std::wstring& to);
    // Moves or renames the file, replacing the target, across volumes when needed.
    bool move_file(const std::wstring& from, const std::wstring& to);
    // True when a file was removed.
    bool remove_file(const QString& path);

    bool is_exist(const QString& path);
    // The whole file; empty when it is missing, unreadable or empty.
    QByteArray read_file(const QString& path);
    // The size in bytes, read by opening the file at its end; 0 when it cannot be opened.
    int64_t get_file_size(const QString& path);
    // The last modification time in whole seconds since 1970-01-01 (UTC); 0 without a file.
    int64_t get_file_modification_time(const QString& path);
    // A new unique path in the system's temporary folder whose name starts with the given
    // name ("file" when empty). The file is created there exclusively, readable by the owner
    // only, and kept so that the name stays reserved: the caller removes it. Empty when none
    // could be made.
    QString get_temp_file_path(const QString& name = {});
    // The same, with the new file open for writing: nothing can stand in its place between its
    // creation and its use. `path` is its path, empty (and the stream closed) on failure.
    std::ofstream create_temp_file(const QString& name, QString& path);
}
