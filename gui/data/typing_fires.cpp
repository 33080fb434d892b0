#include "gui/data/typing_fires.h"

#include "gui/cache/friendly_container.h"

#include <QtCore/QDateTime>

namespace Logic
{
    void TypingFires::refreshTime()
    {
        time = QDateTime::currentMSecsSinceEpoch();
    }

    QString TypingFires::getChatterName() const
    {
        return getFriendlyContainer()->getFriendly(chatterAimId.isEmpty() ? aimId : chatterAimId);
    }
}
