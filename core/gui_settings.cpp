#include "core/gui_settings.h"

#include <QDebug>

#include "core/archive/storage.h"
#include "core/async_task.h"
#include "core/collection_helper.h"
#include "core/core_dispatcher.h"
#include "core/tools/tlv.h"
#include "core/utils.h"

namespace core
{
    namespace
    {
        constexpr uint32_t record_name = 0;
        constexpr uint32_t record_value = 1;
        constexpr std::chrono::milliseconds save_period(10000);

        const QString personal_names[] = {
            QStringLiteral("login_page_last_entered_uin"), QStringLiteral("recents_fs_stickers"), QStringLiteral("recents_stickers"),
            QStringLiteral("statuses_user_statuses"), QStringLiteral("show_microphone_request"),
        };
    }

    gui_settings::gui_settings(QString file_name)
        : file_name_(std::move(file_name))
    {
    }

    gui_settings::~gui_settings()
    {
        if (timer_id_ != 0 && g_core)
            g_core->stop_timer(timer_id_);
        save_if_needed(false);
    }

    bool gui_settings::load()
    {
        qInfo().noquote() << QStringLiteral("[gui_settings::load] %1").arg(describe_file(file_name_));

        tools::binary_stream stream;
        if (!archive::storage::read_file(file_name_.toStdWString(), stream, archive::encryption::master_key_when_enabled))
            return false;
        if (stream.available() == 0)
            return false;

        const auto failed = [] {
            qWarning("[gui_settings::load] failed to unserialize");
            return false;
        };

        tools::tlvpack pack;
        if (!pack.unserialize(stream))
            return failed();
        for (auto record = pack.get_first(); record; record = pack.get_next())
        {
            tools::tlvpack entry;
            if (!entry.unserialize(record->value_stream()))
                return failed();
            const auto name = entry.get_item(record_name);
            const auto value = entry.get_item(record_value);
            if (!name || !value)
                return failed();
            values_[name->get_value<QString>()] = value->get_value<tools::binary_stream>();
        }
        return true;
    }

    void gui_settings::start_save()
    {
        if (!g_core || timer_id_ != 0)
            return;
        std::weak_ptr<gui_settings> weak_this = weak_from_this();
        timer_id_ = g_core->add_timer(
            [weak_this]() {
                if (const auto self = weak_this.lock())
                    self->save_if_needed(false);
            },
            save_period);
    }

    void gui_settings::set_value(const QString& name, tools::binary_stream& data)
    {
        changed_ = true;
        if (data.available() == 0)
        {
            values_.erase(name);
            return;
        }
        tools::binary_stream taken;
        taken.swap(data);
        values_[name] = std::move(taken);
    }

    bool gui_settings::get_value(const QString& name, tools::binary_stream& data) const
    {
        const auto it = values_.find(name);
        if (it == values_.end())
            return false;
        data = it->second;
        return true;
    }

    void gui_settings::erase_value(const QString& name)
    {
        if (values_.erase(name) > 0)
            changed_ = true;
    }

    bool gui_settings::get_bool(const QString& name, bool def) const
    {
        const auto it = values_.find(name);
        if (it == values_.end() || it->second.available() == 0)
            return def;
        return *it->second.read_available() != 0;
    }

    void gui_settings::save_if_needed(bool force)
    {
        if (!changed_ && !force)
            return;
        changed_ = false;

        auto stream = std::make_shared<tools::binary_stream>();
        serialize(*stream);
        auto write = [stream, path = file_name_]() -> int32_t {
            qInfo("[gui_settings::save_if_needed] begin");
            archive::storage::write_file(path.toStdWString(), *stream, archive::encryption::master_key_when_enabled);
            qInfo("[gui_settings::save_if_needed] end, %s", qPrintable(describe_file(path)));
            return 0;
        };
        if (g_core)
            g_core->run_async(std::move(write));
    }

    void gui_settings::serialize(tools::binary_stream& stream) const
    {
        tools::tlvpack pack;
        pack.reserve(values_.size());
        uint32_t index = 0;
        for (const auto& [name, value] : values_)
        {
            tools::tlvpack entry;
            entry.push_child(tools::tlv(record_name, name));
            entry.push_child(tools::tlv(record_value, value));
            tools::binary_stream entry_stream;
            entry.serialize(entry_stream);
            pack.push_child(tools::tlv(++index, entry_stream));
        }
        pack.serialize(stream);
    }

    void gui_settings::serialize_to_collection(coll_helper& collection) const
    {
        ibase_ptr<iarray> array(collection->create_array());
        array->reserve(static_cast<int32_t>(values_.size()));
        for (const auto& [name, value] : values_)
        {
            if (value.available() == 0)
                continue;
            coll_helper item(collection->create_collection(), true);
            item.set_value_as_qstring("name", name);
            ibase_ptr<istream> bytes(collection->create_stream());
            bytes->write(reinterpret_cast<const uint8_t*>(value.read_available()), value.available());
            item.set_value_as_stream("value", bytes.get());
            ibase_ptr<ivalue> element(collection->create_value());
            element->set_as_collection(item.get());
            array->push_back(element.get());
        }
        collection.set_value_as_array("values", array.get());
    }

    void gui_settings::clear_personal_values(const QString& prefix)
    {
        for (const auto& name : personal_names)
            erase_value(name);
        for (auto it = values_.begin(); it != values_.end();)
        {
            const bool personal = it->first.endsWith(QLatin1String("status_duration")) || (!prefix.isEmpty() && it->first.startsWith(prefix));
            if (personal)
            {
                it = values_.erase(it);
                changed_ = true;
            }
            else
            {
                ++it;
            }
        }
        save_if_needed(false);
    }

    void theme_settings::set_value(const QString& name, tools::binary_stream& data) { gui_settings::set_value(name, data); }

    void theme_settings::set_text(const QString& name, std::string_view text)
    {
        if (!text.empty())
        {
            tools::binary_stream bytes;
            bytes.write(text);
            gui_settings::set_value(name, bytes);
        }
        mark_changed();
    }

    void theme_settings::set_theme(std::string_view id) { set_text(QStringLiteral("theme"), id); }

    void theme_settings::set_scheme(std::string_view scheme) { set_text(QStringLiteral("scheme"), scheme); }

    void theme_settings::set_global_wallpaper_id(std::string_view id) { set_text(QStringLiteral("global_wp_id"), id); }

    void theme_settings::reset_global_wallpaper_id() { erase_value(QStringLiteral("global_wp_id")); }
}
