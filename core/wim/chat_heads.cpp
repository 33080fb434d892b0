#include "core/wim/chat_heads.h"

namespace core::wim
{
    void chat_heads::merge(const chat_heads& source)
    {
        if (source.persons)
        {
            for (const auto& [aimid, person] : *source.persons)
                (*persons)[aimid] = person;
        }

        for (const auto& [msg_id, moved] : source.heads)
        {
            for (auto& [id, members] : heads)
            {
                for (const auto& member : moved)
                    members.removeAll(member);
            }
            auto& list = heads[msg_id];
            list = moved + list;
        }

        for (auto it = heads.begin(); it != heads.end();)
            it = it->second.isEmpty() ? heads.erase(it) : std::next(it);
    }
}
