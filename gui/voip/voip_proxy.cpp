#include "gui/voip/voip_proxy.h"

#include "gui/core_dispatcher.h"

namespace voip_proxy
{
    VoipController::VoipController(Ui::core_dispatcher& dispatcher)
        : dispatcher_(dispatcher)
    {
    }

    void VoipController::voipReset()
    {
        Ui::gui_coll_helper collection(dispatcher_.createCollection(), true);
        collection.set_value_as_qstring("type", QStringLiteral("voip_reset"));
        dispatcher_.postMessageToCore("voip_call", collection.get());
    }

    void VoipController::handlePacket(core::coll_helper& helper)
    {
        if (helper.get_value_as_string("sig_type") == "voip_reset_complete")
            resetComplete_ = true;
    }
}
