#include "gui/cache/last_seen/last_seen_container.h"

#include "common/utils/chat_id.h"
#include "gui/cache/federation_info.h"
#include "gui/cache/last_seen/user_last_seen_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "gui/search/info_storage.h"
#include "gui/utils/features.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

namespace Logic
{
    namespace
    {
        QPointer<LastSeenContainer> switcher;
        QPointer<AbstractLastSeenContainer> polling;

        // Installs a new object in a global pointer; an object installed meanwhile goes later.
        template <typename T, typename Make>
        T* getOrMake(QPointer<T>& slot, Make make)
        {
            if (!slot)
            {
                T* made = make();
                if (slot)
                    slot->deleteLater();
                slot = made;
            }
            return slot.data();
        }

        template <typename T>
        void reset(QPointer<T>& slot)
        {
            if (T* old = slot.data())
            {
                slot = nullptr;
                old->deleteLater();
            }
        }
    }

    bool isLastSeenSupported(const QString& aimId)
    {
        if (aimId.isEmpty() || Utils::isChat(aimId))
            return false;
        if (aimId.startsWith(QLatin1Char('~')) && aimId.endsWith(QLatin1Char('~')))
            return false;
        if (aimId.startsWith(QLatin1Char('+')))
        {
            const auto rest = QStringView(aimId).mid(1);
            return !rest.isEmpty() && !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); });
        }
        return true;
    }

    const Data::LastSeen AbstractLastSeenContainer::defaultValue_{};

    AbstractLastSeenContainer::AbstractLastSeenContainer()
    {
        connect(this, &AbstractLastSeenContainer::lastSeenChanged, getContactListModel(), &ContactListModel::contactChanged);
        if (auto* dispatcher = Ui::GetDispatcher())
        {
            connect(dispatcher->getInfoStorage(), &InfoStorage::newBotKnown, this, [this](const QString& aimId) {
                if (!aimId.isEmpty())
                    lastSeens_[aimId] = Data::LastSeen::bot();
            });
            connect(dispatcher->getFederationInfo(), &FederationInfoContainer::federationChanged, this,
                    [this](const QString& aimId, bool federation) {
                        if (federation && isLastSeenSupported(aimId))
                            lastSeens_[aimId] = Data::LastSeen::unavailable();
                    });
        }
    }

    const Data::LastSeen* AbstractLastSeenContainer::find(const QString& aimId) const
    {
        const auto it = lastSeens_.find(aimId);
        return it == lastSeens_.end() ? nullptr : &it->second;
    }

    Data::LastSeen AbstractLastSeenContainer::cachedLastSeen(const QString& aimId) const
    {
        if (!isLastSeenSupported(aimId))
            return defaultValue_;
        const auto* stored = find(aimId);
        return stored ? *stored : defaultValue_;
    }

    bool AbstractLastSeenContainer::isOnline(const QString& aimId) const
    {
        const auto* stored = find(aimId);
        return stored && stored->time && *stored->time == 0 && stored->state == Data::LastSeen::State::normal;
    }

    bool AbstractLastSeenContainer::storeServerValue(const QString& aimId, const Data::LastSeen& lastSeen)
    {
        auto& entry = lastSeens_[aimId];
        // Bots and contacts whose presence cannot be known keep their mark.
        if (entry.state == Data::LastSeen::State::bot || entry.state == Data::LastSeen::State::unavailable)
            return false;
        entry = lastSeen;
        if (auto* dispatcher = Ui::GetDispatcher())
            dispatcher->getInfoStorage()->setContactDeleted(aimId, lastSeen.state == Data::LastSeen::State::blocked);
        return true;
    }

    void AbstractLastSeenContainer::setContactLastSeen(const QString& aimId, const Data::LastSeen& lastSeen)
    {
        if (!isLastSeenSupported(aimId))
            return;
        if (storeServerValue(aimId, lastSeen))
            onSetContactLastSeen(aimId);
    }

    LastSeenContainer::LastSeenContainer()
        : userStateMode_(Features::isUserStateSubscribeEnabled())
    {
        if (auto* dispatcher = Ui::GetDispatcher())
        {
            connect(dispatcher, &Ui::core_dispatcher::sessionStarted, this, [this]() { sessionActive_ = true; });
            connect(dispatcher, &Ui::core_dispatcher::sessionFinished, this, [this]() { sessionActive_ = false; });
            connect(dispatcher, &Ui::core_dispatcher::externalUrlConfigUpdated, this, &LastSeenContainer::configUpdated);
        }
        connect(&Utils::InterConnector::instance(), &Utils::InterConnector::kappelUpdated, this, &LastSeenContainer::configUpdated);
    }

    LastSeenContainer::~LastSeenContainer()
    {
        resetUserStateContainer();
        resetUserLastSeenContainer();
    }

    void LastSeenContainer::configUpdated()
    {
        const bool mode = Features::isUserStateSubscribeEnabled();
        if (mode == userStateMode_ || !sessionActive_)
            return;
        if (userStateMode_)
            resetUserStateContainer();
        else
            resetUserLastSeenContainer();
        userStateMode_ = mode;
        // The server side follows once the session starts again.
        if (auto* dispatcher = Ui::GetDispatcher())
        {
            Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
            collection.set_value_as_qstring("trigger", QStringLiteral("lastSeenConfigUpdated"));
            dispatcher->postMessageToCore("restart_session", collection.get());
        }
    }

    AbstractLastSeenContainer* getLastSeenContainer()
    {
        auto* current = getOrMake(switcher, [] { return new LastSeenContainer(); });
        return current->isUserStateMode() ? getUserStateContainer() : getUserLastSeenContainer();
    }

    void resetLastSeenContainer() { reset(switcher); }

    AbstractLastSeenContainer* getUserLastSeenContainer()
    {
        return getOrMake(polling, []() -> AbstractLastSeenContainer* { return new UserLastSeenContainer(); });
    }

    void resetUserLastSeenContainer() { reset(polling); }

    AbstractLastSeenContainer* getUserStateContainer()
    {
        static const bool logged = [] {
            qWarning("UserStateContainer: not available in this build");
            return true;
        }();
        Q_UNUSED(logged);
        return getUserLastSeenContainer();
    }

    // The polling container stands in for the user-state one in this build, and goes with it.
    void resetUserStateContainer() { reset(polling); }
}
