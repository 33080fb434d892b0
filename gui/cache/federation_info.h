#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

// The set of federated contacts, cached as JSON between runs.
class FederationInfoContainer : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void federationChanged(const QString& aimId, bool federation);

public:
    explicit FederationInfoContainer(QObject* parent);

    void load(const QString& path);
    // Writes the set when it changed since the last load or store.
    void store(const QString& path);
    void setFederation(const QString& aimId, bool federated);
    bool isFederated(const QString& aimId) const { return federated_.contains(aimId); }
    // Empties the set, telling every id that it is no longer federated.
    void clear();

private:
    QSet<QString> federated_;
    bool changed_ = false;
};
