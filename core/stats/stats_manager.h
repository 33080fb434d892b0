#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class KelvoSender;
class QNetworkAccessManager;

namespace core
{
    // The statistics service: its own thread "stats_manager" with an event loop, on which the
    // analytics sender runs. Created and destroyed on "core main" while statistics are on.
    class stats_manager : public QThread
    {
    public:
        stats_manager(const QString& data_folder, const std::string& device_id);
        ~stats_manager() override;

        void set_user(const QString& login);
        void add_kelvo_event(std::string_view name, const QVariantMap& properties);
        void add_kelvo_event(int32_t event, const QVariantMap& properties);
        // Monitoring events: this build has no monitoring sender (it belongs to the shared
        // library), so they are dropped as the service does while it has none.
        void add_vireo_event(std::string_view name, const QStringList& suffixes, const QVariantMap& subevents = {},
                             const QVariantMap& dwh = {}, const QList<QStringList>& dwh_enabled_fields = {});
        void add_vireo_event(int32_t event, const QStringList& suffixes, const QVariantMap& subevents = {}, const QVariantMap& dwh = {},
                             const QList<QStringList>& dwh_enabled_fields = {});

    protected:
        void run() override;

    private:
        QString data_folder_;
        QString device_id_;
        QObject* worker_ = nullptr;
        // Touched only on the statistics thread.
        QNetworkAccessManager* network_ = nullptr;
        KelvoSender* kelvo_ = nullptr;
    };
}
