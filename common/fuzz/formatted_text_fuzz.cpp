// Reads a format object from arbitrary JSON, edits it as typing would and writes it back.
#include "common/text/formatted_text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data), size);
    if (document.HasParseError())
        return 0;

    core::data::format_list formats = core::tools::parse_formatted_text(document);
    const std::int32_t textLength = std::int32_t(size % 97);
    formats.on_text_inserted(textLength / 2, std::int32_t(size));
    formats.on_text_removed(textLength, textLength / 3);
    core::data::format_list clamped = formats;
    clamped.clamp(textLength);
    for (const auto& r : clamped)
    {
        if (r.range.offset < 0 || std::int64_t(r.range.offset) + r.range.length > textLength)
            __builtin_trap();
    }

    rapidjson::Document out;
    const rapidjson::Value value = core::tools::serialize_formatted_text(formats, out.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);

    // What was written reads back as the same list, apart from styles outside the table.
    rapidjson::Document again;
    again.Parse(buffer.GetString(), buffer.GetSize());
    if (again.HasParseError() || core::tools::parse_formatted_text(again).size() != formats.size())
        __builtin_trap();
    return 0;
}
