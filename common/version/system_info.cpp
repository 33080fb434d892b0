#include "common/version/system_info.h"

#include "common/config/configuration.h"

#include <QSysInfo>
#include <QUuid>

#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdint>
#include <cstring>

namespace Utils
{
QString getOsName()
{
    const QString prettyName = QSysInfo::prettyProductName();
    if (prettyName.isEmpty() || prettyName == u"unknown")
        return QStringLiteral("%1 %2").arg(QSysInfo::productType(), QSysInfo::productVersion());
    if (QSysInfo::productType() == u"astra")
        return QStringLiteral("%1 %2").arg(prettyName, QSysInfo::productVersion());
    return prettyName;
}

QString getDevId()
{
    return config::get().string(config::values::dev_id_win);
}

int maxSearchResults()
{
    return 100;
}
} // namespace Utils

namespace core::tools
{
namespace
{
std::uint16_t fold(std::uint32_t value)
{
    return std::uint16_t((value >> 16) + (value & 0xFFFF));
}

// The serial of the system volume; here the identifier of the root file system.
std::uint32_t volume_serial()
{
    struct statvfs info;
    std::memset(&info, 0, sizeof(info));
    if (::statvfs("/", &info) != 0)
        return 0;
    return std::uint32_t(info.f_fsid);
}

std::uint16_t processor_signature()
{
    std::uint32_t regs[4] = {};
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(0, 0, regs[0], regs[1], regs[2], regs[3]);
#endif
    std::uint32_t sum = 0;
    for (const std::uint32_t reg : regs)
        sum += (reg >> 16) + (reg & 0xFFFF);
    return std::uint16_t(sum);
}

std::string computer_name()
{
    char name[1024] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}
} // namespace

std::string get_machine_id()
{
    return std::to_string(fold(volume_serial())) + std::to_string(processor_signature()) + computer_name();
}

std::wstring new_guid_wstring()
{
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull())
        return {};
    return guid.toString(QUuid::WithoutBraces).toUpper().toStdWString();
}
} // namespace core::tools
