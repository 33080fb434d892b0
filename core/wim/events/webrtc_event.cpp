#include "core/wim/events/webrtc_event.h"

#include "core/wim/im.h"

namespace core::wim
{
    webrtc_event::webrtc_event(QByteArray reply_body)
        : data_(std::move(reply_body))
    {
    }

    void webrtc_event::on_im(std::shared_ptr<im> engine, std::shared_ptr<auto_callback> on_complete)
    {
        if (!engine)
            return;
        engine->on_server_signalling(engine->get_login().toStdString(), false, data_.constData(), static_cast<size_t>(data_.size()),
                                     std::move(on_complete));
    }
}
