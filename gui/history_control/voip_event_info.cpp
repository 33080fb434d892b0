#include "gui/history_control/voip_event_info.h"

#include "core/collection_helper.h"

namespace HistoryControl
{
    VoipEventInfoSptr VoipEventInfo::make(const core::coll_helper& info, int32_t timestamp, int64_t serverTime)
    {
        auto event = std::make_shared<VoipEventInfo>();
        event->sid_ = info.get_value_as_qstring("sid");
        event->type_ = info.get_value_as_int("type");
        event->contactAimid_ = info.get_value_as_qstring("sender_aimid");
        event->durationSec_ = info.get_value_as_int("duration_sec");
        event->isIncoming_ = info.get_value_as_bool("is_incoming");
        event->isVideo_ = info.get_value_as_bool("is_video");
        if (auto members = info.get_value_as_array("conf_members"))
        {
            for (int32_t i = 0; i < members->size(); ++i)
            {
                if (auto value = members->get_at(i))
                {
                    if (const QString member = value->get_as_qstring().trimmed(); !member.isEmpty())
                        event->conferenceMembers_.push_back(member);
                }
            }
        }
        event->timestamp_ = timestamp;
        event->serverTime_ = serverTime;
        return event;
    }
}
