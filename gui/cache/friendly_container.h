#pragma once

#include "gui/types/contact.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

class QTimer;

namespace Logic
{
    // Display names, nicks and official flags by contact id, filled from the core. Reads never
    // block: an unknown id reads as itself, and callers may ask the core for its names.
    class FriendlyContainer : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void friendlyChanged(const QString& _aimid, const QString& _friendly);
        void friendlyChanged2(const QString& _aimid, const Data::Friendly& _friendly);

    public:
        FriendlyContainer();
        ~FriendlyContainer() override;

        Data::Friendly getFriendly2(const QString& aimId) const;
        QString getFriendly(const QString& aimId) const;
        QString getNick(const QString& aimId) const;
        bool getOfficial(const QString& aimId) const;

        void updateFriendly(const QString& aimId, const QString& name, const QString& nick);

        // Ask the core for an unknown id's names: one id at once, or collected into batches.
        void requestIdInfo(const QString& aimId);
        void requestUserInfo(const QString& aimId);
        void requestIdInfoBatched(const QString& aimId);

        void onFriendlyChangedFromCore(const QString& aimId, const Data::Friendly& friendly);
        void processIdInfoBatch();

    private:
        bool isUnknown(const QString& aimId) const;

        QHash<QString, Data::Friendly> names_;
        QSet<QString> pending_;
        QTimer* batchTimer_ = nullptr;
    };

    FriendlyContainer* getFriendlyContainer();
    void resetFriendlyContainer();
}
