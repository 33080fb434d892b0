#include "common/utils/chat_id.h"

namespace Utils
{
    bool isChat(const QString& id)
    {
        return id.endsWith(QStringView(chat_domain_suffix)) || id == QStringView(default_call_avatar_id);
    }
}
