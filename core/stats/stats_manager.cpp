#include "core/stats/stats_manager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include "core/stats/kelvo_sender.h"
#include "core/stats/stats_events.h"
#include "core/tools/thread_name.h"

namespace core
{
    stats_manager::stats_manager(const QString& data_folder, const std::string& device_id)
        : data_folder_(data_folder)
        , device_id_(QString::fromStdString(device_id))
        , worker_(new QObject())
    {
        worker_->moveToThread(this);
        start(QThread::InheritPriority);
    }

    stats_manager::~stats_manager()
    {
        quit();
        wait();
        delete worker_;
    }

    void stats_manager::run()
    {
        tools::set_current_thread_name("stats_manager");
        network_ = new QNetworkAccessManager();
        kelvo_ = new KelvoSender(network_, data_folder_, device_id_);
        exec();
        // Events queued before the thread was asked to quit are handed over before the sender goes.
        QCoreApplication::sendPostedEvents(worker_);
        delete kelvo_;
        kelvo_ = nullptr;
        delete network_;
        network_ = nullptr;
    }

    void stats_manager::set_user(const QString& login)
    {
        QMetaObject::invokeMethod(
            worker_,
            [this, login]() {
                if (kelvo_)
                    kelvo_->setUser(login);
            },
            Qt::QueuedConnection);
    }

    void stats_manager::add_kelvo_event(std::string_view name, const QVariantMap& properties)
    {
        QMetaObject::invokeMethod(
            worker_,
            [this, name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), properties]() {
                if (kelvo_)
                    kelvo_->addEvent(name, properties);
            },
            Qt::QueuedConnection);
    }

    void stats_manager::add_kelvo_event(int32_t event, const QVariantMap& properties)
    {
        add_kelvo_event(stats_event_name(event), properties);
    }

    void stats_manager::add_vireo_event(std::string_view, const QStringList&, const QVariantMap&, const QVariantMap&, const QList<QStringList>&)
    {
        // Monitoring events go to the Vireo sender only, and this build has none: nothing is
        // recorded, as for a core without that sender.
    }

    void stats_manager::add_vireo_event(int32_t event, const QStringList& suffixes, const QVariantMap& subevents, const QVariantMap& dwh,
                                        const QList<QStringList>& dwh_enabled_fields)
    {
        add_vireo_event(stats_event_name(event), suffixes, subevents, dwh, dwh_enabled_fields);
    }
}
