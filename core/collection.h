#pragma once

#include <atomic>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/tools/binary_stream.h"

namespace core
{
    // Reference counting shared by the channel's implementation classes.
    template <typename Interface>
    class ref_counted : public Interface
    {
    public:
        int32_t add_ref() override { return ++ref_count_; }
        int32_t release() override
        {
            const int32_t count = --ref_count_;
            if (count == 0)
                delete this;
            return count;
        }

    private:
        std::atomic<int32_t> ref_count_ = 1;
    };

    // Names sort as unsigned bytes, a prefix before the longer name.
    struct name_less
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const
        {
            const auto n = std::min(a.size(), b.size());
            const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
            return c != 0 ? c < 0 : a.size() < b.size();
        }
    };

    class collection : public ref_counted<icollection>
    {
    public:
        collection();
        ~collection() override;

        bool is_value_exist(std::string_view name) const override;
        ivalue* create_value() override;
        icollection* create_collection() override;
        iarray* create_array() override;
        istream* create_stream() override;
        ihheaders_list* create_hheaders_list() override;
        void set_value(std::string_view name, ivalue* value) override;
        ivalue* get_value(std::string_view name) const override;
        ivalue* first() override;
        ivalue* next() override;
        int32_t count() const override;
        bool empty() const override;

    private:
        // Collections hold a few dozen names at most: a sorted vector finds them by binary
        // search and costs one allocation where a tree costs one per name.
        using entry = std::pair<std::string, ivalue*>;
        std::vector<entry>::const_iterator find(std::string_view name) const;

        std::vector<entry> values_;
        size_t cursor_ = 0;
    };

    class collection_value : public ref_counted<ivalue>
    {
    public:
        enum class kind : uint32_t
        {
            empty = 0,
            int32 = 1,
            double_kind = 2,
            string = 3,
            boolean = 4,
            collection = 5,
            stream = 6,
            array = 7,
            int64 = 8,
            hheaders = 9,
            uint32 = 10,
        };

        collection_value() = default;
        ~collection_value() override;

        void set_as_int(int32_t value) override;
        int32_t get_as_int() const override;
        void set_as_int64(int64_t value) override;
        int64_t get_as_int64() const override;
        void set_as_string(const char* data, int32_t length) override;
        void set_as_string(std::string_view value) override;
        void set_as_string(const QString& value) override;
        std::string get_as_string() const override;
        QString get_as_qstring() const override;
        void set_as_double(double value) override;
        double get_as_double() const override;
        void set_as_bool(bool value) override;
        bool get_as_bool() const override;
        void set_as_collection(icollection* value) override;
        icollection* get_as_collection() const override;
        void set_as_stream(istream* value) override;
        istream* get_as_stream() const override;
        void set_as_array(iarray* value) override;
        iarray* get_as_array() const override;
        void set_as_hheaders(ihheaders_list* value) override;
        ihheaders_list* get_as_hheaders() const override;
        void set_as_uint(uint32_t value) override;
        uint32_t get_as_uint() const override;

    private:
        void clear();
        void set_object(kind k, ibase* object);

        kind kind_ = kind::empty;
        union
        {
            int32_t int32_;
            int64_t int64_;
            uint32_t uint32_;
            double double_;
            bool bool_;
            char* string_;
            ibase* object_;
        } data_ = { .int64_ = 0 };
    };

    class coll_array : public ref_counted<iarray>
    {
    public:
        ~coll_array() override;
        void push_back(ivalue* value) override;
        ivalue* get_at(int32_t index) const override;
        void reserve(int32_t count) override;
        int32_t size() const override;
        bool empty() const override;

    private:
        std::vector<ivalue*> values_;
    };

    class coll_stream : public ref_counted<istream>
    {
    public:
        const uint8_t* read(int64_t size) override;
        void write(const uint8_t* data, int64_t size) override;
        int64_t write_from_stream(std::istream& in) override;
        bool empty() const override;
        int64_t size() const override;
        void reset() override;

    private:
        tools::binary_stream stream_;
    };

    class hheaders_list : public ref_counted<ihheaders_list>
    {
    public:
        hheaders_list();
        ~hheaders_list() override;
        void push_back(hheader* record) override;
        hheader* first() override;
        hheader* next() override;
        int32_t count() const override;
        bool empty() const override;

    private:
        std::list<hheader*> records_;
        std::list<hheader*>::iterator cursor_;
    };
}
