#pragma once

// Named lists of contacts with their display details, kept locally and saved as JSON, so people
// can be shown by name without asking the server again: one list per purpose (blacklist of
// group invitations, favourites, unimportant), or several under one roof (a chat's members by
// role).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include <rapidjson/document.h>

#include "core/archive/persons.h"

namespace core::wim
{
    struct cached_contact_details
    {
        // Carried along from the contact list; never written to the cache file.
        int32_t number = 0;
        QString friendly;
        // Never written to the cache file.
        QString nick;
        std::optional<bool> official;
    };

    struct cached_contact
    {
        QString aimid;
        // Present only when a friendly name is known.
        std::optional<cached_contact_details> details;
        std::optional<int64_t> time;
    };

    class contacts_cache
    {
    public:
        explicit contacts_cache(QString name = {});

        const QString& get_name() const { return name_; }
        const std::vector<cached_contact>& get_contacts() const { return contacts_; }

        void set_contacts(std::vector<cached_contact> contacts);
        // Replaces the entry of the same id in place, or appends.
        void add_or_update(cached_contact contact);
        void remove_contact(const QString& aimid);

        // One person per entry with details; for an id met twice the first entry counts.
        archive::persons_map make_persons() const;

        // Adds the member named after the cache, the array of its entries; nothing without a name.
        void write_json(rapidjson::Value& object, rapidjson::Document::AllocatorType& a) const;
        // 0, or -1 without a name, without the array, or at the first entry without "aimId"
        // (entries read before stay).
        int32_t read_json(const rapidjson::Value& object);

        bool is_changed() const { return changed_; }
        void set_changed(bool changed) { changed_ = changed; }

    private:
        std::vector<cached_contact> contacts_;
        QString name_;
        bool changed_ = false;
    };

    class contacts_multicache
    {
    public:
        // The cache of that name, or an empty one without a name.
        const contacts_cache& find_cache(const QString& name) const;
        void set_cache_contacts(const QString& name, std::vector<cached_contact> contacts);
        void remove_contact(const QString& aimid, const QString& cache_name);
        // The union of the caches' persons, caches in order; an earlier cache's details win.
        archive::persons_map make_persons() const;

        bool is_changed() const;
        void set_changed(bool changed);

        // {"caches": [{<name>: [...]}, ...]}.
        void write_json(rapidjson::Value& object, rapidjson::Document::AllocatorType& a) const;
        // 0, or -1 without the array or at the first cache that does not read (those before stay).
        int32_t read_json(const rapidjson::Value& object);

        const std::vector<contacts_cache>& get_caches() const { return caches_; }

    private:
        std::vector<contacts_cache> caches_;
    };
}
