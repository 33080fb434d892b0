#pragma once

#include "core/collection_helper.h"

#include <QtCore/QObject>

namespace Ui
{
    class core_dispatcher;
}

namespace voip_proxy
{
    // The GUI's proxy of the built-in call engine; here the engine reset that a session end
    // waits for.
    class VoipController : public QObject
    {
        Q_OBJECT

    public:
        explicit VoipController(Ui::core_dispatcher& dispatcher);

        // Posts "voip_call" with type "voip_reset".
        void voipReset();
        bool isResetComplete() const { return resetComplete_; }
        // "voip_signal" from the core.
        void handlePacket(core::coll_helper& helper);

    private:
        Ui::core_dispatcher& dispatcher_;
        bool resetComplete_ = false;
    };
}
