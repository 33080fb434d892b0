#include "core/tools/json_helper.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace core::tools
{
    std::string make_json_text(const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        return { buffer.GetString(), buffer.GetSize() };
    }
}
