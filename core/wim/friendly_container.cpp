#include "core/wim/friendly_container.h"

namespace core::wim
{
    std::vector<friendly_entry> friendly_container::merge(const archive::persons_map& persons, bool authoritative, bool fill_only)
    {
        std::vector<friendly_entry> changed;
        for (const auto& [sn, person] : persons)
        {
            if (auto entry = merge(sn, person.friendly, person.nick, person.official, authoritative, fill_only))
                changed.push_back(std::move(*entry));
        }
        return changed;
    }

    std::optional<friendly_entry> friendly_container::merge(const std::string& sn, const QString& friendly, const QString& nick,
                                                            std::optional<bool> official, bool authoritative, bool fill_only)
    {
        if (sn.empty() || (friendly.isEmpty() && nick.isEmpty() && !official))
            return std::nullopt;
        auto [it, added] = entries_.try_emplace(sn);
        stored& entry = it->second;
        if (!added)
        {
            if (fill_only && !entry.friendly.isEmpty())
                return std::nullopt;
            if (entry.authoritative && !authoritative)
                return std::nullopt;
        }
        stored next = entry;
        if (!friendly.isEmpty())
            next.friendly = friendly;
        if (!nick.isEmpty() || authoritative)
            next.nick = nick;
        if (official)
            next.official = official;
        next.authoritative = entry.authoritative || authoritative;
        const bool differs = next.friendly != entry.friendly || next.nick != entry.nick || next.official != entry.official;
        entry = next;
        if (!added && !differs)
            return std::nullopt;
        return friendly_entry{ sn, entry.friendly, entry.nick, entry.official };
    }

    QString friendly_container::get_friendly(const std::string& sn) const
    {
        const auto it = entries_.find(sn);
        return it == entries_.end() ? QString() : it->second.friendly;
    }

    QString friendly_container::get_nick(const std::string& sn) const
    {
        const auto it = entries_.find(sn);
        return it == entries_.end() ? QString() : it->second.nick;
    }
}
