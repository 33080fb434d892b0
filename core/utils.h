#pragma once

#include <sstream>

#include "core/iface.h"

namespace core
{
    // Appends the short summary of a message collection used by the channel's log lines.
    void describe_collection_for_log(std::ostream& line, icollection* collection);
}
