#include "gui/cache/federation_info.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>

FederationInfoContainer::FederationInfoContainer(QObject* parent)
    : QObject(parent)
{
}

void FederationInfoContainer::load(const QString& path)
{
    QFile file(path);
    if (!file.exists())
    {
        qInfo("file '%s' does not exist", qUtf8Printable(path));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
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
    const auto ids = document.object().value(QStringLiteral("federated")).toArray();
    for (const auto& id : ids)
        if (const QString text = id.toString(); !text.isEmpty())
            federated_.insert(text);
    changed_ = false;
}

void FederationInfoContainer::store(const QString& path)
{
    if (!changed_)
        return;
    QJsonArray ids;
    for (const auto& id : std::as_const(federated_))
        ids.append(id);
    QJsonObject root;
    root.insert(QStringLiteral("federated"), ids);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
    {
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
        if (file.commit())
            changed_ = false;
    }
}

void FederationInfoContainer::setFederation(const QString& aimId, bool federated)
{
    if (federated_.contains(aimId) == federated)
        return;
    if (federated)
        federated_.insert(aimId);
    else
        federated_.remove(aimId);
    changed_ = true;
    Q_EMIT federationChanged(aimId, federated);
}

void FederationInfoContainer::clear()
{
    const auto ids = std::exchange(federated_, {});
    changed_ = true;
    for (const auto& id : ids)
        Q_EMIT federationChanged(id, false);
}
