#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include "core/wim/events/fetch_event.h"

namespace core::wim
{
    // How a long-poll reply reported the end of the session.
    enum class session_end : int32_t
    {
        none = 0,
        ended = 1,
        ended_by_code = 2,   // "endCode" 26 or 142
        ended_by_code_143 = 3,
    };

    // The events of one long-poll reply in reply order, with what the reply told besides them.
    // The long poll fills it while it reads its reply; the session engine then takes the events
    // from the head, one at a time.
    class fetch_event_list
    {
    public:
        virtual ~fetch_event_list() = default;

        // Reads the "events" array of a reply's data: one event object per entry whose "type"
        // names a known kind, parsed from its "eventData"; call signalling becomes one event with
        // the whole `reply_body`, after all others. `own_aimid` is the account's own id.
        // Returns 0, or 5 when creating or parsing an event failed (the events before it stay).
        int32_t read_events(const rapidjson::Value& data, const QByteArray& reply_body, const QString& own_aimid);

        std::shared_ptr<fetch_event> push_event(std::shared_ptr<fetch_event> event);
        // The event at the head, taken out of the list; null when none is left.
        std::shared_ptr<fetch_event> pop_event();

        bool has_events() const { return !events_.empty(); }
        size_t size() const { return events_.size(); }
        // Every entry of "events" counts, usable or not.
        int32_t get_events_count() const { return events_count_; }
        session_end get_session_ended() const { return session_ended_; }

    private:
        std::deque<std::shared_ptr<fetch_event>> events_;
        int32_t events_count_ = 0;
        session_end session_ended_ = session_end::none;
    };

    // Whether entries of this kind are read now: of the reaction kinds, "reactions" only while
    // message reactions are off, "chatReactions" and "ownReactions" only while they are on.
    bool is_event_kind_enabled(std::string_view type);

    // A new event of the kind that `type` names (compared byte for byte), or null for a type
    // that makes no event of its own.
    std::shared_ptr<fetch_event> make_fetch_event(std::string_view type, const QString& own_aimid);
}
