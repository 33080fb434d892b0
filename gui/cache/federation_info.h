#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QTimer;

// The contacts and chats that belong to another organisation reached through federation. The
// set is kept in "federation_info.json" so that the marks are there at once after a restart;
// a burst of changes is written once, a second after the first of them.
class FederationInfoContainer : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void federationChanged(const QString& aimId, bool federation);

public:
    explicit FederationInfoContainer(QObject* parent);

    bool contains(const QString& aimId) const { return federated_.contains(aimId); }
    void setFederation(const QString& aimId, bool federation);
    // Empties the set, announcing every id it held as no longer federated.
    void clear();
    // Reads the file: a missing, unreadable or malformed one leaves the set as it is.
    void load();
    void saveNow();
    void saveIfScheduled();
    // Replaces the set by the "federatedContacts" of the map and announces every id.
    void fromVariantMap(const QVariantMap& map);

private:
    void onFederationChanged();

    QSet<QString> federated_;
    bool saveScheduled_ = false;
    QTimer* saveTimer_;
};
