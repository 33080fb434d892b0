#include "gui/gui_coll_helper.h"

namespace Ui
{
    gui_coll_helper::~gui_coll_helper() = default;

    void gui_coll_helper::set_value_as_qstring(std::string_view name, const QString& value)
    {
        set_value_as_string_view(name, QStringView(value));
    }

    void gui_coll_helper::set_value_as_string_view(std::string_view name, QStringView value)
    {
        // Stored also when empty: readers on the core side see the key.
        auto stored = create_string_value(value);
        get()->set_value(name, stored.get());
    }

    core::ibase_ptr<core::ivalue> gui_coll_helper::create_string_value(const QString& value) const
    {
        return create_string_value(QStringView(value));
    }

    core::ibase_ptr<core::ivalue> gui_coll_helper::create_string_value(QStringView value) const
    {
        core::ibase_ptr<core::ivalue> result(get()->create_value());
        const QByteArray bytes = value.toUtf8();
        result->set_as_string(bytes.constData(), int32_t(bytes.size()));
        return result;
    }

    void gui_coll_helper::setMessageTarget(const QString& contact, const Data::MentionMap& mentions, const Data::QuotesVec& quotes, int64_t scheduledTime)
    {
        set_value_as_qstring("contact", contact);
        if (scheduledTime != 0)
        {
            set_value_as_bool("is_scheduled", true);
            set_value_as_int64("msg_time", scheduledTime);
        }
        Data::serializeQuotes(get(), quotes, 1);
        Data::MentionMap merged = mentions;
        for (const auto& quote : quotes)
            merged.insert(quote.mentions);
        Data::serializeMentions(get(), merged);
    }

    namespace
    {
        template <typename Range>
        void storeStrings(gui_coll_helper& helper, std::string_view name, const Range& strings, int count)
        {
            core::ibase_ptr<core::iarray> array(helper->create_array());
            array->reserve(count);
            for (const auto& text : strings)
            {
                auto value = helper.create_string_value(text);
                array->push_back(value.get());
            }
            helper.set_value_as_array(name, array.get());
        }
    }

    void appendCollection(core::icollection* owner, core::iarray* array, const std::function<void(gui_coll_helper&)>& fill)
    {
        gui_coll_helper element(owner->create_collection(), true);
        fill(element);
        core::ibase_ptr<core::ivalue> value(owner->create_value());
        value->set_as_collection(element.get());
        array->push_back(value.get());
    }

    QStringList stringList(core::iarray* array)
    {
        QStringList list;
        if (!array)
            return list;
        list.reserve(array->size());
        for (int32_t i = 0; i < array->size(); ++i)
            if (auto value = array->get_at(i))
                list << value->get_as_qstring();
        return list;
    }

    QList<int64_t> int64List(core::iarray* array)
    {
        QList<int64_t> list;
        if (!array)
            return list;
        list.reserve(array->size());
        for (int32_t i = 0; i < array->size(); ++i)
            if (auto value = array->get_at(i))
                list << value->get_as_int64();
        return list;
    }

    void makeStringArray(gui_coll_helper& helper, std::string_view name, const QStringList& list)
    {
        storeStrings(helper, name, list, int(list.size()));
    }

    void makeStringSetArray(gui_coll_helper& helper, std::string_view name, const std::set<QString>& set)
    {
        storeStrings(helper, name, set, int(set.size()));
    }

    QByteArray streamBytes(core::istream* stream)
    {
        if (!stream || stream->size() <= 0)
            return {};
        const auto size = stream->size();
        QByteArray bytes(reinterpret_cast<const char*>(stream->read(size)), static_cast<qsizetype>(size));
        stream->reset();
        return bytes;
    }
}
