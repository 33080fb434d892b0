#pragma once

// Helpers of the tests of server events and records: JSON documents and texts, collections.

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/tools/json_helper.h"

namespace core::wim_testing
{
    inline rapidjson::Document parse_json(std::string_view text)
    {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }

    inline std::string json_text(const rapidjson::Value& value)
    {
        return tools::make_json_text(value);
    }

    inline coll_helper new_collection()
    {
        return coll_helper(new core::collection(), true);
    }

    // The collection holds exactly these keys.
    inline ::testing::AssertionResult has_exactly_keys(const coll_helper& coll, std::initializer_list<std::string_view> keys)
    {
        for (const auto key : keys)
        {
            if (!coll.is_value_exist(key))
                return ::testing::AssertionFailure() << "missing key " << key;
        }
        if (coll.count() != static_cast<int32_t>(keys.size()))
            return ::testing::AssertionFailure() << coll.count() << " keys instead of " << keys.size();
        return ::testing::AssertionSuccess();
    }

    inline coll_helper child(const coll_helper& coll, std::string_view name)
    {
        return coll_helper(coll.get_value_as_collection(name), false);
    }
}
