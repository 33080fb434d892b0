#include "core/collection_helper.h"

namespace core
{
    coll_helper::coll_helper(icollection* collection, bool owns)
        : collection_(collection)
        , owns_(owns)
    {
    }

    coll_helper::coll_helper(const coll_helper& other)
        : collection_(other.collection_)
        , owns_(other.owns_)
    {
        if (owns_ && collection_)
            collection_->add_ref();
    }

    coll_helper& coll_helper::operator=(const coll_helper& other)
    {
        if (this != &other)
        {
            if (other.owns_ && other.collection_)
                other.collection_->add_ref();
            if (owns_ && collection_)
                collection_->release();
            collection_ = other.collection_;
            owns_ = other.owns_;
        }
        return *this;
    }

    coll_helper::~coll_helper()
    {
        if (owns_ && collection_)
            collection_->release();
    }

    int32_t coll_helper::get_value_as_int(std::string_view name, int32_t def) const
    {
        const auto v = find(name);
        return v ? v->get_as_int() : def;
    }

    int64_t coll_helper::get_value_as_int64(std::string_view name, int64_t def) const
    {
        const auto v = find(name);
        return v ? v->get_as_int64() : def;
    }

    uint32_t coll_helper::get_value_as_uint(std::string_view name, uint32_t def) const
    {
        const auto v = find(name);
        return v ? v->get_as_uint() : def;
    }

    double coll_helper::get_value_as_double(std::string_view name, double def) const
    {
        const auto v = find(name);
        return v ? v->get_as_double() : def;
    }

    bool coll_helper::get_value_as_bool(std::string_view name, bool def) const
    {
        const auto v = find(name);
        return v ? v->get_as_bool() : def;
    }

    std::string coll_helper::get_value_as_string(std::string_view name, std::string_view def) const
    {
        const auto v = find(name);
        return v ? v->get_as_string() : std::string(def);
    }

    QString coll_helper::get_value_as_qstring(std::string_view name, const QString& def) const
    {
        const auto v = find(name);
        return v ? v->get_as_qstring() : def;
    }

    icollection* coll_helper::get_value_as_collection(std::string_view name) const
    {
        const auto v = find(name);
        return v ? v->get_as_collection() : nullptr;
    }

    iarray* coll_helper::get_value_as_array(std::string_view name) const
    {
        const auto v = find(name);
        return v ? v->get_as_array() : nullptr;
    }

    istream* coll_helper::get_value_as_stream(std::string_view name) const
    {
        const auto v = find(name);
        return v ? v->get_as_stream() : nullptr;
    }

    ihheaders_list* coll_helper::get_value_as_hheaders(std::string_view name) const
    {
        const auto v = find(name);
        return v ? v->get_as_hheaders() : nullptr;
    }

    QStringList coll_helper::get_value_as_qstring_list(std::string_view name) const
    {
        QStringList result;
        if (const auto array = get_value_as_array(name))
        {
            const auto size = array->size();
            result.reserve(size);
            for (int32_t i = 0; i < size; ++i)
                result.push_back(array->get_at(i)->get_as_qstring());
        }
        return result;
    }

    std::vector<std::string> coll_helper::get_value_as_string_list(std::string_view name) const
    {
        std::vector<std::string> result;
        if (const auto array = get_value_as_array(name))
        {
            const auto size = array->size();
            result.reserve(static_cast<size_t>(size));
            for (int32_t i = 0; i < size; ++i)
                result.push_back(array->get_at(i)->get_as_string());
        }
        return result;
    }

    ivalue* coll_helper::find(std::string_view name) const
    {
        return collection_ ? collection_->get_value(name) : nullptr;
    }

    template <typename Setter>
    void coll_helper::store(std::string_view name, Setter&& setter)
    {
        if (!collection_)
            return;
        ibase_ptr<ivalue> value(collection_->create_value());
        setter(value.get());
        collection_->set_value(name, value.get());
    }

    void coll_helper::set_value_as_int(std::string_view name, int32_t value)
    {
        store(name, [value](ivalue* v) { v->set_as_int(value); });
    }

    void coll_helper::set_value_as_int64(std::string_view name, int64_t value)
    {
        store(name, [value](ivalue* v) { v->set_as_int64(value); });
    }

    void coll_helper::set_value_as_uint(std::string_view name, uint32_t value)
    {
        store(name, [value](ivalue* v) { v->set_as_uint(value); });
    }

    void coll_helper::set_value_as_double(std::string_view name, double value)
    {
        store(name, [value](ivalue* v) { v->set_as_double(value); });
    }

    void coll_helper::set_value_as_bool(std::string_view name, bool value)
    {
        store(name, [value](ivalue* v) { v->set_as_bool(value); });
    }

    void coll_helper::set_value_as_string(std::string_view name, const char* data, int32_t length)
    {
        store(name, [data, length](ivalue* v) { v->set_as_string(data, length); });
    }

    void coll_helper::set_value_as_string(std::string_view name, std::string_view value)
    {
        store(name, [value](ivalue* v) { v->set_as_string(value); });
    }

    void coll_helper::set_value_as_qstring(std::string_view name, const QString& value)
    {
        if (name.empty() || value.isEmpty())
            return;
        store(name, [&value](ivalue* v) { v->set_as_string(value); });
    }

    void coll_helper::set_value_as_collection(std::string_view name, icollection* value)
    {
        store(name, [value](ivalue* v) { v->set_as_collection(value); });
    }

    void coll_helper::set_value_as_array(std::string_view name, iarray* value)
    {
        store(name, [value](ivalue* v) { v->set_as_array(value); });
    }

    void coll_helper::set_value_as_stream(std::string_view name, istream* value)
    {
        store(name, [value](ivalue* v) { v->set_as_stream(value); });
    }

    void coll_helper::set_value_as_hheaders(std::string_view name, ihheaders_list* value)
    {
        store(name, [value](ivalue* v) { v->set_as_hheaders(value); });
    }
}
