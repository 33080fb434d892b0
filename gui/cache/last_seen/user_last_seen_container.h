#pragma once

#include "gui/cache/last_seen/last_seen_container.h"

#include <QtCore/QDateTime>

#include <functional>
#include <set>

class QTimer;

namespace Data
{
    struct UserInfo;
}

namespace Logic
{
    // Polls the core for the last-seen values of the contacts widgets show: new ids go out in
    // batches (a second after the last new one, or at once from 30 on), and every minute the
    // contacts still followed and not in the contact list are asked for again.
    class UserLastSeenContainer : public AbstractLastSeenContainer
    {
        Q_OBJECT

    public:
        UserLastSeenContainer();

        Data::LastSeen getLastSeen(const QString& aimId) override;
        void unsubscribe(const std::vector<QString>& aimIds) override;
        void onSetContactLastSeen(const QString& aimId) override;

        // The clock that tells when an id is due again (the current time unless replaced).
        void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    private Q_SLOTS:
        void onUserLastSeen(int64_t, const std::map<QString, Data::LastSeen>& _lastseens);
        void onUserInfo(int64_t, const QString& _aimid, const Data::UserInfo& _info);
        void onUpdateTimer();
        void requestLastSeens();

    private:
        void postPending();

        std::map<QString, QDateTime> tracked_;
        std::set<QString> pending_;
        QTimer* updateTimer_;
        QTimer* requestTimer_;
        std::function<QDateTime()> now_;
    };
}
