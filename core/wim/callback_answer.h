#pragma once

#include <QString>

#include <rapidjson/document.h>

namespace core
{
    class coll_helper;
}

namespace core::wim
{
    // A bot's answer to a button press: a text, a link and whether to show it as an alert.
    class callback_answer
    {
    public:
        // Reads {"payload": {"text", "url", "showAlert"}} when "payload" is an object.
        void unserialize(const rapidjson::Value& node);
        // Adds "payload" = {"text", "url", "show_alert"} unless no payload was read.
        void serialize(coll_helper& coll) const;

        bool is_empty() const { return empty_; }
        const QString& get_text() const { return text_; }
        const QString& get_url() const { return url_; }
        bool get_show_alert() const { return show_alert_; }

    private:
        QString text_;
        QString url_;
        bool show_alert_ = false;
        bool empty_ = true;
    };
}
