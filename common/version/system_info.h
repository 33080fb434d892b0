#pragma once

#include <QString>

#include <string>

namespace Utils
{
// The operating system's name and version, e.g. "Debian GNU/Linux 12 (bookworm)".
QString getOsName();
// The messenger service's API client key of this product.
QString getDevId();
// How many results a local search keeps.
int maxSearchResults();
} // namespace Utils

namespace core::tools
{
// Identifies the machine: folded file-system serial, folded processor vendor signature and host name.
std::string get_machine_id();
// A new random GUID, 36 upper-case characters without braces; empty when none can be made.
std::wstring new_guid_wstring();
} // namespace core::tools
