#include "gui/data/provider_info.h"

#include "core/collection_helper.h"

#include <QtCore/QCoreApplication>

#include <functional>
#include <map>

namespace
{
    using Kind = Data::ProviderKind;

    // The provider texts by kind, made at program start.
    const std::map<Kind, std::function<QString()>> displayNames = {
        {Kind::ESIA, [] { return QCoreApplication::translate("settings", "Gosuslugi"); }},
    };

    const std::map<Kind, std::function<QString(bool)>> actionNames = {
        {Kind::ESIA, [](bool link) {
             return link ? QCoreApplication::translate("settings", "Gosuslugi link action name")
                         : QCoreApplication::translate("settings", "Gosuslugi unlink action name");
         }},
    };
}

namespace Data
{
    ProviderKind providerKind(const QString& type)
    {
        return type == u"ESIA" ? ProviderKind::ESIA : ProviderKind::unknown;
    }

    QString providerName(const QString& type)
    {
        const auto it = displayNames.find(providerKind(type));
        return it == displayNames.end() ? type : it->second();
    }

    QString providerActionName(const QString& type, bool link)
    {
        const auto it = actionNames.find(providerKind(type));
        return it == actionNames.end() ? type : it->second(link);
    }

    QString providerActionText(ProviderAction action)
    {
        return action == ProviderAction::link ? QStringLiteral("link") : QStringLiteral("unlink");
    }

    void ProviderInfo::unserialize(ProviderInfo& provider, const core::coll_helper& c)
    {
        provider.available = c.get_value_as_bool("available");
        provider.createdAt = c.get_value_as_qstring("createdAt");
        provider.iconUrl = c.get_value_as_qstring("iconUrl");
        provider.type = c.get_value_as_qstring("type");
        provider.name = providerName(provider.type);
    }
}
