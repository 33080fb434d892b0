#pragma once

#include <QString>

#include "core/archive/gallery_storage.h"
#include "core/wim/events/fetch_event.h"

namespace core::wim
{
    // "galleryNotify": a chat's media gallery changed; the data is a gallery reply.
    class fetch_event_gallery_notify : public fetch_event
    {
    public:
        explicit fetch_event_gallery_notify(const QString& own_aimid);

        // 1 without "sn" or without "galleryState"; 0 otherwise.
        int32_t parse(const rapidjson::Value& node_event_data) override;
        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const archive::gallery_storage& get_gallery() const { return gallery_; }

    private:
        archive::gallery_storage gallery_;
        QString own_aimid_;
    };
}
