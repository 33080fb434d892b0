#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace Ui
{
    // The URL templates of one mini-app (or of "miniapp-sharing"), written without scheme.
    struct TemplateDomains
    {
        QStringList global; // from the external URL configuration's "templates-url"
        QStringList local;  // from the mini-apps configuration
    };
    using TemplateDomainsMap = QHash<QString, TemplateDomains>;

    // The service addresses of the external URL configuration; empty until it arrives.
    class UrlConfig
    {
    public:
        // Reads the configuration's JSON object; keys it lacks become empty.
        void updateUrls(const QJsonObject& object);
        void setLocalTemplates(const QString& name, const QStringList& templates);
        void clear();

        QString getUrl(const QString& key) const { return urls_.value(key); }
        QString getUrlBase() const { return getUrl(QStringLiteral("base")); }
        QString getUrlStickerShare() const { return getUrl(QStringLiteral("stickers")); }
        QString getUrlFilesParser() const { return getUrl(QStringLiteral("files")); }
        QString getUrlProfile() const { return getUrl(QStringLiteral("profile")); }

        QStringList getList(const QString& key) const { return lists_.value(key); }
        QStringList getFilesParsing() const { return getList(QStringLiteral("filesParsing")); }
        QStringList getProfileParsing() const { return getList(QStringLiteral("profileParsing")); }
        QStringList getStickersParsing() const { return getList(QStringLiteral("stickersParsing")); }
        QStringList getZmsRoomParsing() const { return getList(QStringLiteral("zmsRoomParsing")); }
        QStringList getCallsParsing() const { return getList(QStringLiteral("callsParsing")); }

        std::shared_ptr<const TemplateDomainsMap> getTemplateDomains() const { return templates_; }
        TemplateDomains getMiniAppSharingTemplates() const { return templates_->value(QStringLiteral("miniapp-sharing")); }

    private:
        QHash<QString, QString> urls_;
        QHash<QString, QStringList> lists_;
        std::shared_ptr<const TemplateDomainsMap> templates_ = std::make_shared<TemplateDomainsMap>();
    };

    UrlConfig& getUrlConfig();
}
