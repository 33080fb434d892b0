// The local search of the contact list: a contact matches when the typed text (or, for typed
// symbols, any text the symbols' alternatives spell) occurs in its upper-cased id, name or nick.

#include <map>

#include "core/wim/contactlist.h"
#include "core/wim/local_contacts_search_params.h"

namespace core::wim
{
    namespace
    {
        // The texts to look for: the typed one, or one per variant index, each made of the
        // alternative of that index of every symbol that has one.
        std::vector<QString> search_texts(const local_contacts_search_params& params)
        {
            if (!params.init_pattern.isEmpty())
                return { params.init_pattern };
            std::vector<QString> texts;
            for (uint32_t i = 0; i < params.fixed_patterns_count; ++i)
            {
                QString text;
                for (const auto& alternatives : params.symbols_patterns)
                {
                    if (alternatives.size() > i)
                        text += alternatives[i];
                }
                text = text.trimmed();
                if (!text.isEmpty())
                    texts.push_back(text);
            }
            return texts;
        }

        bool holds(const std::string& field, const QString& text)
        {
            return !field.empty() && QString::fromStdString(field).toUpper().contains(text);
        }
    }

    std::vector<contactlist::search_match> contactlist::search(const local_contacts_search_params& params) const
    {
        const auto texts = search_texts(params);
        std::vector<search_match> matches;
        for (const auto& [aimid, buddy] : contacts_index_)
        {
            if (is_ignored(aimid))
                continue;
            const auto& presence = *buddy->presence;
            // Without anything typed every contact is listed.
            bool found = texts.empty();
            for (const auto& text : texts)
            {
                if (holds(aimid, text) || holds(presence.friendly, text) || holds(presence.nick, text))
                {
                    found = true;
                    break;
                }
            }
            if (found)
                matches.push_back({ aimid, presence.is_chat, 0, {} });
        }
        return matches;
    }
}
