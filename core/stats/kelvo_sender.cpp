#include "core/stats/kelvo_sender.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "common/files/file_utils.h"
#include "common/version/system_info.h"
#include "common/version/version_info.h"
#include "libkappel/src/kappel.h"

namespace
{
    constexpr int timerIntervalMs = 10000;
    constexpr int transferTimeoutMs = 5000;

    QJsonObject eventToJson(const KelvoSender::Event& event)
    {
        QJsonObject object{
            { QStringLiteral("customEventName"), event.name },
            { QStringLiteral("customEventParams"), QJsonObject::fromVariantMap(event.params) },
            { QStringLiteral("eventTimestamp"), event.time },
        };
        if (!event.user.isEmpty())
            object.insert(QStringLiteral("customUserId"), event.user);
        return object;
    }

    KelvoSender::Event eventFromJson(const QJsonObject& object)
    {
        KelvoSender::Event event;
        event.name = object.value(QStringLiteral("customEventName")).toString();
        event.params = object.value(QStringLiteral("customEventParams")).toObject().toVariantMap();
        event.time = object.value(QStringLiteral("eventTimestamp")).toInteger();
        event.user = object.value(QStringLiteral("customUserId")).toString();
        return event;
    }

    QList<KelvoSender::Pack> readPacks(const QString& path)
    {
        QList<KelvoSender::Pack> packs;
        if (!QFileInfo::exists(path))
            return packs;
        const QJsonDocument document = QJsonDocument::fromJson(Utils::readFile(path));
        for (const auto& item : document.array())
        {
            const QJsonObject object = item.toObject();
            KelvoSender::Pack pack;
            pack.created = QDateTime::fromString(object.value(QStringLiteral("created")).toString(), Qt::ISODateWithMs);
            for (const auto& event : object.value(QStringLiteral("events")).toArray())
                pack.events.push_back(eventFromJson(event.toObject()));
            packs.push_back(std::move(pack));
        }
        return packs;
    }

    KelvoSender::Pack newPack() { return { QDateTime::currentDateTimeUtc(), {} }; }
}

KelvoSender::Service KelvoSender::Service::fromDeployment()
{
    return { Utils::getAnalyticsTrackerHost(), qgetenv("TESSARY_KELVO_API_TOKEN") };
}

KelvoSender::KelvoSender(QNetworkAccessManager* manager, const QString& dataFolder, const QString& lvid, Service service, QObject* parent)
    : QObject(parent)
    , manager_(manager)
    , timer_(new QTimer(this))
    , packFile_(dataFolder + QStringLiteral("/stats/kelvo"))
    , lvid_(lvid)
    , service_(std::move(service))
    , lastSend_(QDateTime::currentDateTimeUtc())
{
    packs_ = readPacks(packFile_);
    qInfo("start");
    packs_.push_back(newPack());
    connect(timer_, &QTimer::timeout, this, &KelvoSender::onTimer);
    timer_->start(timerIntervalMs);
}

KelvoSender::~KelvoSender()
{
    storeEvents();
    save();
    qInfo("stopped");
}

void KelvoSender::addEvent(const QString& name, const QVariantMap& params)
{
    QMutexLocker locker(&mutex_);
    Event event;
    event.name = name;
    event.user = user_;
    event.params = params;
    event.params.insert(QStringLiteral("Platform"), QStringLiteral("windows"));
    event.params.insert(QStringLiteral("Sys_OS_Version"), Utils::getOsName());
    event.params.insert(QStringLiteral("Version_Info"), common::version_info().to_string());
    event.params.insert(QStringLiteral("Distribution"), QStringLiteral("release"));
    event.params.insert(QStringLiteral("Package_Install"), QStringLiteral("0"));
    event.params.insert(QStringLiteral("Gost_Dogfooding"), QStringLiteral("0"));
    if (const int at = user_.indexOf(QLatin1Char('@')); at >= 0 && at + 1 < user_.size())
        event.params.insert(QStringLiteral("Domain"), user_.mid(at + 1));
    const QVariantMap segments = kappellib::get_segments();
    for (auto it = segments.begin(); it != segments.end(); ++it)
        event.params.insert(it.key(), it.value());
    event.time = QDateTime::currentSecsSinceEpoch();
    pending_.push_back(std::move(event));
}

void KelvoSender::setUser(const QString& user)
{
    QMutexLocker locker(&mutex_);
    user_ = user;
}

void KelvoSender::storeEvents()
{
    if (packs_.isEmpty())
    {
        qWarning("packs is empty");
        return;
    }
    QList<Event> taken;
    {
        QMutexLocker locker(&mutex_);
        taken.swap(pending_);
    }
    for (auto& event : taken)
    {
        if (packs_.last().events.size() >= maxPackSize)
            packs_.push_back(newPack());
        packs_.last().events.push_back(std::move(event));
    }
}

void KelvoSender::onTimer()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (packs_.isEmpty())
    {
        qWarning("packs is empty");
        packs_.push_back(newPack());
    }
    storeEvents();

    const int sendInterval = kappellib::get_int("kelvo_send_interval_secs", 10);
    if (lastSend_.secsTo(now) >= sendInterval)
    {
        sendPack();
        packs_.push_back(newPack());
        lastSend_ = QDateTime::currentDateTimeUtc();
    }

    const int storeInterval = kappellib::get_int("kelvo_store_interval_secs", 86400);
    const QDateTime oldest = now.addSecs(-storeInterval);
    while (!packs_.isEmpty() && packs_.first().created < oldest)
        packs_.removeFirst();

    save();
}

void KelvoSender::sendPack()
{
    if (!manager_)
        return;
    while (!packs_.isEmpty() && packs_.first().events.isEmpty())
        packs_.removeFirst();
    if (packs_.isEmpty())
        return;

    QJsonArray events;
    for (const auto& event : packs_.first().events)
    {
        QJsonObject object = eventToJson(event);
        if (!object.contains(QStringLiteral("lvid")))
            object.insert(QStringLiteral("lvid"), lvid_);
        events.push_back(object);
    }
    const QByteArray body = QJsonDocument(events).toJson(QJsonDocument::Compact);

    const QString appId = config::get().string(config::values::kelvo_app_id);
    QNetworkRequest request(QUrl(QStringLiteral("https://%1/v1/customEventBatch/?idApp=%2").arg(service_.host, appId)));
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Authorization", service_.token);

    QNetworkReply* reply = manager_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body]() { onReply(reply, body); });
}

void KelvoSender::onReply(QNetworkReply* reply, const QByteArray& body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll().simplified();
    qInfo("kelvo: url=%s body=%s httpCode=%d reply=%s", qPrintable(reply->url().toString()), body.constData(), status, answer.constData());

    if (reply->error() != QNetworkReply::NoError || status != 200)
    {
        qWarning("kelvo: failed to send pack, error=%s", qPrintable(reply->errorString()));
    }
    else
    {
        if (!packs_.isEmpty())
            packs_.removeFirst();
        sendPack();
    }
    reply->deleteLater();
}

void KelvoSender::save() const
{
    QDir().mkpath(QFileInfo(packFile_).absolutePath());
    QJsonArray packs;
    for (const auto& pack : packs_)
    {
        QJsonArray events;
        for (const auto& event : pack.events)
            events.push_back(eventToJson(event));
        packs.push_back(QJsonObject{
            { QStringLiteral("created"), pack.created.toString(Qt::ISODateWithMs) },
            { QStringLiteral("events"), events },
        });
    }
    Utils::saveDataToFile(packFile_, QJsonDocument(packs).toJson(QJsonDocument::Compact));
}
