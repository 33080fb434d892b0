// Reads arbitrary bytes as a long-poll reply: the events it names are created and parsed.
#include <cstddef>
#include <cstdint>

#include <rapidjson/document.h>

#include "core/wim/events/fetch_event_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    rapidjson::Document doc;
    doc.Parse(text.constData(), text.size());
    if (doc.HasParseError())
        return 0;

    core::wim::fetch_event_list list;
    list.read_events(doc, text, QStringLiteral("me@uin"));
    while (list.pop_event())
    {
    }
    return 0;
}
