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
        // The server clock's offset from the local one, as the core reports it.
        int64_t timeOffset() const { return timeOffset_; }
        void setTimeOffset(int64_t offset) { timeOffset_ = offset; }

    private:
        QString aimId_;
        QString tenantId_;
        int64_t timeOffset_ = 0;
    };

    my_info* MyInfo();
    void resetMyInfo();
}
