#include "core/core_settings.h"
#include "core/proxy/proxy_settings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocale>

#include "common/version/system_info.h"
#include "core/archive/storage.h"
#include "core/tools/storage_key.h"

namespace core
{
    namespace
    {
        std::string make_device_id()
        {
            const QByteArray machine = QByteArray::fromStdString(tools::get_machine_id());
            const QByteArray hex = QCryptographicHash::hash(machine, QCryptographicHash::Sha256).toHex();
            return hex.right(32).toStdString();
        }
    }

    core_settings::core_settings(const QFileInfo& file)
        : file_(file)
    {
    }

    bool core_settings::load()
    {
        tools::binary_stream stream;
        const auto path = QDir::toNativeSeparators(file_.absoluteFilePath()).toStdWString();
        if (!archive::storage::read_file(path, stream, archive::encryption::master_key))
            return false;
        if (!unserialize(stream))
        {
            qInfo().noquote() << QStringLiteral("failed to unserialize %1").arg(file_.fileName());
            return false;
        }
        return true;
    }

    bool core_settings::save() const
    {
        tools::binary_stream stream;
        if (tools::get_master_key().empty() && value_exists(id(core_settings_values::proxy)))
        {
            // Without a storage key the file is plain: the proxy password stays in memory for
            // this run only and the user is asked for it again after a restart.
            tools::settings stored(*this);
            proxy_settings proxy = get_user_proxy_settings();
            if (!proxy.password.isEmpty())
            {
                qWarning("no storage key: the proxy password is not stored");
                proxy.password.clear();
                tools::binary_stream bytes;
                proxy.serialize(bytes);
                stored.set_value(id(core_settings_values::proxy), bytes);
            }
            stored.serialize(stream);
        }
        else
        {
            serialize(stream);
        }
        return archive::storage::write_file(file_.absoluteFilePath().toStdWString(), stream, archive::encryption::master_key);
    }

    bool core_settings::init_default()
    {
        bool changed = false;
        if (!value_exists(id(core_settings_values::device_id)) || get_value(id(core_settings_values::device_id), std::string()).size() < 10)
        {
            set_value(id(core_settings_values::device_id), std::string_view(make_device_id()));
            changed = true;
        }
        if (!value_exists(id(core_settings_values::locale)))
        {
            const QString locale = QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
            set_value(id(core_settings_values::locale), std::string_view(locale.toStdString()));
            changed = true;
        }
        return changed;
    }

    QString core_settings::get_locale() const
    {
        return QString::fromStdString(get_value(id(core_settings_values::locale), std::string()));
    }

    void core_settings::set_locale(const QString& locale)
    {
        set_value(id(core_settings_values::locale), std::string_view(locale.toStdString()));
        save();
    }

    bool core_settings::get_locale_was_changed() const { return get_value(id(core_settings_values::locale_was_changed), true); }

    void core_settings::set_locale_was_changed(bool changed)
    {
        set_value(id(core_settings_values::locale_was_changed), changed);
        save();
    }

    proxy_settings core_settings::get_user_proxy_settings() const
    {
        proxy_settings settings;
        if (value_exists(id(core_settings_values::proxy))) {
            auto bytes = get_value(id(core_settings_values::proxy), tools::binary_stream());
            settings.unserialize(bytes);
        }
        return settings;
    }

    void core_settings::set_user_proxy_settings(const proxy_settings& settings)
    {
        tools::binary_stream bytes;
        settings.serialize(bytes);
        set_value(id(core_settings_values::proxy), bytes);
        save();
    }
}
