#include "gui/url_config.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

namespace Ui
{
    void UrlConfig::updateUrls(const QJsonObject& object)
    {
        static const char* const texts[] = {
            "base", "baseBinary", "files", "stickers", "profile", "miniapp", "survey", "plexa_api_base_url",
            "plexa_auth_url", "vuziAuth", "vuziRedirect", "vuziWin", "vuziRead", "appUpdate", "webView",
            "config-host", "avatars", "auth_url", "updates_custom_landing_url",
        };
        static const char* const lists[] = { "filesParsing", "profileParsing", "stickersParsing", "zmsRoomParsing", "callsParsing" };

        urls_.clear();
        for (const auto key : texts)
            urls_.insert(QString::fromLatin1(key), object.value(QLatin1String(key)).toString());
        lists_.clear();
        for (const auto key : lists)
        {
            QStringList items;
            for (const auto& item : object.value(QLatin1String(key)).toArray())
            {
                if (item.isString() && !item.toString().isEmpty())
                    items << item.toString();
            }
            lists_.insert(QString::fromLatin1(key), items);
        }

        auto templates = std::make_shared<TemplateDomainsMap>(*templates_);
        for (auto& entry : *templates)
            entry.global.clear();
        const auto global = object.value(QLatin1String("templates-url")).toObject();
        for (auto it = global.begin(); it != global.end(); ++it)
        {
            QStringList items;
            for (const auto& item : it.value().toArray())
                items << item.toString();
            qInfo("[TEMPLATE DOMAINS]: set global templates for %s", qUtf8Printable(it.key()));
            (*templates)[it.key()].global = items;
        }
        templates_ = std::move(templates);
    }

    void UrlConfig::setLocalTemplates(const QString& name, const QStringList& templates)
    {
        auto copy = std::make_shared<TemplateDomainsMap>(*templates_);
        qInfo("[TEMPLATE DOMAINS]: set local templates for %s", qUtf8Printable(name));
        (*copy)[name].local = templates;
        templates_ = std::move(copy);
    }

    void UrlConfig::clear()
    {
        urls_.clear();
        lists_.clear();
        templates_ = std::make_shared<TemplateDomainsMap>();
    }

    UrlConfig& getUrlConfig()
    {
        static UrlConfig config;
        return config;
    }
}
