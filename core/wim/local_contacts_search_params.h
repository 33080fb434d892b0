#pragma once

#include <cstdint>
#include <vector>

#include <QString>

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    // What a local contact or chat-member search looks for: either the typed text, or, per typed
    // symbol, the texts it may stand for (keyboard layouts, transliterations), upper-cased.
    struct local_contacts_search_params
    {
        uint32_t fixed_patterns_count = 0;
        QString init_pattern;
        std::vector<std::vector<QString>> symbols_patterns;

        // From a search request: "symbols_array" (each element's "symbols_patterns") with
        // "fixed_patterns_count", or else "init_pattern".
        static local_contacts_search_params from_collection(const coll_helper& params);
    };
}
