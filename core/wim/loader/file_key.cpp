#include "core/wim/loader/file_key.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <string>

namespace core::wim
{
    QString url_extension(const QString& url)
    {
        const std::string text = url.toStdString();
        const auto dot = text.rfind('.');
        const auto slash = text.rfind('/');
        if (dot == std::string::npos || slash == std::string::npos || slash > dot)
            return {};
        const auto query = text.rfind('?');
        const auto fragment = text.rfind('#');
        const size_t end = std::min(query, fragment == std::string::npos ? text.size() : fragment);
        if (end <= dot || end - dot >= 6)
            return {};
        return QString::fromStdString(text.substr(dot, end - dot));
    }

    QString cache_file_path(const QString& folder, const file_key& key, int32_t kind)
    {
        QString name = QString::fromLatin1(QCryptographicHash::hash(key.text.toUtf8(), QCryptographicHash::Md5).toHex());
        const QString extension = key.kind == file_key::url ? url_extension(key.text) : QString();
        switch (kind)
        {
        case cache_preview:
            name += QStringLiteral("lp") + extension;
            break;
        case cache_metainfo:
            name += QStringLiteral("lm.json");
            break;
        case cache_image:
            name += extension;
            break;
        default:
            break;
        }
        return folder + QDir::separator() + name;
    }
}
