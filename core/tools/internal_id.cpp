#include "core/tools/internal_id.h"

#include <atomic>
#include <chrono>

#include <QUuid>

namespace core::tools
{
    QString generate_internal_id()
    {
        static std::atomic<int64_t> counter{ std::chrono::steady_clock::now().time_since_epoch().count() };
        const int64_t n = ++counter;
        return QStringLiteral("%1-%2").arg(n).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
}
