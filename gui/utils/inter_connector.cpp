#include "gui/utils/inter_connector.h"

#include "gui/core_dispatcher.h"
#include "gui/styles/themes_container.h"

namespace Utils
{
    InterConnector::InterConnector()
    {
        connect(this, &InterConnector::kappelUpdated, this, &InterConnector::onStartupThemeTrigger);
        connect(this, &InterConnector::loginCompleted, this, &InterConnector::onStartupThemeTrigger, Qt::QueuedConnection);
        connect(this, &InterConnector::logout, this, [this]() { loginComplete_ = false; });
    }

    void InterConnector::onStartupThemeTrigger()
    {
        if (loginComplete_ && Styling::isThemesMetaLoaded())
            Styling::getThemesContainer().applyStartupAdditionalTheme();
    }

    InterConnector& InterConnector::instance()
    {
        static InterConnector* hub = new InterConnector();
        return *hub;
    }

    void InterConnector::connectToDispatcher(Ui::core_dispatcher* dispatcher)
    {
        connect(dispatcher, &Ui::core_dispatcher::authParamsChanged, this, &InterConnector::onAuthParamsChanged, Qt::UniqueConnection);
        connect(dispatcher, &Ui::core_dispatcher::externalUrlConfigUpdated, this, &InterConnector::onStartupThemeTrigger, Qt::UniqueConnection);
    }
}
