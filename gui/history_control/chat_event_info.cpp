#include "gui/history_control/chat_event_info.h"

#include "core/collection_helper.h"

#include <QtCore/QDebug>

namespace HistoryControl
{
    ChatEventInfoSptr ChatEventInfo::make(const core::coll_helper& info, bool isOutgoing, const QString& myAimid, const QString& aimId)
    {
        auto event = std::make_shared<ChatEventInfo>();
        event->type_ = info.get_value_as_qstring("type");
        event->sender_ = info.get_value_as_qstring("sender");
        event->myAimId_ = myAimid;
        event->chatAimId_ = aimId;
        event->isOutgoing_ = isOutgoing;
        return event;
    }

    const QString& ChatEventInfo::formatEventText() const
    {
        if (!textMade_)
        {
            // The texts of the chat event kinds come with the chat page; until then the event has none.
            qWarning("chat event texts: not available in this build (event type %s)", qUtf8Printable(type_));
            textMade_ = true;
        }
        return text_;
    }
}
