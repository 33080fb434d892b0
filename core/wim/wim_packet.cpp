#include "core/wim/wim_packet.h"

#include "libkappel/src/kappel.h"

namespace core::wim
{
    std::string wim_packet::url_encode(std::string_view text)
    {
        // The remote configuration client encodes its query by the same rule.
        return kappellib::url_encode(text);
    }
}
