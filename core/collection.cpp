#include "core/collection.h"

#include <algorithm>

#include <QByteArray>

namespace core
{
    // collection

    namespace
    {
        // The first entry whose name is not before `name`.
        template <typename Entries>
        auto lower_bound(Entries& entries, std::string_view name)
        {
            return std::lower_bound(entries.begin(), entries.end(), name,
                                    [](const auto& e, std::string_view n) { return name_less{}(e.first, n); });
        }
    }

    collection::collection() = default;

    collection::~collection()
    {
        for (auto& [name, value] : values_)
            value->release();
    }

    std::vector<collection::entry>::const_iterator collection::find(std::string_view name) const
    {
        const auto it = lower_bound(values_, name);
        return it != values_.end() && it->first == name ? it : values_.end();
    }

    bool collection::is_value_exist(std::string_view name) const
    {
        return find(name) != values_.end();
    }

    ivalue* collection::create_value() { return new collection_value(); }
    icollection* collection::create_collection() { return new collection(); }
    iarray* collection::create_array() { return new coll_array(); }
    istream* collection::create_stream() { return new coll_stream(); }
    ihheaders_list* collection::create_hheaders_list() { return new hheaders_list(); }

    void collection::set_value(std::string_view name, ivalue* value)
    {
        if (!value)
            return;
        value->add_ref();
        auto it = lower_bound(values_, name);
        if (it != values_.end() && it->first == name)
        {
            // Keep the entry's place; the new reference was taken first, so storing the same
            // object again leaves it alive.
            ivalue* old = it->second;
            it->second = value;
            old->release();
            return;
        }
        // A name added during a walk before the walk's position keeps the walk on its entry.
        if (static_cast<size_t>(it - values_.begin()) <= cursor_ && cursor_ < values_.size())
            ++cursor_;
        values_.emplace(it, std::string(name), value);
    }

    ivalue* collection::get_value(std::string_view name) const
    {
        const auto it = find(name);
        return it == values_.end() ? nullptr : it->second;
    }

    ivalue* collection::first()
    {
        cursor_ = 0;
        return values_.empty() ? nullptr : values_.front().second;
    }

    ivalue* collection::next()
    {
        if (cursor_ >= values_.size())
            return nullptr;
        ++cursor_;
        return cursor_ >= values_.size() ? nullptr : values_[cursor_].second;
    }

    int32_t collection::count() const { return static_cast<int32_t>(values_.size()); }
    bool collection::empty() const { return values_.empty(); }

    // collection_value

    collection_value::~collection_value() { clear(); }

    void collection_value::clear()
    {
        switch (kind_)
        {
        case kind::string:
            delete[] data_.string_;
            break;
        case kind::collection:
        case kind::stream:
        case kind::array:
        case kind::hheaders:
            data_.object_->release();
            break;
        default:
            break;
        }
        kind_ = kind::empty;
        data_.int64_ = 0;
    }

    void collection_value::set_object(kind k, ibase* object)
    {
        // Take the new reference before dropping the old one: the value may be set to the object it holds.
        if (object)
            object->add_ref();
        clear();
        if (!object)
            return;
        kind_ = k;
        data_.object_ = object;
    }

    void collection_value::set_as_int(int32_t value)
    {
        clear();
        kind_ = kind::int32;
        data_.int32_ = value;
    }

    int32_t collection_value::get_as_int() const { return kind_ == kind::int32 ? data_.int32_ : 0; }

    void collection_value::set_as_int64(int64_t value)
    {
        clear();
        kind_ = kind::int64;
        data_.int64_ = value;
    }

    int64_t collection_value::get_as_int64() const { return kind_ == kind::int64 ? data_.int64_ : 0; }

    void collection_value::set_as_uint(uint32_t value)
    {
        clear();
        kind_ = kind::uint32;
        data_.uint32_ = value;
    }

    uint32_t collection_value::get_as_uint() const { return kind_ == kind::uint32 ? data_.uint32_ : 0; }

    void collection_value::set_as_double(double value)
    {
        clear();
        kind_ = kind::double_kind;
        data_.double_ = value;
    }

    double collection_value::get_as_double() const { return kind_ == kind::double_kind ? data_.double_ : 0.0; }

    void collection_value::set_as_bool(bool value)
    {
        clear();
        kind_ = kind::boolean;
        data_.bool_ = value;
    }

    bool collection_value::get_as_bool() const { return kind_ == kind::boolean && data_.bool_; }

    void collection_value::set_as_string(const char* data, int32_t length)
    {
        clear();
        if (length < 0 || (length > 0 && !data))
            length = 0;
        auto* text = new char[static_cast<size_t>(length) + 1];
        if (length > 0)
            std::memcpy(text, data, static_cast<size_t>(length));
        text[length] = '\0';
        kind_ = kind::string;
        data_.string_ = text;
    }

    void collection_value::set_as_string(std::string_view value)
    {
        set_as_string(value.data(), static_cast<int32_t>(value.size()));
    }

    void collection_value::set_as_string(const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        set_as_string(utf8.constData(), static_cast<int32_t>(utf8.size()));
    }

    std::string collection_value::get_as_string() const
    {
        return kind_ == kind::string ? std::string(data_.string_) : std::string();
    }

    QString collection_value::get_as_qstring() const
    {
        return kind_ == kind::string ? QString::fromUtf8(data_.string_) : QString();
    }

    void collection_value::set_as_collection(icollection* value) { set_object(kind::collection, value); }
    icollection* collection_value::get_as_collection() const
    {
        return kind_ == kind::collection ? static_cast<icollection*>(data_.object_) : nullptr;
    }

    void collection_value::set_as_stream(istream* value) { set_object(kind::stream, value); }
    istream* collection_value::get_as_stream() const
    {
        return kind_ == kind::stream ? static_cast<istream*>(data_.object_) : nullptr;
    }

    void collection_value::set_as_array(iarray* value) { set_object(kind::array, value); }
    iarray* collection_value::get_as_array() const
    {
        return kind_ == kind::array ? static_cast<iarray*>(data_.object_) : nullptr;
    }

    void collection_value::set_as_hheaders(ihheaders_list* value) { set_object(kind::hheaders, value); }
    ihheaders_list* collection_value::get_as_hheaders() const
    {
        return kind_ == kind::hheaders ? static_cast<ihheaders_list*>(data_.object_) : nullptr;
    }

    // coll_array

    coll_array::~coll_array()
    {
        for (auto* value : values_)
            value->release();
    }

    void coll_array::push_back(ivalue* value)
    {
        if (!value)
            return;
        value->add_ref();
        values_.push_back(value);
    }

    ivalue* coll_array::get_at(int32_t index) const { return values_[static_cast<size_t>(index)]; }

    void coll_array::reserve(int32_t count)
    {
        if (count > 0 && values_.capacity() < static_cast<size_t>(count))
            values_.reserve(static_cast<size_t>(count));
    }

    int32_t coll_array::size() const { return static_cast<int32_t>(values_.size()); }
    bool coll_array::empty() const { return values_.empty(); }

    // coll_stream

    const uint8_t* coll_stream::read(int64_t size)
    {
        if (size <= 0)
            return nullptr;
        return reinterpret_cast<const uint8_t*>(stream_.read(size));
    }

    void coll_stream::write(const uint8_t* data, int64_t size)
    {
        if (size > 0)
            stream_.write_bytes(data, size);
    }

    int64_t coll_stream::write_from_stream(std::istream& in)
    {
        int64_t total = 0;
        char chunk[65536];
        while (in)
        {
            in.read(chunk, sizeof(chunk));
            const auto got = in.gcount();
            if (got <= 0)
                break;
            stream_.write_bytes(chunk, got);
            total += got;
        }
        return total;
    }

    bool coll_stream::empty() const { return stream_.available() == 0; }
    int64_t coll_stream::size() const { return stream_.available(); }
    void coll_stream::reset() { stream_.reset(); }

    // hheaders_list

    hheaders_list::hheaders_list()
        : cursor_(records_.end())
    {
    }

    hheaders_list::~hheaders_list()
    {
        for (auto* record : records_)
            delete record;
    }

    void hheaders_list::push_back(hheader* record)
    {
        if (record)
            records_.push_back(record);
    }

    hheader* hheaders_list::first()
    {
        if (records_.empty())
            return nullptr;
        cursor_ = records_.begin();
        return *cursor_;
    }

    hheader* hheaders_list::next()
    {
        if (cursor_ == records_.end())
            return nullptr;
        ++cursor_;
        return cursor_ == records_.end() ? nullptr : *cursor_;
    }

    int32_t hheaders_list::count() const { return static_cast<int32_t>(records_.size()); }
    bool hheaders_list::empty() const { return records_.empty(); }
}
