#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>

#include <memory>
#include <string>

namespace common
{
    // Parses the URL and, when the map holds its host (fully decoded), puts the map's host in
    // its place. The URL comes back fully encoded, also when nothing was replaced.
    std::string replace_url_host(const std::string& url, const std::shared_ptr<const QMap<QString, QString>>& hosts);
}
