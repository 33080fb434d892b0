#include "core/wim/permit_info.h"

#include "core/tools/json_helper.h"
#include "core/wim/persons_packet.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    permit_info::permit_info()
        : persons_(std::make_shared<archive::persons_map>())
    {
    }

    int32_t permit_info::unserialize(const rapidjson::Value& node)
    {
        const auto* ignores = tools::find_member(node, "ignores");
        const auto* blocks = tools::find_member(node, "blocks");
        const bool has_ignores = ignores && ignores->IsArray();
        const bool has_blocks = blocks && blocks->IsArray();
        if (!has_ignores && !has_blocks)
            return wpie_http_parse_response;
        for (const auto* list : { has_blocks ? blocks : nullptr, has_ignores ? ignores : nullptr })
        {
            if (!list)
                continue;
            for (const auto& id : list->GetArray())
            {
                if (id.IsString())
                    ignore_list_.insert(tools::qstring_of(id));
            }
        }
        persons_ = parse_persons(node);
        return 0;
    }
}
