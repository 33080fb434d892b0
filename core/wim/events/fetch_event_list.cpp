#include "core/wim/events/fetch_event_list.h"

#include <exception>
#include <string_view>
#include <unordered_map>

#include "core/configuration/features.h"
#include "core/wim/events/fetch_event_chat_heads.h"
#include "core/wim/events/fetch_event_contacts.h"
#include "core/wim/events/fetch_event_dlg_state.h"
#include "core/wim/events/fetch_event_gallery_notify.h"
#include "core/wim/events/fetch_event_mention_me.h"
#include "core/wim/events/fetch_event_small.h"
#include "core/wim/events/webrtc_event.h"

namespace core::wim
{
    namespace
    {
        using event_maker = std::shared_ptr<fetch_event> (*)(const QString& own_aimid);

        template <typename Event>
        std::shared_ptr<fetch_event> make_event(const QString&)
        {
            return std::make_shared<Event>();
        }

        std::shared_ptr<fetch_event> make_gallery_notify(const QString& own_aimid)
        {
            return std::make_shared<fetch_event_gallery_notify>(own_aimid);
        }

        const std::unordered_map<std::string_view, event_maker>& event_makers()
        {
            static const std::unordered_map<std::string_view, event_maker> makers = {
                { "histDlgState", make_event<fetch_event_dlg_state> },
                { "apps", make_event<fetch_event_appsdata> },
                { "mentionMeMessage", make_event<fetch_event_mention_me> },
                { "chatHeadsUpdate", make_event<fetch_event_chat_heads> },
                { "galleryNotify", make_gallery_notify },
                { "pollUpdate", make_event<fetch_event_poll_update> },
                { "asyncResponse", make_event<fetch_event_async_response> },
                { "myInfo", make_event<fetch_event_my_info> },
                { "presence", make_event<fetch_event_presence> },
                { "status", make_event<fetch_event_status> },
                { "userState", make_event<fetch_event_user_state> },
                { "trustStatus", make_event<fetch_event_trust_status> },
                { "buddylist", make_event<fetch_event_buddy_list> },
                { "diff", make_event<fetch_event_diff> },
                { "userAddedToBuddyList", make_event<fetch_event_user_added_to_buddy_list> },
                { "archive", make_event<fetch_event_archived_chats> },
            };
            return makers;
        }

        std::string_view text_of(const rapidjson::Value& value)
        {
            return { value.GetString(), value.GetStringLength() };
        }

        session_end read_session_end(const rapidjson::Value& event_data)
        {
            if (event_data.IsObject())
            {
                const auto code = event_data.FindMember("endCode");
                if (code != event_data.MemberEnd() && code->value.IsInt64())
                {
                    switch (code->value.GetInt64())
                    {
                        case 26:
                        case 142:
                            return session_end::ended_by_code;
                        case 143:
                            return session_end::ended_by_code_143;
                        default:
                            break;
                    }
                }
            }
            return session_end::ended;
        }
    }

    bool is_event_kind_enabled(std::string_view type)
    {
        if (type == "reactions")
            return !get_reactions_config().enabled;
        if (type == "chatReactions" || type == "ownReactions")
            return get_reactions_config().enabled;
        return true;
    }

    std::shared_ptr<fetch_event> make_fetch_event(std::string_view type, const QString& own_aimid)
    {
        if (!is_event_kind_enabled(type))
            return nullptr;
        const auto& makers = event_makers();
        const auto it = makers.find(type);
        return it == makers.end() ? nullptr : it->second(own_aimid);
    }

    int32_t fetch_event_list::read_events(const rapidjson::Value& data, const QByteArray& reply_body, const QString& own_aimid)
    {
        if (!data.IsObject())
            return 0;
        const auto events = data.FindMember("events");
        if (events == data.MemberEnd() || !events->value.IsArray())
            return 0;

        bool has_signalling = false;
        try
        {
            for (const auto& entry : events->value.GetArray())
            {
                ++events_count_;
                if (!entry.IsObject())
                    continue;
                const auto type = entry.FindMember("type");
                if (type == entry.MemberEnd() || !type->value.IsString())
                    continue;
                const auto event_data = entry.FindMember("eventData");
                if (event_data == entry.MemberEnd())
                    continue;

                const auto type_text = text_of(type->value);
                if (type_text == "webrtcMsg")
                {
                    has_signalling = true;
                    continue;
                }
                if (type_text == "sessionEnded")
                {
                    session_ended_ = read_session_end(event_data->value);
                    continue;
                }

                if (auto event = make_fetch_event(type_text, own_aimid))
                    push_event(std::move(event))->parse(event_data->value);
            }

            if (has_signalling)
                push_event(std::make_shared<webrtc_event>(reply_body));
        }
        catch (const std::exception&)
        {
            return 5;
        }
        return 0;
    }

    std::shared_ptr<fetch_event> fetch_event_list::push_event(std::shared_ptr<fetch_event> event)
    {
        events_.push_back(event);
        return event;
    }

    std::shared_ptr<fetch_event> fetch_event_list::pop_event()
    {
        if (events_.empty())
            return nullptr;
        auto event = std::move(events_.front());
        events_.pop_front();
        return event;
    }
}
