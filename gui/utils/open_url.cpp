#include "gui/utils/open_url.h"

#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/general_dialog.h"
#include "gui/controls/toast.h"
#include "gui/gui_settings.h"
#include "gui/url_config.h"
#include "gui/utils/features.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/link_helpers.h"
#include "gui/utils/message_links.h"
#include "gui/utils/punycode.h"
#include "gui/utils/small_dialogs.h"
#include "gui/utils/url_command.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QUrlQuery>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtGui/QDesktopServices>

#include <algorithm>

namespace
{
    constexpr int shownLinkLength = 140;
    constexpr int maxHostLength = 64;
    constexpr auto vuziAppId = "vuzi";
    constexpr auto cloudAppId = "cloud";

    bool passesAsIs(QChar c)
    {
        return c.isLetterOrNumber() || c.isPunct() || c == u'+' || c == u'-' || c == u'=';
    }

    bool isPlainHostChar(QChar c)
    {
        return c.isLetterOrNumber() || c.isPunct();
    }

    QString trimSlashes(QString text)
    {
        if (text.startsWith(u'/'))
            text.remove(0, 1);
        if (text.endsWith(u'/'))
            text.chop(1);
        return text;
    }

    void executeIfValid(std::unique_ptr<UrlCommand>& command, bool& done)
    {
        if (command && command->isValid())
        {
            command->execute();
            done = true;
        }
    }
}

namespace Utils
{
    void openUrl(const QString& link, OpenUrlConfirm confirm, const QString& origin)
    {
        logWithSource(link, QStringLiteral("Request to open url"));

        if (link.startsWith(QLatin1String("@[")) && link.endsWith(u']'))
        {
            const QString id = link.mid(2, link.size() - 3);
            if (!id.isEmpty())
            {
                openDialogOrProfile(id, OpenDOPParam::aimid);
                return;
            }
        }

        bool done = false;
        auto command = UrlCommandBuilder::parse(link, true, origin);
        executeIfValid(command, done);
        if (done)
            return;
        for (auto make : {&makeSharedMiniAppCommand, &makeSurveyCommand, &makeMiniAppCommand})
        {
            auto made = make(link);
            executeIfValid(made, done);
            if (done)
                return;
        }

        const bool ask = Ui::get_gui_settings()->getValue<bool>("show_warning_before_open_external_link", true);
        if (confirm == OpenUrlConfirm::Yes && ask)
        {
            const QString shown = link.size() > shownLinkLength ? link.left(shownLinkLength) + QStringLiteral("...") : link;
            if (!askWithDontAskAgain(QCoreApplication::translate("popup_window", "Are you sure you want to open an external link?"), shown,
                                     QStringLiteral("show_warning_before_open_external_link")))
            {
                return;
            }
        }

        if (!QDesktopServices::openUrl(makeUrlFromUserText(link)))
            showToastOverPage(QCoreApplication::translate("toast", "Unable to open invalid url \"%1\"").arg(link), 1, QString());
    }

    void openUrl(QStringView link, OpenUrlConfirm confirm, const QString& origin)
    {
        openUrl(link.toString(), confirm, origin);
    }

    QUrl makeUrlFromUserText(const QString& text)
    {
        const auto first = std::find_if_not(text.cbegin(), text.cend(), passesAsIs);
        if (first == text.cend())
            return QUrl::fromUserInput(text, QString());

        for (const auto& scheme : {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")})
        {
            if (!text.startsWith(scheme))
                continue;
            if (scheme == u"mailto")
            {
                QUrl url;
                url.setScheme(scheme);
                url.setPath(text.mid(scheme.size() + 1), QUrl::DecodedMode);
                return url;
            }
            if (text.size() <= scheme.size() + 3)
                break;
            const qsizetype hostStart = scheme.size() + 3;
            qsizetype hostEnd = text.size();
            for (qsizetype i = hostStart; i < text.size(); ++i)
            {
                if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#')
                {
                    hostEnd = i;
                    break;
                }
            }
            const QString host = text.mid(hostStart, hostEnd - hostStart);
            if (host.size() > maxHostLength)
                return QUrl();
            QString rest = text.mid(hostEnd);
            QString fragment;
            QString query;
            if (const auto hash = rest.indexOf(u'#'); hash >= 0)
            {
                fragment = rest.mid(hash + 1);
                rest.truncate(hash);
            }
            if (const auto question = rest.indexOf(u'?'); question >= 0)
            {
                query = rest.mid(question + 1);
                rest.truncate(question);
            }
            if (std::all_of(host.cbegin(), host.cend(), isPlainHostChar))
                break;
            QUrl url;
            url.setScheme(scheme);
            url.setAuthority(toAceHost(host), QUrl::TolerantMode);
            url.setPath(rest, QUrl::TolerantMode);
            if (text.mid(hostEnd).contains(u'?'))
                url.setQuery(query, QUrl::TolerantMode);
            if (text.mid(hostEnd).contains(u'#'))
                url.setFragment(fragment, QUrl::TolerantMode);
            return url;
        }
        return QUrl::fromUserInput(text, QString());
    }

    QString toAceHost(const QString& host)
    {
        QString result;
        result.reserve(maxHostLength);
        qsizetype start = 0;
        auto flush = [&result, &host](qsizetype from, qsizetype to)
        {
            const QString piece = host.mid(from, to - from);
            if (piece.isEmpty())
                return;
            if (std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            {
                result += piece;
                return;
            }
            char16_t buffer[256];
            int32_t status = 0;
            const int32_t length = punycodeEncode(reinterpret_cast<const char16_t*>(piece.utf16()), int32_t(piece.size()), buffer, 256, &status);
            result += QStringLiteral("xn--");
            if ((status == 0 || status == 6) && length > 0)
                result += QString::fromUtf16(buffer, std::min<int32_t>(length, 256));
        };
        for (qsizetype i = 0; i < host.size(); ++i)
        {
            const QChar c = host[i];
            if (c == u'.' || c == u':' || c == u'@')
            {
                flush(start, i);
                result += c;
                start = i + 1;
            }
        }
        flush(start, host.size());
        return result;
    }

    std::unique_ptr<UrlCommand> makeSharedMiniAppCommand(const QString& link)
    {
        const QString match = matchUrlTemplate(link, Ui::getUrlConfig().getMiniAppSharingTemplates());
        if (match.isEmpty())
            return nullptr;
        const QUrl templateUrl(addHttpsScheme(match));
        const QUrl url = makeUrlFromUserText(link);
        const QString rest = trimSlashes(url.path(QUrl::FullyDecoded).mid(templateUrl.path(QUrl::FullyDecoded).size()));
        const auto slash = rest.indexOf(u'/');
        MiniApps::OpenParameters parameters;
        parameters.path = slash < 0 ? QString() : rest.mid(slash + 1);
        parameters.query = url.query();
        parameters.fragment = url.fragment();
        return std::make_unique<OpenAppCommand>(slash < 0 ? rest : rest.left(slash), parameters);
    }

    std::unique_ptr<UrlCommand> makeSurveyCommand(const QString& link)
    {
        const QString survey = Ui::getUrlConfig().getUrl(QStringLiteral("survey"));
        if (survey.isEmpty() || !removeScheme(link).startsWith(survey, Qt::CaseInsensitive))
            return nullptr;
        const QString prefix = addHttpsScheme(survey);
        if (!link.startsWith(prefix, Qt::CaseInsensitive))
            return nullptr;
        const QUrl url(link);
        return std::make_unique<OpenSurveyCommand>(trimSlashes(url.path(QUrl::FullyDecoded)), QUrlQuery(url));
    }

    std::unique_ptr<UrlCommand> makeMiniAppCommand(const QString& link)
    {
        const auto templates = Ui::getUrlConfig().getTemplateDomains();
        auto ids = templates->keys();
        std::sort(ids.begin(), ids.end());
        for (const auto& id : std::as_const(ids))
        {
            const QString match = matchUrlTemplate(link, templates->value(id));
            if (match.isEmpty())
                continue;
            if (id == QLatin1String(vuziAppId) && link.contains(QLatin1String("/clicker")))
                continue;
            const QUrl templateUrl(addHttpsScheme(match));
            const QUrl url = makeUrlFromUserText(link);
            MiniApps::OpenParameters parameters;
            parameters.path = url.path(QUrl::FullyEncoded).mid(templateUrl.path(QUrl::FullyEncoded).size());
            parameters.query = url.query();
            parameters.fragment = url.fragment();
            return std::make_unique<OpenAppCommand>(id, parameters);
        }
        return nullptr;
    }

    bool askWithDontAskAgain(const QString& title, const QString& text, const QString& settingKey)
    {
        auto content = new CheckableInfoWidget();
        content->setText(QCoreApplication::translate("popup_window", "Don't ask me again"));
        content->setChecked(false);
        content->setInfoText(text);
        std::unique_ptr<Ui::GeneralDialog> dialog(new Ui::GeneralDialog(content, InterConnector::instance().getMainWindow()));
        dialog->setObjectName(QStringLiteral("dontAskAgainDialog"));
        dialog->addLabel(title, Qt::AlignLeft | Qt::AlignTop);
        dialog->addButtonsPair(QCoreApplication::translate("popup_window", "Cancel"), QCoreApplication::translate("popup_window", "Yes"));
        const bool accepted = dialog->showInCenter();
        if (accepted && content->isChecked())
        {
            auto settings = Ui::get_gui_settings();
            QMetaObject::invokeMethod(settings, [settings, settingKey]() { settings->setValue(settingKey, false); }, Qt::QueuedConnection);
        }
        return accepted;
    }

    void openCloudLink(const QString& link)
    {
        // The mini-apps container holds no cloud-disk app in this build: the link opens as any other.
        Q_UNUSED(cloudAppId)
        openUrl(link, OpenUrlConfirm::No, QString());
    }

    const QStringList& getSafeFileExtensions()
    {
        static const QStringList extensions = {
            QStringLiteral("txt"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("mp4"),
            QStringLiteral("pdf"), QStringLiteral("rtf"), QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("flv"),
            QStringLiteral("gif"), QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("mpeg"), QStringLiteral("mp3"),
        };
        return extensions;
    }

    void openFile(const QString& chatId, const QString& path, OpenFileMode mode)
    {
        const bool run = Features::isOpenFileOnClickEnabled() && mode == OpenFileMode::Open && !Logic::getContactListModel()->isPublic(chatId);
        if (!run)
        {
            showFileInFolder(path);
            return;
        }
        const bool ask = Ui::get_gui_settings()->getValue<bool>("show_warning_before_exec_files", true);
        if (ask && !getSafeFileExtensions().contains(QFileInfo(path).suffix(), Qt::CaseInsensitive))
        {
            if (!askWithDontAskAgain(QCoreApplication::translate("popup_window", "Run this file?"),
                                     QCoreApplication::translate("popup_window", "This file may be unsafe"),
                                     QStringLiteral("show_warning_before_exec_files")))
            {
                return;
            }
        }
        // The desktop's handler for the file's type opens it.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::toNativeSeparators(path)));
    }

    void showFileInFolder(const QString& path)
    {
        // The file manager selects the file when it serves the freedesktop interface; otherwise
        // the folder opens.
        const QUrl file = QUrl::fromLocalFile(QDir::toNativeSeparators(path));
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
        {
            QDesktopServices::openUrl(folder);
            return;
        }
        auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                   QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{file.toString()} << QString();
        // The GUI thread does not wait for the file manager.
        auto watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), qApp);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, folder]()
        {
            if (watcher->isError())
                QDesktopServices::openUrl(folder);
            watcher->deleteLater();
        });
    }
}
