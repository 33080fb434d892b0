#pragma once

#include <cstdint>

#include "callservice_sdk/runtime/log_line.h"

namespace calls::sdk {

// Removes one actor, with its gRPC objects, from a handler's map of outstanding calls.
template <typename Map>
void releaseActorEntry(Map& actors, typename Map::iterator entry)
{
    SDK_TRACE("releaseActor");
    if (entry == actors.end())
        return;
    actors.erase(entry);
    SDK_LOG(Debug, "releaseActor") << "m_actors.size() = " << uint64_t(actors.size());
}

} // namespace calls::sdk
