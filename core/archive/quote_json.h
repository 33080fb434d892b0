#pragma once

// The send requests' forms of quoted and forwarded messages: the classic send's part objects
// and the JSON-API send's quote objects.

#include <vector>

#include <rapidjson/document.h>

#include "core/archive/history_message.h"

namespace core::archive
{
    // Appends the classic form of every quote, in list order, to `parts` (a JSON array).
    void serialize_quote_parts(const std::vector<quote>& quotes, rapidjson::Value& parts, rapidjson::Document::AllocatorType& a);

    // The JSON-API form of one quote; an `order` of 0 or more is written as "order".
    rapidjson::Value serialize_json_api(const quote& q, rapidjson::Document::AllocatorType& a, int32_t order);
}
