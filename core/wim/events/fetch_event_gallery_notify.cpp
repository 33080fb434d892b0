#include "core/wim/events/fetch_event_gallery_notify.h"

#include "core/tools/json_helper.h"
#include "core/wim/im.h"

namespace core::wim
{
    fetch_event_gallery_notify::fetch_event_gallery_notify(const QString& own_aimid)
        : own_aimid_(own_aimid)
    {
    }

    int32_t fetch_event_gallery_notify::parse(const rapidjson::Value& node)
    {
        QString aimid;
        if (!tools::unserialize_value(node, "sn", aimid))
            return 1;
        gallery_.set_aimid(aimid);
        gallery_.set_own_aimid(own_aimid_);
        return gallery_.unserialize(node, false);
    }

    void fetch_event_gallery_notify::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        engine->on_event_gallery_notify(this, std::move(on_complete));
    }
}
