#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/iface.h"

namespace core
{
    // Typed by-name access to one collection; owns one reference on it when told so.
    class coll_helper
    {
    public:
        coll_helper(icollection* collection, bool owns);
        coll_helper(const coll_helper& other);
        coll_helper& operator=(const coll_helper& other);
        virtual ~coll_helper();

        // A helper around no collection reads every key as absent and stores nothing.
        virtual int32_t count() const { return collection_ ? collection_->count() : 0; }
        virtual bool empty() const { return collection_ ? collection_->empty() : true; }

        icollection* get() const { return collection_; }
        icollection* operator->() const { return collection_; }

        bool is_value_exist(std::string_view name) const { return collection_ && collection_->is_value_exist(name); }

        int32_t get_value_as_int(std::string_view name, int32_t def = 0) const;
        int64_t get_value_as_int64(std::string_view name, int64_t def = 0) const;
        uint32_t get_value_as_uint(std::string_view name, uint32_t def = 0) const;
        double get_value_as_double(std::string_view name, double def = 0.0) const;
        bool get_value_as_bool(std::string_view name, bool def = false) const;
        std::string get_value_as_string(std::string_view name, std::string_view def = {}) const;
        QString get_value_as_qstring(std::string_view name, const QString& def = {}) const;
        icollection* get_value_as_collection(std::string_view name) const;
        iarray* get_value_as_array(std::string_view name) const;
        istream* get_value_as_stream(std::string_view name) const;
        ihheaders_list* get_value_as_hheaders(std::string_view name) const;

        QStringList get_value_as_qstring_list(std::string_view name) const;
        std::vector<std::string> get_value_as_string_list(std::string_view name) const;

        void set_value_as_int(std::string_view name, int32_t value);
        void set_value_as_int64(std::string_view name, int64_t value);
        void set_value_as_uint(std::string_view name, uint32_t value);
        void set_value_as_double(std::string_view name, double value);
        void set_value_as_bool(std::string_view name, bool value);
        void set_value_as_string(std::string_view name, const char* data, int32_t length);
        void set_value_as_string(std::string_view name, std::string_view value);
        // Skips an empty name or an empty text, so an empty text never travels as a key.
        void set_value_as_qstring(std::string_view name, const QString& value);
        void set_value_as_collection(std::string_view name, icollection* value);
        void set_value_as_array(std::string_view name, iarray* value);
        void set_value_as_stream(std::string_view name, istream* value);
        void set_value_as_hheaders(std::string_view name, ihheaders_list* value);

        template <typename E>
        void set_value_as_enum(std::string_view name, E value)
        {
            static_assert(std::is_enum_v<E>);
            set_value_as_int(name, static_cast<int32_t>(value));
        }

    private:
        ivalue* find(std::string_view name) const;
        template <typename Setter>
        void store(std::string_view name, Setter&& setter);

        icollection* collection_ = nullptr;
        bool owns_ = false;
    };
}
