#include "gui/cache/federation_info.h"

#include "gui/core_dispatcher.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>

namespace
{
    constexpr int saveDelayMs = 1000;
    const QString federatedContactsKey = QStringLiteral("federatedContacts");
}

FederationInfoContainer::FederationInfoContainer(QObject* parent)
    : QObject(parent)
    , saveTimer_(new QTimer(this))
{
    saveTimer_->setObjectName(QStringLiteral("federationSaveTimer"));
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(saveDelayMs);
    connect(saveTimer_, &QTimer::timeout, this, &FederationInfoContainer::saveIfScheduled);
    connect(this, &FederationInfoContainer::federationChanged, this, &FederationInfoContainer::onFederationChanged);
}

void FederationInfoContainer::onFederationChanged()
{
    // The first change of a burst arms the save; the others ride along.
    if (saveScheduled_)
        return;
    saveScheduled_ = true;
    saveTimer_->start();
}

void FederationInfoContainer::setFederation(const QString& aimId, bool federation)
{
    if (federated_.contains(aimId) == federation)
        return;
    if (federation)
        federated_.insert(aimId);
    else
        federated_.remove(aimId);
    Q_EMIT federationChanged(aimId, federation);
}

void FederationInfoContainer::clear()
{
    const auto old = std::exchange(federated_, {});
    for (const auto& id : old)
        Q_EMIT federationChanged(id, false);
}

void FederationInfoContainer::load()
{
    const QString path = Ui::core_dispatcher::getFederationInfoPath();
    QFile file(path);
    if (!file.exists())
    {
        qInfo("file '%s' does not exist", qUtf8Printable(path));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
    {
        qWarning("unable to read [%s]", qUtf8Printable(path));
        return;
    }
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
    {
        qWarning("unable to parse [%s] with error %d at %d", qUtf8Printable(path), int(error.error), error.offset);
        return;
    }
    if (!document.isObject())
    {
        qWarning("ignoring invalid root object in [%s]", qUtf8Printable(path));
        return;
    }
    fromVariantMap(document.object().toVariantMap());
}

void FederationInfoContainer::fromVariantMap(const QVariantMap& map)
{
    clear();
    const QStringList ids = map.value(federatedContactsKey).toStringList();
    federated_ = QSet<QString>(ids.cbegin(), ids.cend());
    for (const auto& id : std::as_const(federated_))
        Q_EMIT federationChanged(id, true);
}

void FederationInfoContainer::saveNow()
{
    saveScheduled_ = false;
    QJsonArray ids;
    for (const auto& id : std::as_const(federated_))
        ids.append(id);
    const QByteArray data = QJsonDocument(QJsonObject{ { federatedContactsKey, ids } }).toJson(QJsonDocument::Indented);

    const QString path = Ui::core_dispatcher::getFederationInfoPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        qInfo("saved [%s]", qUtf8Printable(path));
    else
        qWarning("unable to save [%s]: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
}

void FederationInfoContainer::saveIfScheduled()
{
    if (saveScheduled_)
        saveNow();
}
