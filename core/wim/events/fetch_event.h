#pragma once

#include <cstdint>
#include <memory>

#include <rapidjson/document.h>

#include "core/auto_callback.h"

namespace core::wim
{
    class im;

    // One event of the long-poll reply. The long poll creates it by its "type" text and lets it
    // read its "eventData"; the session engine later hands it to the handler of its kind.
    class fetch_event
    {
    public:
        virtual ~fetch_event() = default;

        // Fills the event from its "eventData"; 0 on success, a non-zero code for unusable data.
        virtual int32_t parse(const rapidjson::Value& node_event_data);

        // Hands the event to the engine's handler of its kind, which decides when `on_complete`
        // runs. The base hands nothing over: releasing the callback runs it with -1.
        virtual void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete);
    };

    using fetch_event_sptr = std::shared_ptr<fetch_event>;
}
