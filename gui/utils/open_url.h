#pragma once
// Opening links: the client's own links inside the client, anything else in the system's
// default handler with the user's consent; and opening received files.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>

class UrlCommand;

namespace Utils
{
    enum class OpenUrlConfirm
    {
        No = 0,
        Yes = 1,
    };

    void openUrl(QStringView link, OpenUrlConfirm confirm = OpenUrlConfirm::Yes, const QString& origin = {});
    void openUrl(const QString& link, OpenUrlConfirm confirm = OpenUrlConfirm::Yes, const QString& origin = {});

    QUrl makeUrlFromUserText(const QString& text);
    QString toAceHost(const QString& host);

    std::unique_ptr<UrlCommand> makeSharedMiniAppCommand(const QString& link);
    std::unique_ptr<UrlCommand> makeSurveyCommand(const QString& link);
    std::unique_ptr<UrlCommand> makeMiniAppCommand(const QString& link);

    bool askWithDontAskAgain(const QString& title, const QString& text, const QString& settingKey);
    void openCloudLink(const QString& link);

    const QStringList& getSafeFileExtensions();
    enum class OpenFileMode
    {
        ShowInFolder = 0,
        Open = 1,
    };
    void openFile(const QString& chatId, const QString& path, OpenFileMode mode);
    void showFileInFolder(const QString& path);
}
