#pragma once

#include <QFileInfo>
#include <QString>

#include "core/tools/settings.h"

namespace core
{
    struct proxy_settings;

    // Value numbers of "core.stg".
    enum class core_settings_values : uint32_t
    {
        device_id = 1,
        proxy = 2,
        locale = 3,
        themes_meta_version = 10,
        locale_was_changed = 20,
        local_pin_enabled = 23,
        local_pin_salt = 24,
        local_pin_hash = 25,
        external_config_url = 27,
        encryption_enabled = 28,
        user_agreement_state = 29,
        user_has_agreed = 30,
        reactions_enabled = 31,
    };

    // The core's own settings file "core.stg", encrypted with the storage master key; without
    // that key it is written plain and without the proxy password.
    class core_settings : public tools::settings
    {
    public:
        explicit core_settings(const QFileInfo& file);

        bool load();
        bool save() const;
        bool init_default();

        QString get_locale() const;
        void set_locale(const QString& locale);
        bool get_locale_was_changed() const;
        void set_locale_was_changed(bool changed);

        // The user's proxy settings (value 2); the setter saves.
        proxy_settings get_user_proxy_settings() const;
        void set_user_proxy_settings(const proxy_settings& settings);

        static uint32_t id(core_settings_values value) { return static_cast<uint32_t>(value); }

    private:
        QFileInfo file_;
    };
}
