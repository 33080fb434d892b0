#include "common/utils/federated_id.h"

#include <QStringList>
#include <QtGlobal>

namespace Utils
{
    namespace
    {
        const QString marker = QStringLiteral("fid");
    }

    bool containsFileId(const QString& id) { return id.contains(marker + QLatin1Char(':')); }

    AimidWithFileId parseAimidWithFileId(const QString& id)
    {
        AimidWithFileId result;
        if (!containsFileId(id))
            return result;

        const auto position = id.indexOf(marker);
        result.aimid = id.left(position);
        if (result.aimid.endsWith(QLatin1Char('#')))
            result.aimid.chop(1);

        const QStringList parts = id.mid(position).split(QLatin1Char(':'));
        const QString suffix = parts.size() < 2 ? QString() : parts.at(1);
        const QStringList fields = suffix.split(QLatin1Char('/'));
        if (fields.size() != 3)
        {
            qCritical("Aimid contains fid, but has invalid format (<entity_type>/<tenant_id>/<entity_id>): %s", qUtf8Printable(id));
            return result;
        }

        bool ok = false;
        const int type = fields.at(0).toInt(&ok, 10);
        result.entityType = ok ? type : 0;
        result.tenantId = fields.at(1);
        result.entityId = fields.at(2);
        result.fid = marker;
        return result;
    }
}
