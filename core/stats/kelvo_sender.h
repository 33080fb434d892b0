#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Collects analytics events and sends them in packs of at most 20 to the analytics service's
// batch endpoint. Packs are kept in a file, so nothing is lost over a restart, and dropped once
// the service accepted them or once they are older than the store interval. Lives on the
// statistics thread; events may be added from any thread.
class KelvoSender : public QObject
{
    Q_OBJECT

public:
    // Where the packs go: the service's host and its API token are settings of the deployment.
    struct Service
    {
        QString host;
        QByteArray token;

        // The analytics host of the product and the token from the environment variable
        // "TESSARY_KELVO_API_TOKEN".
        static Service fromDeployment();
    };

    struct Event
    {
        QString name;
        QString user;
        QVariantMap params;
        qint64 time = 0;
    };

    struct Pack
    {
        QDateTime created;
        QList<Event> events;
    };

    KelvoSender(QNetworkAccessManager* manager, const QString& dataFolder, const QString& lvid, Service service = Service::fromDeployment(),
                QObject* parent = nullptr);
    ~KelvoSender() override;

    void addEvent(const QString& name, const QVariantMap& params);
    void setUser(const QString& user);

    // The steps the timer drives; callable directly on the sender's thread.
    void onTimer();
    void storeEvents();
    void sendPack();
    void save() const;

    const QList<Pack>& packs() const { return packs_; }
    QString packFilePath() const { return packFile_; }

    static constexpr int maxPackSize = 20;

private:
    void onReply(QNetworkReply* reply, const QByteArray& body);

    QPointer<QNetworkAccessManager> manager_;
    QTimer* timer_ = nullptr;
    QString packFile_;
    QString lvid_;
    Service service_;
    QDateTime lastSend_;
    QList<Pack> packs_;
    mutable QMutex mutex_;
    QList<Event> pending_;
    QString user_;
};
