#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <QString>

#include "core/tools/binary_stream.h"

namespace core
{
    class coll_helper;

    // The GUI's settings mirrored into the core: named values of opaque bytes, loaded from their
    // file at start, handed to the GUI as a collection and written back on the core's
    // asynchronous executer, at the latest one timer period after a change.
    class gui_settings : public std::enable_shared_from_this<gui_settings>
    {
    public:
        explicit gui_settings(QString file_name);
        virtual ~gui_settings();

        gui_settings(const gui_settings&) = delete;
        gui_settings& operator=(const gui_settings&) = delete;

        bool load();
        // Starts the periodic save timer on the core's scheduler.
        void start_save();

        // Takes the stream's unread bytes; a stream without unread bytes removes the value.
        virtual void set_value(const QString& name, tools::binary_stream& data);
        // Copies the value (bytes and positions); false when absent.
        virtual bool get_value(const QString& name, tools::binary_stream& data) const;
        void erase_value(const QString& name);

        void save_if_needed(bool force = false);
        void serialize(tools::binary_stream& stream) const;
        void serialize_to_collection(coll_helper& collection) const;
        // Removes the values that belong to the signed-in user: the fixed personal names,
        // every name ending in "status_duration", and every name beginning with `prefix`.
        void clear_personal_values(const QString& prefix);

        // The first byte of a value as a bool; the default when missing or empty.
        bool get_bool(const QString& name, bool def) const;

        const QString& file_name() const { return file_name_; }

    protected:
        void mark_changed() { changed_ = true; }

    private:
        QString file_name_;
        std::map<QString, tools::binary_stream> values_;
        bool changed_ = false;
        int32_t timer_id_ = 0;
    };

    struct wallpaper_urls
    {
        QString id;
        QString image_url;
        QString preview_url;
    };

    // The theme choices ("theme.stg") in the same format, with the current theme, colour scheme
    // and global wallpaper, and the wallpaper list the GUI hands over, kept in memory only.
    class theme_settings : public gui_settings
    {
    public:
        using gui_settings::gui_settings;

        void set_value(const QString& name, tools::binary_stream& data) override;

        void set_theme(std::string_view id);
        void set_scheme(std::string_view scheme);
        void set_global_wallpaper_id(std::string_view id);
        void reset_global_wallpaper_id();

        void set_wallpaper_urls(std::vector<wallpaper_urls> urls) { wallpaper_urls_ = std::move(urls); }
        const std::vector<wallpaper_urls>& get_wallpaper_urls() const { return wallpaper_urls_; }

    private:
        void set_text(const QString& name, std::string_view text);

        std::vector<wallpaper_urls> wallpaper_urls_;
    };
}
