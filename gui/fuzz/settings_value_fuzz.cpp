// Stored setting values come back from the core's settings file: every typed read must cope
// with any bytes.
#include "gui/gui_settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    using S = Ui::qt_gui_settings;
    (void)S::decode<bool>(bytes, false);
    (void)S::decode<int>(bytes, 0);
    (void)S::decode<qint64>(bytes, 0);
    (void)S::decode<double>(bytes, 0.0);
    (void)S::decode<QString>(bytes, QString());
    (void)S::decode<std::string>(bytes, std::string());
    (void)S::decode<QRect>(bytes, QRect());
    (void)S::decode<QList<int>>(bytes, QList<int>());
    (void)S::decode<std::map<QString, int>>(bytes, {});
    (void)S::decode<std::map<qint64, qint64>>(bytes, {});
    return 0;
}
