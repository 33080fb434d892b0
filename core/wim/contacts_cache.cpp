#include "core/wim/contacts_cache.h"

#include <algorithm>

#include "core/tools/json_helper.h"

namespace core::wim
{
    namespace
    {
        archive::person person_of(const cached_contact_details& details)
        {
            archive::person person;
            person.friendly = details.friendly;
            person.nick = details.nick;
            person.official = details.official;
            return person;
        }
    }

    contacts_cache::contacts_cache(QString name)
        : name_(std::move(name))
    {
    }

    void contacts_cache::set_contacts(std::vector<cached_contact> contacts)
    {
        contacts_ = std::move(contacts);
        changed_ = true;
    }

    void contacts_cache::add_or_update(cached_contact contact)
    {
        const auto it = std::find_if(contacts_.begin(), contacts_.end(), [&contact](const auto& c) { return c.aimid == contact.aimid; });
        if (it != contacts_.end())
        {
            it->details = std::move(contact.details);
            it->time = contact.time;
        }
        else
        {
            contacts_.push_back(std::move(contact));
        }
        changed_ = true;
    }

    void contacts_cache::remove_contact(const QString& aimid)
    {
        const auto it = std::find_if(contacts_.begin(), contacts_.end(), [&aimid](const auto& c) { return c.aimid == aimid; });
        if (it == contacts_.end())
            return;
        contacts_.erase(it);
        changed_ = true;
    }

    archive::persons_map contacts_cache::make_persons() const
    {
        archive::persons_map persons;
        for (const auto& contact : contacts_)
        {
            if (contact.details)
                persons.emplace(contact.aimid.toStdString(), person_of(*contact.details));
        }
        return persons;
    }

    void contacts_cache::write_json(rapidjson::Value& object, rapidjson::Document::AllocatorType& a) const
    {
        if (name_.isEmpty())
            return;
        rapidjson::Value entries(rapidjson::kArrayType);
        for (const auto& contact : contacts_)
        {
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("aimId", tools::make_string(contact.aimid, a), a);
            if (contact.time)
                entry.AddMember("time", rapidjson::Value(static_cast<int64_t>(*contact.time)), a);
            if (contact.details && !contact.details->friendly.isEmpty())
            {
                entry.AddMember("friendly", tools::make_string(contact.details->friendly, a), a);
                if (contact.details->official.value_or(false))
                    entry.AddMember("official", true, a);
            }
            entries.PushBack(entry, a);
        }
        object.AddMember(tools::make_string(name_, a), entries, a);
    }

    int32_t contacts_cache::read_json(const rapidjson::Value& object)
    {
        if (name_.isEmpty())
            return -1;
        const QByteArray name = name_.toUtf8();
        const auto* entries = tools::find_member(object, std::string_view(name.constData(), static_cast<size_t>(name.size())));
        if (!entries || !entries->IsArray())
            return -1;

        for (const auto& element : entries->GetArray())
        {
            cached_contact contact;
            if (!tools::unserialize_value(element, "aimId", contact.aimid))
                return -1;
            if (int64_t time = 0; tools::unserialize_value(element, "time", time))
                contact.time = time;
            if (QString friendly; tools::unserialize_value(element, "friendly", friendly) && !friendly.isEmpty())
            {
                cached_contact_details details;
                details.friendly = std::move(friendly);
                // True, or a non-zero integer that fits 32 bits; anything else leaves it unset.
                if (const auto* official = tools::find_member(element, "official"))
                {
                    if ((official->IsBool() && official->GetBool()) || (official->IsInt() && official->GetInt() != 0)
                        || (official->IsUint() && official->GetUint() != 0))
                        details.official = true;
                }
                contact.details = std::move(details);
            }
            contacts_.push_back(std::move(contact));
        }
        return 0;
    }

    const contacts_cache& contacts_multicache::find_cache(const QString& name) const
    {
        static const contacts_cache empty;
        const auto it = std::find_if(caches_.begin(), caches_.end(), [&name](const auto& c) { return c.get_name() == name; });
        return it == caches_.end() ? empty : *it;
    }

    void contacts_multicache::set_cache_contacts(const QString& name, std::vector<cached_contact> contacts)
    {
        auto it = std::find_if(caches_.begin(), caches_.end(), [&name](const auto& c) { return c.get_name() == name; });
        if (it == caches_.end())
        {
            caches_.emplace_back(name);
            it = std::prev(caches_.end());
        }
        it->set_contacts(std::move(contacts));
    }

    void contacts_multicache::remove_contact(const QString& aimid, const QString& cache_name)
    {
        const auto it = std::find_if(caches_.begin(), caches_.end(), [&cache_name](const auto& c) { return c.get_name() == cache_name; });
        if (it != caches_.end())
            it->remove_contact(aimid);
    }

    archive::persons_map contacts_multicache::make_persons() const
    {
        archive::persons_map persons;
        for (const auto& cache : caches_)
            persons.merge(cache.make_persons());
        return persons;
    }

    bool contacts_multicache::is_changed() const
    {
        return std::any_of(caches_.begin(), caches_.end(), [](const auto& c) { return c.is_changed(); });
    }

    void contacts_multicache::set_changed(bool changed)
    {
        for (auto& cache : caches_)
            cache.set_changed(changed);
    }

    void contacts_multicache::write_json(rapidjson::Value& object, rapidjson::Document::AllocatorType& a) const
    {
        rapidjson::Value list(rapidjson::kArrayType);
        for (const auto& cache : caches_)
        {
            rapidjson::Value element(rapidjson::kObjectType);
            cache.write_json(element, a);
            list.PushBack(element, a);
        }
        object.AddMember("caches", list, a);
    }

    int32_t contacts_multicache::read_json(const rapidjson::Value& object)
    {
        const auto* list = tools::find_member(object, "caches");
        if (!list || !list->IsArray())
            return -1;
        for (const auto& element : list->GetArray())
        {
            // Elements that are no object, or objects without members, name no cache.
            if (!element.IsObject() || element.MemberCount() == 0)
                continue;
            contacts_cache cache(tools::qstring_of(element.MemberBegin()->name));
            if (cache.read_json(element) != 0)
                return -1;
            caches_.push_back(std::move(cache));
        }
        return 0;
    }
}
