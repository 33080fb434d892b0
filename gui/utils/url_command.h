#pragma once
// Links that drive the client: deep links of the own schemes and web links of the service's
// sites, each parsed into one command object that performs one action.

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtCore/QVariantMap>

#include "gui/types/hub_types.h"

#include <memory>
#include <optional>

class UrlCommand
{
public:
    virtual ~UrlCommand() = default;
    virtual void execute() {}
    virtual bool requiresMainPage() const { return true; }
    bool isValid() const noexcept { return valid_; }

protected:
    bool valid_ = false;
};

using UrlCommandPtr = std::unique_ptr<UrlCommand>;

class PhoneAttachedCommand : public UrlCommand
{
public:
    explicit PhoneAttachedCommand(bool cancelled);
    void execute() override;
    bool isCancelled() const { return cancelled_; }

private:
    bool cancelled_;
};

class OpenIdCommand : public UrlCommand
{
public:
    OpenIdCommand(const QString& id, bool inApp, std::optional<QString> botParams = std::nullopt);
    void execute() override;
    const QString& id() const { return id_; }
    bool inApp() const { return inApp_; }
    const std::optional<QString>& botParams() const { return botParams_; }

private:
    QString id_;
    bool inApp_;
    std::optional<QString> botParams_;
};

class CreateChatCommand : public UrlCommand
{
public:
    explicit CreateChatCommand(const QString& link);
    void execute() override;
};

class CreateChannelCommand : public UrlCommand
{
public:
    explicit CreateChannelCommand(const QString& link);
    void execute() override;
};

class OpenChatCommand : public UrlCommand
{
public:
    OpenChatCommand(const QString& stamp, bool join);
    void execute() override;
    const QString& stamp() const { return stamp_; }
    bool join() const { return join_; }

private:
    QString stamp_;
    bool join_;
};

class OpenContactCommand : public UrlCommand
{
public:
    explicit OpenContactCommand(const QString& id);
    void execute() override;
    const QString& id() const { return id_; }

private:
    QString id_;
};

class ShowcaseSectionCommand : public UrlCommand
{
public:
    ShowcaseSectionCommand();
    void execute() override;
};

class OpenAppCommand : public UrlCommand
{
public:
    OpenAppCommand(const QString& appId, const Utils::MiniApps::OpenParameters& parameters);
    void execute() override;
    const QString& appId() const { return appId_; }
    const Utils::MiniApps::OpenParameters& parameters() const { return parameters_; }

private:
    QString appId_;
    Utils::MiniApps::OpenParameters parameters_;
};

class OpenSurveyCommand : public UrlCommand
{
public:
    OpenSurveyCommand(const QString& surveyId, const QUrlQuery& query);
    void execute() override;
    const QString& surveyId() const { return surveyId_; }

private:
    QUrlQuery query_;
    QString surveyId_;
};

class ShowStickerpackCommand : public UrlCommand
{
public:
    ShowStickerpackCommand(const QString& storeId, bool inApp);
    void execute() override;
    const QString& storeId() const { return storeId_; }

private:
    QString storeId_;
    bool inApp_;
};

class UloCallsCommand : public UrlCommand
{
public:
    UloCallsCommand(const QString& text, bool ownScheme, bool inApp, const QString& origin);
    void execute() override;
    bool requiresMainPage() const override { return false; }
    const QString& linkId() const { return linkId_; }
    const QString& link() const { return link_; }
    const QString& command() const { return command_; }
    const QString& domain() const { return domain_; }
    const QString& origin() const { return origin_; }
    bool isGuest() const { return guest_; }

private:
    QString linkId_;
    QString link_;
    QString command_;
    QString domain_;
    QString origin_;
    bool guest_ = false;
};

class ZMSCommand : public UrlCommand
{
public:
    ZMSCommand(const QString& text, bool inApp, const QString& origin);
    void execute() override;
    bool requiresMainPage() const override { return false; }
    const QString& scope() const { return scope_; }
    const QString& domain() const { return domain_; }
    const QString& origin() const { return origin_; }
    int callKind() const { return callKind_; }

private:
    QString inputLink_;
    QString scope_;
    QString domain_;
    QString origin_;
    int callKind_ = 3;
};

class AuthModalResult : public UrlCommand
{
public:
    AuthModalResult(const QString& query, const QString& requestId);
    void execute() override;

private:
    QString query_;
    QString requestId_;
};

class AuthBrowserResult : public UrlCommand
{
public:
    explicit AuthBrowserResult(const QUrl& url);
    void execute() override;
    bool requiresMainPage() const override { return false; }

private:
    QUrl url_;
};

class CopyToClipboardCommand : public UrlCommand
{
public:
    explicit CopyToClipboardCommand(const QString& text);
    void execute() override;
    const QString& text() const { return text_; }

private:
    QString text_;
};

class OpenMessageCommand : public UrlCommand
{
public:
    explicit OpenMessageCommand(const QString& link);
    void execute() override;

private:
    QString link_;
};

namespace UrlCommandBuilder
{
    UrlCommandPtr parse(QString link, bool inApp, const QString& origin);
    bool isCallUrlCommand(const QString& link);
    QString composeEmailUrl(const QString& address);
    bool hasJoinFlag(const QUrl& url);
    QVariantMap messageLinkParams(const QString& link);
    bool isDuplicateCallCommand(const QString& key);
    QString prefixUloDomain(const QString& domain);
    const QStringList& ownSchemePrefixes();
}
