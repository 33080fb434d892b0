#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace core
{
    class coll_helper;
}

namespace Data
{
    enum class ProviderKind : int32_t
    {
        ESIA = 0,
        unknown = 1,
    };

    enum class ProviderAction : int32_t
    {
        link = 0,
        unlink = 1,
    };

    // An outside identity provider the account can be linked to.
    struct ProviderInfo
    {
        bool available = false;
        QString type;
        QString createdAt;
        QString iconUrl;
        QString name;

        static void unserialize(ProviderInfo& provider, const core::coll_helper& collection);
    };

    ProviderKind providerKind(const QString& type);
    QString providerName(const QString& type);
    QString providerActionName(const QString& type, bool link);
    QString providerActionText(ProviderAction action);
}

Q_DECLARE_METATYPE(Data::ProviderInfo)
