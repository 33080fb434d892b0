#include "gui/cache/last_seen/user_last_seen_container.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/core_dispatcher.h"
#include "gui/types/contact.h"
#include "gui/utils/features.h"

#include <QtCore/QTimer>

namespace
{
    constexpr int updateIntervalMs = 60000;
    constexpr int batchDelayMs = 1000;
    constexpr size_t fullBatch = 30;
}

namespace Logic
{
    UserLastSeenContainer::UserLastSeenContainer()
        : updateTimer_(new QTimer(this))
        , requestTimer_(new QTimer(this))
        , now_([] { return QDateTime::currentDateTimeUtc(); })
    {
        updateTimer_->setObjectName(QStringLiteral("lastSeenUpdateTimer"));
        updateTimer_->setInterval(updateIntervalMs);
        connect(updateTimer_, &QTimer::timeout, this, &UserLastSeenContainer::onUpdateTimer);
        requestTimer_->setObjectName(QStringLiteral("lastSeenRequestTimer"));
        requestTimer_->setSingleShot(true);
        connect(requestTimer_, &QTimer::timeout, this, &UserLastSeenContainer::requestLastSeens);
        if (auto* dispatcher = Ui::GetDispatcher())
        {
            connect(dispatcher, &Ui::core_dispatcher::userLastSeen, this, &UserLastSeenContainer::onUserLastSeen);
            connect(dispatcher, &Ui::core_dispatcher::userInfo, this, &UserLastSeenContainer::onUserInfo);
        }
    }

    Data::LastSeen UserLastSeenContainer::getLastSeen(const QString& aimId)
    {
        if (!isLastSeenSupported(aimId))
            return defaultValue_;
        const auto* stored = find(aimId);
        // Nobody is asked about bots and contacts whose presence cannot be known.
        if (stored && (stored->state == Data::LastSeen::State::bot || stored->state == Data::LastSeen::State::unavailable))
            return *stored;

        if (!updateTimer_->isActive())
            updateTimer_->start();

        if (!pending_.count(aimId))
        {
            const QDateTime now = now_();
            const auto tracked = tracked_.find(aimId);
            const int lifetime = Features::getLastSeenSubscriptionLifetime();
            const bool fresh = tracked != tracked_.end() && tracked->second.isValid() && tracked->second.secsTo(now) < lifetime;
            if (!fresh)
            {
                tracked_[aimId] = now;
                pending_.insert(aimId);
                // A new id pushes a small batch back by a second; a full one goes out at once.
                requestTimer_->start(pending_.size() < fullBatch ? batchDelayMs : 0);
            }
        }
        return stored ? *stored : defaultValue_;
    }

    void UserLastSeenContainer::postPending()
    {
        if (pending_.empty())
            return;
        if (auto* dispatcher = Ui::GetDispatcher())
            dispatcher->getUserLastSeen(pending_);
        pending_.clear();
    }

    void UserLastSeenContainer::requestLastSeens() { postPending(); }

    void UserLastSeenContainer::onUpdateTimer()
    {
        const QDateTime now = now_();
        const int lifetime = Features::getLastSeenSubscriptionLifetime();
        for (auto it = tracked_.begin(); it != tracked_.end();)
        {
            // Nobody asked for this contact for a while: it is no longer followed.
            if (it->second.isValid() && it->second.secsTo(now) > lifetime)
            {
                it = tracked_.erase(it);
                continue;
            }
            // Contacts of the contact list get their presence with its data.
            if (!getContactListModel()->hasContact(it->first))
                pending_.insert(it->first);
            ++it;
        }
        postPending();
    }

    void UserLastSeenContainer::unsubscribe(const std::vector<QString>& aimIds)
    {
        for (const auto& id : aimIds)
        {
            tracked_.erase(id);
            pending_.erase(id);
        }
    }

    void UserLastSeenContainer::onSetContactLastSeen(const QString& aimId)
    {
        if (tracked_.count(aimId))
            Q_EMIT lastSeenChanged(aimId);
    }

    void UserLastSeenContainer::onUserLastSeen(int64_t, const std::map<QString, Data::LastSeen>& lastSeens)
    {
        for (const auto& [id, value] : lastSeens)
        {
            if (id.isEmpty())
                continue;
            if (storeServerValue(id, value))
                Q_EMIT lastSeenChanged(id);
        }
    }

    void UserLastSeenContainer::onUserInfo(int64_t, const QString& aimId, const Data::UserInfo& info)
    {
        setContactLastSeen(aimId, info.lastSeen);
    }
}
