#include "gui/my_info.h"

namespace
{
    Ui::my_info*& holder()
    {
        static Ui::my_info* info = nullptr;
        return info;
    }
}

namespace Ui
{
    void my_info::setAimId(const QString& aimId)
    {
        aimId_ = aimId;
        Q_EMIT onAimId();
    }

    my_info* MyInfo()
    {
        auto& info = holder();
        if (!info)
            info = new my_info();
        return info;
    }

    void resetMyInfo()
    {
        auto& info = holder();
        if (info)
            info->deleteLater();
        info = nullptr;
    }
}
