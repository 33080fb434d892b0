#pragma once

// The classic send's form of quoted and forwarded messages: one part object per quote.

#include <vector>

#include <rapidjson/document.h>

#include "core/archive/history_message.h"

namespace core::archive
{
    // Appends the classic form of every quote, in list order, to `parts` (a JSON array).
    void serialize_quote_parts(const std::vector<quote>& quotes, rapidjson::Value& parts, rapidjson::Document::AllocatorType& a);
}
