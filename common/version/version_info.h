#pragma once

#include <QString>

namespace common
{
// The program's four-part version: major.minor.patch.build.
class version_info
{
public:
    // The running program's version.
    version_info();
    // Holds 0.0.0.0 and logs when the text does not parse.
    explicit version_info(const QString& text);
    version_info(int major, int minor, int patch, int build);

    // Four non-negative decimal parts separated by "."; parts after the fourth are ignored.
    // On failure the record is left unchanged.
    bool parse(const QString& text);
    bool is_valid() const;

    bool operator==(const version_info& other) const;
    bool operator!=(const version_info& other) const;
    bool operator<(const version_info& other) const;
    bool operator>=(const version_info& other) const;

    QString get_major_version() const;
    QString get_minor_version() const;
    QString get_patch_version() const;
    QString get_build_string() const;

    QString get_short_string() const;   // major.minor
    QString get_version_string() const; // major.minor.patch
    QString to_string() const;          // major.minor.patch.build
    QString get_display_string() const; // major.minor.patch(build)

private:
    int major_ = 0;
    int minor_ = 0;
    int patch_ = 0;
    int build_ = 0;
};
} // namespace common
