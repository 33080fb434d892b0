#include "gui/cache/friendly_container.h"

#include "common/utils/chat_id.h"
#include "gui/core_dispatcher.h"
#include "gui/utils/utils.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

Q_LOGGING_CATEGORY(lcFriendlyContainer, "friendlyContainer")

namespace
{
    // A small batch waits for a second of quiet; this many pending ids go out at once.
    constexpr int batchDelayMs = 1000;
    constexpr qsizetype batchSendAtOnce = 30;
    constexpr qsizetype batchMaxIds = 100;

    Logic::FriendlyContainer*& holder()
    {
        static Logic::FriendlyContainer* container = nullptr;
        return container;
    }
}

namespace Logic
{
    FriendlyContainer::FriendlyContainer()
        : batchTimer_(new QTimer(this))
    {
        setObjectName(QStringLiteral("FriendlyContainer"));
        batchTimer_->setSingleShot(true);
        connect(batchTimer_, &QTimer::timeout, this, &FriendlyContainer::processIdInfoBatch);
        if (auto dispatcher = Ui::GetDispatcher())
            connect(dispatcher, &Ui::core_dispatcher::friendlyUpdate, this, &FriendlyContainer::onFriendlyChangedFromCore);
        qCDebug(lcFriendlyContainer) << "friendlyContainer ctor";
    }

    FriendlyContainer::~FriendlyContainer()
    {
        qCDebug(lcFriendlyContainer) << "friendlyContainer dtor";
    }

    Data::Friendly FriendlyContainer::getFriendly2(const QString& aimId) const
    {
        if (aimId.isEmpty())
            return {};
        const auto it = names_.constFind(aimId);
        if (it != names_.cend() && !it->name.isEmpty())
            return *it;
        Data::Friendly fallback;
        fallback.name = aimId;
        fallback.nick = aimId;
        return fallback;
    }

    QString FriendlyContainer::getFriendly(const QString& aimId) const
    {
        return getFriendly2(aimId).name;
    }

    QString FriendlyContainer::getNick(const QString& aimId) const
    {
        // Ids like mail addresses are their own nicks.
        if (aimId.contains(QLatin1Char('@')) && !Utils::isChat(aimId))
            return aimId;
        return getFriendly2(aimId).nick;
    }

    bool FriendlyContainer::getOfficial(const QString& aimId) const
    {
        return getFriendly2(aimId).official;
    }

    bool FriendlyContainer::isUnknown(const QString& aimId) const
    {
        return getFriendly(aimId) == aimId;
    }

    void FriendlyContainer::updateFriendly(const QString& aimId, const QString& name, const QString& nick)
    {
        const auto it = names_.find(aimId);
        if (it != names_.end())
        {
            it->name = name;
            it->nick = nick;
        }
        else
        {
            Data::Friendly friendly;
            friendly.name = name;
            friendly.nick = nick;
            friendly.isDefault = false;
            names_.insert(aimId, friendly);
        }
        Q_EMIT friendlyChanged(aimId, name);
    }

    void FriendlyContainer::requestIdInfo(const QString& aimId)
    {
        if (!isUnknown(aimId))
            return;
        if (auto dispatcher = Ui::GetDispatcher())
            dispatcher->getIdInfo(aimId);
    }

    void FriendlyContainer::requestUserInfo(const QString& aimId)
    {
        if (!isUnknown(aimId))
        {
            Q_EMIT friendlyChanged(aimId, getFriendly(aimId));
            return;
        }
        if (auto dispatcher = Ui::GetDispatcher())
            dispatcher->getUserInfo(aimId);
    }

    void FriendlyContainer::requestIdInfoBatched(const QString& aimId)
    {
        if (aimId.isEmpty() || !isUnknown(aimId) || pending_.contains(aimId))
            return;
        pending_.insert(aimId);
        batchTimer_->start(pending_.size() < batchSendAtOnce ? batchDelayMs : 0);
    }

    void FriendlyContainer::onFriendlyChangedFromCore(const QString& aimId, const Data::Friendly& friendly)
    {
        auto it = names_.find(aimId);
        if (it == names_.end())
            it = names_.insert(aimId, Data::Friendly{});
        if (lcFriendlyContainer().isDebugEnabled())
        {
            qCDebug(lcFriendlyContainer) << "onFriendlyChangedFromCore update friendly: aimid" << aimId
                                         << "old friendly" << it->name << Utils::makeNick(it->nick) << int(it->official)
                                         << "new friendly" << friendly.name << Utils::makeNick(friendly.nick) << int(friendly.official);
        }
        *it = friendly;
        Q_EMIT friendlyChanged(aimId, friendly.name);
        Q_EMIT friendlyChanged2(aimId, friendly);
    }

    void FriendlyContainer::processIdInfoBatch()
    {
        // Ids whose names arrived while they waited are dropped here: asking for them again
        // would be wasted.
        QStringList batch;
        for (auto it = pending_.begin(); it != pending_.end() && batch.size() < batchMaxIds;)
        {
            if (isUnknown(*it))
                batch.push_back(*it);
            it = pending_.erase(it);
        }
        if (batch.isEmpty())
            return;
        if (auto dispatcher = Ui::GetDispatcher())
            dispatcher->getIdInfoBatch(batch);
        if (!pending_.isEmpty())
            batchTimer_->start(batchDelayMs);
    }

    FriendlyContainer* getFriendlyContainer()
    {
        if (!holder())
            holder() = new FriendlyContainer();
        return holder();
    }

    void resetFriendlyContainer()
    {
        if (holder())
            holder()->deleteLater();
        holder() = nullptr;
    }
}
