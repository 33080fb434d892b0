#include "common/utils/url_host.h"

#include <QtCore/QUrl>

namespace common
{
    std::string replace_url_host(const std::string& url, const std::shared_ptr<const QMap<QString, QString>>& hosts)
    {
        QUrl parsed(QString::fromStdString(url));
        if (hosts) {
            const auto it = hosts->constFind(parsed.host(QUrl::FullyDecoded));
            if (it != hosts->cend())
                parsed.setHost(*it);
        }
        return parsed.toEncoded(QUrl::FullyEncoded).toStdString();
    }
}
