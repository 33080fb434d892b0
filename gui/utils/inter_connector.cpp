#include "gui/utils/inter_connector.h"

#include "gui/core_dispatcher.h"

namespace Utils
{
    InterConnector& InterConnector::instance()
    {
        static InterConnector* hub = new InterConnector();
        return *hub;
    }

    void InterConnector::connectToDispatcher(Ui::core_dispatcher* dispatcher)
    {
        connect(dispatcher, &Ui::core_dispatcher::authParamsChanged, this, &InterConnector::onAuthParamsChanged, Qt::UniqueConnection);
    }
}
