#include "core/wim/events/fetch_event.h"

namespace core::wim
{
    int32_t fetch_event::parse(const rapidjson::Value&)
    {
        return 0;
    }

    void fetch_event::on_im(std::shared_ptr<im>, std::shared_ptr<auto_callback>)
    {
    }
}
