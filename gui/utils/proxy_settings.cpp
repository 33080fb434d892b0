#include "gui/utils/proxy_settings.h"

namespace Utils
{
    ProxySettings& getProxySettings()
    {
        static ProxySettings settings;
        return settings;
    }
}
