#pragma once

#include <QByteArray>

#include "core/wim/events/fetch_event.h"

namespace core::wim
{
    // Call signalling of a long-poll reply: the whole reply body, handed once to the voice/video
    // bridge, which reads the "webrtcMsg" entries itself. It is not parsed.
    class webrtc_event : public fetch_event
    {
    public:
        explicit webrtc_event(QByteArray reply_body);

        void on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete) override;

        const QByteArray& get_data() const { return data_; }

    private:
        QByteArray data_;
    };
}
