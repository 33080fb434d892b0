#pragma once

// The process-wide presence of users as widgets show it. Two implementations share one face:
// the polling container asks the core for the contacts in view, in batches, and refreshes them
// every minute; the other follows user-state subscriptions. A small switcher picks one by the
// remote switch and follows it when the configuration changes during a session.

#include "gui/data/last_seen.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <vector>

namespace Logic
{
    // Whether an id has a last-seen value: not empty, not a chat, not a service entry of the chat
    // list ("~...~") and not a phone number ("+" and digits only).
    bool isLastSeenSupported(const QString& aimId);

    class AbstractLastSeenContainer : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void lastSeenChanged(const QString& _aimid);

    public Q_SLOTS:
        virtual Data::LastSeen getLastSeen(const QString& aimId) = 0;
        virtual void unsubscribe(const std::vector<QString>& aimIds) = 0;
        virtual void onSetContactLastSeen(const QString& aimId) = 0;

    public:
        AbstractLastSeenContainer();

        // The stored value of a supported id, else the default one; asks nothing.
        Data::LastSeen cachedLastSeen(const QString& aimId) const;
        bool isOnline(const QString& aimId) const;
        // A value that came with contact-list data. Bots and contacts whose presence cannot be
        // known keep their mark.
        void setContactLastSeen(const QString& aimId, const Data::LastSeen& lastSeen);

    protected:
        // Stores a server value unless the entry is marked as a bot or unavailable; false then.
        bool storeServerValue(const QString& aimId, const Data::LastSeen& lastSeen);
        const Data::LastSeen* find(const QString& aimId) const;

        std::map<QString, Data::LastSeen> lastSeens_;
        static const Data::LastSeen defaultValue_;
    };

    // Picks the implementation from the remote switch and follows the switch during a session.
    class LastSeenContainer : public QObject
    {
        Q_OBJECT

    public:
        LastSeenContainer();
        ~LastSeenContainer() override;

        bool isUserStateMode() const { return userStateMode_; }

    private Q_SLOTS:
        void configUpdated();

    private:
        bool userStateMode_;
        bool sessionActive_ = false;
    };

    // The implementation of the current mode; makes the switcher on first use.
    AbstractLastSeenContainer* getLastSeenContainer();
    void resetLastSeenContainer();
    AbstractLastSeenContainer* getUserLastSeenContainer();
    void resetUserLastSeenContainer();
    // User-state subscriptions are not part of this build: the call says so in the log and
    // gives the polling container, so widgets still show presence.
    AbstractLastSeenContainer* getUserStateContainer();
    void resetUserStateContainer();
}
