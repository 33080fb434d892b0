#include "core/wim/callback_answer.h"

#include "core/collection_helper.h"
#include "core/tools/json_helper.h"

namespace core::wim
{
    void callback_answer::unserialize(const rapidjson::Value& node)
    {
        const auto* payload = tools::find_member(node, "payload");
        if (!payload || !payload->IsObject())
            return;
        tools::unserialize_value(*payload, "text", text_);
        tools::unserialize_value(*payload, "url", url_);
        if (const auto* alert = tools::find_member(*payload, "showAlert"))
        {
            if (alert->IsBool())
                show_alert_ = alert->GetBool();
            else if (alert->IsInt64())
                show_alert_ = alert->GetInt64() != 0;
            else if (alert->IsUint64())
                show_alert_ = alert->GetUint64() != 0;
        }
        empty_ = false;
    }

    void callback_answer::serialize(coll_helper& coll) const
    {
        if (empty_)
            return;
        coll_helper payload(coll->create_collection(), true);
        payload.set_value_as_qstring("text", text_);
        payload.set_value_as_qstring("url", url_);
        payload.set_value_as_bool("show_alert", show_alert_);
        coll.set_value_as_collection("payload", payload.get());
    }
}
