// Reads arbitrary bytes as a long-poll reply: the events it names are created, parsed and handed
// to a session engine.
#include <cstddef>
#include <cstdint>

#include <rapidjson/document.h>

#include "core/wim/events/fetch_event_list.h"
#include "core/wim/im.h"

namespace
{
    // The handlers that wait for the archive need a running core; here they complete at once.
    class fuzz_engine : public core::wim::im
    {
    public:
        fuzz_engine()
            : im(core::im_login_id{ 1, QStringLiteral("me@uin") })
        {
        }
        void on_event_mention_me(core::wim::fetch_event_mention_me*, std::shared_ptr<core::auto_callback> on_complete) override
        {
            on_complete->callback(0);
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    rapidjson::Document doc;
    doc.Parse(text.constData(), text.size());
    if (doc.HasParseError())
        return 0;

    auto list = std::make_shared<core::wim::fetch_event_list>();
    list->read_events(doc, text, QStringLiteral("me@uin"));
    static const auto engine = std::make_shared<fuzz_engine>();
    engine->dispatch_events(list, [](int32_t) {});
    return 0;
}
