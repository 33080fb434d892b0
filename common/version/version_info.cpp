#include "common/version/version_info.h"

#include <QStringList>
#include <QtGlobal>

#include <tuple>

namespace common
{
namespace
{
constexpr char builtin_version_text[] = TESSARY_VERSION_TEXT;
} // namespace

version_info::version_info()
    : version_info(QString::fromLatin1(builtin_version_text))
{
}

version_info::version_info(const QString& text)
{
    if (!parse(text))
        qCritical("load \"%s\" failed", qPrintable(text));
}

version_info::version_info(int major, int minor, int patch, int build)
    : major_(major)
    , minor_(minor)
    , patch_(patch)
    , build_(build)
{
}

bool version_info::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        bool ok = false;
        numbers[i] = i < parts.size() ? parts[i].toInt(&ok) : 0;
        if (!ok || numbers[i] < 0)
            return false;
    }
    major_ = numbers[0];
    minor_ = numbers[1];
    patch_ = numbers[2];
    build_ = numbers[3];
    return true;
}

bool version_info::is_valid() const
{
    return major_ >= 0 && minor_ >= 0 && patch_ >= 0 && build_ >= 0;
}

bool version_info::operator==(const version_info& other) const
{
    return std::tie(major_, minor_, patch_, build_) == std::tie(other.major_, other.minor_, other.patch_, other.build_);
}

bool version_info::operator!=(const version_info& other) const
{
    return !(*this == other);
}

bool version_info::operator<(const version_info& other) const
{
    return std::tie(major_, minor_, patch_, build_) < std::tie(other.major_, other.minor_, other.patch_, other.build_);
}

bool version_info::operator>=(const version_info& other) const
{
    return !(*this < other);
}

QString version_info::get_major_version() const
{
    return QString::number(major_);
}

QString version_info::get_minor_version() const
{
    return QString::number(minor_);
}

QString version_info::get_patch_version() const
{
    return QString::number(patch_);
}

QString version_info::get_build_string() const
{
    return QString::number(build_);
}

QString version_info::get_short_string() const
{
    return get_major_version() + QLatin1Char('.') + get_minor_version();
}

QString version_info::get_version_string() const
{
    return get_short_string() + QLatin1Char('.') + get_patch_version();
}

QString version_info::to_string() const
{
    return get_version_string() + QLatin1Char('.') + get_build_string();
}

QString version_info::get_display_string() const
{
    return QStringLiteral("%1(%2)").arg(get_version_string(), get_build_string());
}
} // namespace common
