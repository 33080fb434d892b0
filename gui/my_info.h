#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace Ui
{
    // The signed-in account's own record.
    class my_info : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void onAimId();

    public:
        QString aimId() const { return aimId_; }
        void setAimId(const QString& aimId);
        QString tenantId() const { return tenantId_; }
        void setTenantId(const QString& tenantId) { tenantId_ = tenantId; }
        // Seconds between the local clock and the server's (the core's "time_offset").
        qint64 timeOffset() const { return timeOffset_; }
        void setTimeOffset(qint64 offset) { timeOffset_ = offset; }

    private:
        QString aimId_;
        QString tenantId_;
        qint64 timeOffset_ = 0;
    };

    my_info* MyInfo();
    void resetMyInfo();
}
