#pragma once

#include <QString>

namespace core::tools
{
    // A fresh id "%1-%2": a process-wide counter (started from the clock's tick count, raised by one
    // before each id) and a new random UUID without braces. Every call gives another id.
    QString generate_internal_id();
}
