#include "gui/utils/url_command.h"

#include "common/config/configuration.h"
#include "common/log/log_categories.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/general_dialog.h"
#include "gui/controls/toast.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "gui/gui_settings.h"
#include "gui/url_config.h"
#include "gui/utils/features.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/link_helpers.h"
#include "gui/utils/message_links.h"
#include "gui/utils/small_dialogs.h"
#include "gui/utils/url_parser.h"
#include "gui/utils/url_scheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace
{
    // The consumer messenger's public web domain.
    constexpr auto consumerWebDomain = "zibbo.example";

    bool messengerShown()
    {
        auto dispatcher = Ui::GetDispatcher();
        return dispatcher && dispatcher->isMessengerShown();
    }

    void notAvailable(const char* what)
    {
        qInfo("%s: not available in this build", what);
    }

    const QString& profileDomain()
    {
        static const QString domain = Features::getProfileDomain();
        return domain;
    }

    const QString& profileDomainForChats()
    {
        static const QString domain = Features::getProfileDomainForChats();
        return domain;
    }

    // The host of the "base" address of the URL configuration.
    QString baseHost()
    {
        const QString base = Ui::getUrlConfig().getUrlBase();
        if (base.contains(QLatin1String("://")))
            return QUrl(base).host();
        return base.section(u'/', 0, 0);
    }

    bool isGuestDomain(const QString& domain)
    {
        return !Utils::InterConnector::instance().isLoginComplete() || (!domain.isEmpty() && domain != baseHost());
    }

    // The link for the log with the values of its "atoken" and "code" items masked.
    QString maskedAuthLink(const QUrl& url, std::initializer_list<const char*> keys)
    {
        QUrl copy = url;
        QUrlQuery query(copy);
        for (const auto key : keys)
        {
            const QString name = QString::fromLatin1(key);
            if (!query.hasQueryItem(name))
                continue;
            const auto values = query.allQueryItemValues(name);
            query.removeAllQueryItems(name);
            for (int i = 0; i < values.size(); ++i)
                query.addQueryItem(name, QStringLiteral("***"));
        }
        copy.setQuery(query);
        return copy.toString();
    }

    UrlCommandPtr messageLinkFallback(const QString& link)
    {
        QStringList patterns = Features::messageLinkParsingUrls();
        if (patterns.isEmpty())
            patterns << QStringLiteral("message/v");
        for (const auto& pattern : std::as_const(patterns))
        {
            if (!pattern.isEmpty() && link.contains(pattern, Qt::CaseInsensitive))
                return std::make_unique<OpenMessageCommand>(link);
        }
        return std::make_unique<UrlCommand>();
    }

    // Closes the semi-transparent windows, asks to join when the user wants to be asked, and
    // tells whether the call may start.
    bool confirmCallJoin()
    {
        Q_EMIT Utils::InterConnector::instance().closeAnySemitransparentWindow(Utils::CloseWindowInfo{-1, 1});
        auto settings = Ui::get_gui_settings();
        if (!Features::isCallStartConfirmationEnabled() || !settings->getValue<bool>("settings_voip_show_join_confirm", true))
            return true;

        auto content = new Utils::CheckableInfoWidget();
        content->setInfoText(QCoreApplication::translate("popup_window", "Do you want to join conference?"));
        content->setText(QCoreApplication::translate("popup_window", "Don't show again"));
        content->setChecked(false);
        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(content, Utils::InterConnector::instance().getMainWindow()));
        dialog->setObjectName(QStringLiteral("joinConfirmation"));
        dialog->addLabel(QCoreApplication::translate("popup_window", "Join confirmation"), Qt::AlignLeft | Qt::AlignTop);
        dialog->addButtonsPair(QCoreApplication::translate("popup_window", "Cancel"), QCoreApplication::translate("popup_window", "Yes"));
        if (!dialog->showInCenter())
            return false;
        settings->setValue(QStringLiteral("settings_voip_show_join_confirm"), !content->isChecked());
        return true;
    }
}

PhoneAttachedCommand::PhoneAttachedCommand(bool cancelled)
    : cancelled_(cancelled)
{
    valid_ = true;
}

void PhoneAttachedCommand::execute()
{
    if (cancelled_)
        Q_EMIT Utils::InterConnector::instance().phoneAttachmentCancelled();
}

OpenIdCommand::OpenIdCommand(const QString& id, bool inApp, std::optional<QString> botParams)
    : id_(id)
    , inApp_(inApp)
    , botParams_(std::move(botParams))
{
    valid_ = messengerShown() && !id_.isEmpty();
}

void OpenIdCommand::execute()
{
    Q_EMIT Utils::InterConnector::instance().openDialogOrProfileById(id_, !inApp_, botParams_);
}

CreateChatCommand::CreateChatCommand(const QString& link)
{
    valid_ = messengerShown() && !link.isEmpty();
}

void CreateChatCommand::execute()
{
    if (Features::isGroupPolicyChatCreationEnabled() && !Ui::get_gui_settings()->getValue<bool>("gp_group_creation_allowed", true))
        return;
    Q_EMIT Utils::InterConnector::instance().createGroupChat();
}

CreateChannelCommand::CreateChannelCommand(const QString& link)
{
    valid_ = messengerShown() && !link.isEmpty();
}

void CreateChannelCommand::execute()
{
    if (Features::isGroupPolicyChatCreationEnabled() && !Ui::get_gui_settings()->getValue<bool>("gp_channel_creation_allowed", true))
        return;
    Q_EMIT Utils::InterConnector::instance().createChannel();
}

OpenChatCommand::OpenChatCommand(const QString& stamp, bool join)
    : stamp_(stamp)
    , join_(join)
{
    valid_ = messengerShown() && !stamp_.isEmpty();
}

void OpenChatCommand::execute()
{
    Logic::getContactListModel()->joinLiveChat(stamp_, join_);
}

OpenContactCommand::OpenContactCommand(const QString& id)
    : id_(id)
{
    valid_ = messengerShown() && !id_.isEmpty();
}

void OpenContactCommand::execute()
{
    Utils::openDialogOrProfile(id_, Utils::OpenDOPParam::aimid);
}

ShowcaseSectionCommand::ShowcaseSectionCommand()
{
    valid_ = Features::isLiveChatDeeplinkEnabled();
}

void ShowcaseSectionCommand::execute()
{
    Utils::showToastOverPage(QCoreApplication::translate("toast", "Showcase section is available in Zibbo Mobile only"), 1, QString());
}

OpenAppCommand::OpenAppCommand(const QString& appId, const Utils::MiniApps::OpenParameters& parameters)
    : appId_(appId)
    , parameters_(parameters)
{
    valid_ = !appId_.isEmpty();
}

void OpenAppCommand::execute()
{
    // The mini-apps container lists nothing in this build: the app is asked for from the
    // service, and the shared mini-app page shows it.
    if (auto dispatcher = Ui::GetDispatcher())
    {
        Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
        collection.set_value_as_qstring("id", appId_);
        collection.set_value_as_qstring("path", parameters_.path);
        collection.set_value_as_qstring("query", parameters_.query);
        collection.set_value_as_qstring("fragment", parameters_.fragment);
        dispatcher->postMessageToCore("miniapp/get", collection.get());
    }
    if (!Utils::InterConnector::instance().getAppsPage())
        notAvailable("shared mini-app page");
}

OpenSurveyCommand::OpenSurveyCommand(const QString& surveyId, const QUrlQuery& query)
    : query_(query)
    , surveyId_(surveyId)
{
    const auto& config = Ui::getUrlConfig();
    valid_ = !config.getUrl(QStringLiteral("webView")).isEmpty() && !config.getUrl(QStringLiteral("survey")).isEmpty() && !surveyId_.isEmpty();
}

void OpenSurveyCommand::execute()
{
    Utils::InterConnector::instance().openSurvey(surveyId_.toInt(), query_);
}

ShowStickerpackCommand::ShowStickerpackCommand(const QString& storeId, bool inApp)
    : storeId_(storeId)
    , inApp_(inApp)
{
    valid_ = !storeId_.isEmpty();
}

void ShowStickerpackCommand::execute()
{
    Q_UNUSED(inApp_)
    notAvailable("sticker pack window");
}

UloCallsCommand::UloCallsCommand(const QString& text, bool ownScheme, bool inApp, const QString& origin)
{
    qCInfo(lcUloCalls, "input url: %s", qUtf8Printable(text));
    const QUrl url(text);
    if (url.isEmpty())
        return;
    const QString path = url.path(QUrl::FullyDecoded);
    command_ = path.section(u'/', 1, 1);
    linkId_ = path.section(u'/', 2, 2);
    valid_ = !linkId_.isEmpty();
    domain_ = UrlCommandBuilder::prefixUloDomain(QUrlQuery(url).queryItemValue(QStringLiteral("domain"), QUrl::PrettyDecoded));
    guest_ = isGuestDomain(domain_);
    origin_ = origin;
    if (origin_.isEmpty() && !inApp)
        origin_ = QStringLiteral("deeplink");
    if (!ownScheme)
        link_ = text;
    else if (!guest_)
        link_ = Utils::getCallJoinUrlBase() + linkId_;
    qCInfo(lcUloCalls, "parsed result [cmd: %s, internal link: %s, domain: %s, guest: %d, origin: %s]", qUtf8Printable(command_),
           qUtf8Printable(linkId_), qUtf8Printable(domain_), guest_ ? 1 : 0, qUtf8Printable(origin_));
}

void UloCallsCommand::execute()
{
    if (!valid_ || UrlCommandBuilder::isDuplicateCallCommand(linkId_))
        return;
    QTimer::singleShot(0, qApp, [linkId = linkId_, domain = domain_, origin = origin_, guest = guest_]()
    {
        if (!confirmCallJoin())
            return;
        if (!Utils::InterConnector::instance().getMainWindow())
            return;
        // The window's calls manager starts guest and link calls; this build has none.
        qCInfo(lcUloCalls, "%s call %s: not available in this build", guest ? "guest" : "link", qUtf8Printable(linkId));
        Q_UNUSED(domain)
        Q_UNUSED(origin)
    });
}

ZMSCommand::ZMSCommand(const QString& text, bool inApp, const QString& origin)
    : inputLink_(text)
{
    qInfo("ZMS input url: %s", qUtf8Printable(text));
    const QUrl url(text);
    if (url.isEmpty())
        return;
    const QString path = url.path(QUrl::FullyDecoded);
    scope_ = path.mid(path.indexOf(u'/') + 1);
    domain_ = UrlCommandBuilder::prefixUloDomain(QUrlQuery(url).queryItemValue(QStringLiteral("domain"), QUrl::PrettyDecoded));
    callKind_ = isGuestDomain(domain_) ? 5 : 3;
    valid_ = !scope_.isEmpty();
    origin_ = !origin.isEmpty() ? origin : (inApp ? QString() : QStringLiteral("deeplink"));
    qInfo("parsed result [scope: %s, domain: %s, call type: %d, origin: %s]", qUtf8Printable(scope_), qUtf8Printable(domain_), callKind_, qUtf8Printable(origin_));
}

void ZMSCommand::execute()
{
    if (!valid_ || UrlCommandBuilder::isDuplicateCallCommand(scope_))
        return;
    QTimer::singleShot(0, qApp, [scope = scope_, kind = callKind_]()
    {
        if (!confirmCallJoin())
            return;
        // The video manager starts conference calls; this build has none.
        qInfo("conference call %s (kind %d): not available in this build", qUtf8Printable(scope), kind);
    });
}

AuthModalResult::AuthModalResult(const QString& query, const QString& requestId)
    : query_(query)
    , requestId_(requestId)
{
    valid_ = !query_.isEmpty();
}

void AuthModalResult::execute()
{
    Q_EMIT Utils::InterConnector::instance().onOpenAuthModalResponse(requestId_, query_);
}

AuthBrowserResult::AuthBrowserResult(const QUrl& url)
    : url_(url)
{
    valid_ = !url_.query().isEmpty();
}

void AuthBrowserResult::execute()
{
    qInfo("Execute auth redirect_url: %s", qUtf8Printable(maskedAuthLink(url_, {"atoken", "code"})));
    const QUrlQuery query(url_);
    auto& hub = Utils::InterConnector::instance();
    const QString host = url_.host().toLower();
    if (host == u"authbrowser")
    {
        bool ok = false;
        qlonglong code = query.queryItemValue(QStringLiteral("code")).toLongLong(&ok);
        if (!ok)
            code = 0;
        const QString token = query.queryItemValue(QStringLiteral("atoken"), QUrl::FullyDecoded);
        const QString reason = query.queryItemValue(QStringLiteral("reason"));
        Q_EMIT hub.onAuthBrowserResponse(code, token, reason);
    }
    else if (host == u"providerauthbrowser")
    {
        qInfo("Handle provider browser response: %s", qUtf8Printable(maskedAuthLink(url_, {"code"})));
        if (query.hasQueryItem(QStringLiteral("error")))
            return;
        QString path = url_.path(QUrl::FullyDecoded);
        if (path.startsWith(u'/'))
            path.remove(0, 1);
        const QString code = query.queryItemValue(QStringLiteral("code"));
        const QString state = query.queryItemValue(QStringLiteral("state"));
        if (path.isEmpty())
        {
            Q_EMIT hub.onProviderAuthBrowserResponse(code, state);
            return;
        }
        const auto parts = path.split(u'/');
        hub.sendProviderEditCallback(parts.value(1), parts.value(0), code, state);
    }
}

CopyToClipboardCommand::CopyToClipboardCommand(const QString& text)
    : text_(text)
{
    valid_ = !text_.isEmpty();
}

void CopyToClipboardCommand::execute()
{
    QGuiApplication::clipboard()->setText(text_);
    Utils::showToastOverMainWindow(QCoreApplication::translate("previewer", "Copied to clipboard"), Utils::defaultToastVerOffset(), 1,
                                   QStringLiteral("Copied to clipboard"));
}

OpenMessageCommand::OpenMessageCommand(const QString& link)
    : link_(link)
{
    valid_ = messengerShown() && !link_.isEmpty();
}

void OpenMessageCommand::execute()
{
    if (!Features::isMessageLinkParsingEnabled())
        return;
    const auto params = UrlCommandBuilder::messageLinkParams(link_);
    if (params.value(QStringLiteral("version"), 1).toInt() == 1)
    {
        const QString stamp = params.value(QStringLiteral("stamp")).toString();
        bool ok = false;
        qint64 messageId = params.value(QStringLiteral("messageId")).toString().toLongLong(&ok);
        if (!ok)
            messageId = -1;
        qint64 threadMessageId = params.value(QStringLiteral("threadMsgId")).toString().toLongLong(&ok);
        if (!ok)
            threadMessageId = -1;
        if (!stamp.isEmpty() && messageId != -1)
        {
            Utils::openMessageLink(stamp, messageId, threadMessageId);
            return;
        }
    }
    Utils::showToastOverPage(QCoreApplication::translate("groupchats", "Incorrect link"), 1, QStringLiteral("badLink"));
}

namespace UrlCommandBuilder
{
    const QStringList& ownSchemePrefixes()
    {
        static const QStringList prefixes = []()
        {
            QStringList list;
            for (const auto& scheme : Utils::getUrlSchemes())
                list << scheme + QStringLiteral("://");
            return list;
        }();
        return prefixes;
    }

    UrlCommandPtr parse(QString link, bool inApp, const QString& origin)
    {
        if (link.endsWith(u'/'))
            link.chop(1);

        // The raw own-scheme form.
        for (const auto& prefix : ownSchemePrefixes())
        {
            if (!link.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString rest = link.mid(prefix.size());
            if (link.contains(QLatin1String("attach_phone_result")))
                return std::make_unique<PhoneAttachedCommand>(link.contains(QLatin1String("cancel=1")));
            const qsizetype start = rest.indexOf(QLatin1String("?start="));
            const bool noPath = link.count(u'/') == prefix.count(u'/');
            if ((noPath || start >= 0) && !rest.contains(QLatin1String("copy_to_buffer")) && !rest.contains(QLatin1String("authbrowser")))
            {
                if (start < 0)
                    return std::make_unique<OpenIdCommand>(rest, inApp);
                QString id = rest.left(start);
                if (id.endsWith(u'/'))
                    id.chop(1);
                return std::make_unique<OpenIdCommand>(id, inApp, rest.mid(start + 7));
            }
            break;
        }

        const QUrl url(link, QUrl::TolerantMode);
        QString host = url.host(QUrl::FullyDecoded);
        if (host.startsWith(QLatin1String("www.")))
            host.remove(0, 4);
        const QString decodedPath = url.path(QUrl::FullyDecoded);
        QString path = decodedPath;
        if (!path.isEmpty())
            path.remove(0, 1);
        if (path.endsWith(u'/'))
            path.chop(1);
        const QString query = url.query(QUrl::PrettyDecoded);
        const QString fragment = url.fragment(QUrl::PrettyDecoded);
        const QString scheme = url.scheme();
        auto is = [](const QString& text, const char* word) { return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };

        if (Utils::isOwnUrlScheme(scheme))
        {
            if (is(host, "app") && is(path, "newchat"))
                return std::make_unique<CreateChatCommand>(link);
            if (is(host, "app") && is(path, "newchannel"))
                return std::make_unique<CreateChannelCommand>(link);
            if (is(host, "chat"))
                return std::make_unique<OpenChatCommand>(path, hasJoinFlag(url));
            if (is(host, "people"))
                return std::make_unique<OpenContactCommand>(path);
            if (is(host, "app") && is(path, "livechats"))
                return std::make_unique<ShowcaseSectionCommand>();
            if (is(host, "miniapp"))
            {
                const auto slash = path.indexOf(u'/');
                Utils::MiniApps::OpenParameters parameters;
                parameters.path = slash < 0 ? QString() : path.mid(slash);
                parameters.query = query;
                parameters.fragment = fragment;
                return std::make_unique<OpenAppCommand>(slash < 0 ? path : path.left(slash), parameters);
            }
            if (is(host, "vuzi") && is(path, "compose"))
                return parse(QStringLiteral("pellum-messenger://miniapp/vuzi") + decodedPath + u'?' + query, inApp, origin);
            if (is(host, "survey"))
                return std::make_unique<OpenSurveyCommand>(path, QUrlQuery(url));
            if (is(host, "s"))
                return std::make_unique<ShowStickerpackCommand>(path, inApp);
            if (is(host, "calls"))
                return std::make_unique<UloCallsCommand>(link, true, inApp, origin);
            if (is(host, "call"))
                return std::make_unique<ZMSCommand>(link, inApp, origin);
            if (is(host, "authmodal"))
                return std::make_unique<AuthModalResult>(query, path);
            if (is(host, "authbrowser") || is(host, "providerauthbrowser"))
                return std::make_unique<AuthBrowserResult>(url);
            if (is(host, "profile"))
                return std::make_unique<OpenIdCommand>(path, inApp);
            if (is(host, "copy_to_buffer"))
            {
                QString text = query;
                text.remove(QStringLiteral("text="), Qt::CaseInsensitive);
                return std::make_unique<CopyToClipboardCommand>(text);
            }
            if (link.contains(QLatin1String("message/v")))
                return std::make_unique<OpenMessageCommand>(link);
            return std::make_unique<UrlCommand>();
        }

        if (is(scheme, "mailto"))
            return parse(QStringLiteral("pellum-messenger://miniapp/vuzi/compose?to=") + decodedPath + u'&' + query, inApp, origin);

        // Web links of the service's sites.
        const QStringList parts = path.split(u'/');
        if (config::get().is_on(config::features::open_zibbocom_link) && host == QLatin1String(consumerWebDomain))
        {
            if (path == u"app/livechats")
                return std::make_unique<ShowcaseSectionCommand>();
            bool contact = false;
            if (!path.contains(u'/'))
            {
                const bool digits = std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
                Utils::UrlParser parser;
                parser.process(path);
                const bool email = parser.isEmail() && parser.getRawUrl() == path;
                contact = digits || email;
            }
            if (contact)
                return std::make_unique<OpenContactCommand>(path);
            if (parts.size() >= 2 && parts.at(0) == u"chat")
                return std::make_unique<OpenChatCommand>(parts.at(1), hasJoinFlag(url));
            return messageLinkFallback(link);
        }

        if (!profileDomainForChats().isEmpty() && link.contains(profileDomainForChats()))
        {
            const auto pieces = path.split(QStringLiteral("profile/"));
            if (pieces.size() >= 2)
                return std::make_unique<OpenIdCommand>(pieces.at(1), true);
            return messageLinkFallback(link);
        }

        // An empty stickers address is contained in every text; it names no sticker link.
        const QString stickersHost = Ui::getUrlConfig().getUrlStickerShare();
        if (stickersHost.isEmpty() || !link.contains(stickersHost))
        {
            if (host != profileDomain())
            {
                if (Utils::isZmsRoomLink(link))
                    return std::make_unique<ZMSCommand>(link, inApp, origin);
                if (Utils::isCallLink(link))
                    return std::make_unique<UloCallsCommand>(link, false, inApp, origin);
                return messageLinkFallback(link);
            }
            if (path.contains(u'/'))
                return messageLinkFallback(link);
            return std::make_unique<OpenIdCommand>(path, inApp);
        }

        if (parts.size() >= 2 && parts.at(0) == u"s")
            return std::make_unique<ShowStickerpackCommand>(parts.at(1), inApp);
        return messageLinkFallback(link);
    }

    bool isCallUrlCommand(const QString& link)
    {
        const QUrl url(link);
        const QString host = url.host();
        return Utils::isOwnUrlScheme(url.scheme()) && (host.compare(u"calls", Qt::CaseInsensitive) == 0 || host.compare(u"call", Qt::CaseInsensitive) == 0)
            && !QUrlQuery(url).queryItemValue(QStringLiteral("domain")).isEmpty();
    }

    QString composeEmailUrl(const QString& address)
    {
        return QStringLiteral("pellum-messenger://miniapp/vuzi/compose?to=%1").arg(address);
    }

    bool hasJoinFlag(const QUrl& url)
    {
        const QUrlQuery query(url.query(QUrl::PrettyDecoded));
        for (const auto& [key, value] : query.queryItems())
        {
            if (key == u"join" && value == u"1")
                return true;
        }
        return false;
    }

    QVariantMap messageLinkParams(const QString& link)
    {
        static const QRegularExpression re(QRegularExpression::escape(QStringLiteral("message/v")) + QStringLiteral("(\\d+)/([^/]+)$"));
        const auto match = re.match(link);
        if (!match.hasMatch())
            return {};
        const QString decoded = QString::fromUtf8(QByteArray::fromBase64(match.captured(2).toLatin1()));
        const auto parts = decoded.split(u'/', Qt::SkipEmptyParts);
        QVariantMap params;
        params.insert(QStringLiteral("version"), 1);
        if (parts.size() > 0)
            params.insert(QStringLiteral("stamp"), parts.at(0));
        if (parts.size() > 1)
            params.insert(QStringLiteral("messageId"), parts.at(1));
        if (parts.size() > 2)
            params.insert(QStringLiteral("threadMsgId"), parts.at(2));
        return params;
    }

    bool isDuplicateCallCommand(const QString& key)
    {
        static QString lastKey;
        static QElapsedTimer timer;
        if (key == lastKey && timer.isValid() && timer.elapsed() < 100)
        {
            qInfo("duplicated call command detected: %s", qUtf8Printable(key));
            return true;
        }
        lastKey = key;
        timer.restart();
        return false;
    }

    QString prefixUloDomain(const QString& domain)
    {
        if (domain.isEmpty() || domain.startsWith(u'u'))
            return domain;
        return QStringLiteral("u.") + domain;
    }
}
