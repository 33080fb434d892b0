#pragma once

#include <QString>

namespace Utils
{
    // The parts of a federated contact id: the plain id, then optionally "#", "fid:" and the
    // suffix "<entity type>/<tenant id>/<entity id>".
    struct AimidWithFileId
    {
        QString aimid;
        QString fid;
        QString tenantId;
        QString entityId;
        int entityType = -1;

        QString getAimid() const { return aimid; }
        QString getTenantId() const { return tenantId; }
        bool hasFileId() const { return !fid.isEmpty(); }
        bool isChatEntity() const { return entityType == 2; }
    };

    // Whether the id contains "fid" immediately followed by ":".
    bool containsFileId(const QString& id);
    AimidWithFileId parseAimidWithFileId(const QString& id);
}
