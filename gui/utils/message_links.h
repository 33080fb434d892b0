#pragma once
// The one road by which the GUI opens a chat, a profile or a message, with the access checks
// and the toasts that say why a message cannot be shown.

#include <QtCore/QString>

namespace Utils
{
    enum class OpenDOPParam
    {
        aimid = 0,
        stamp = 1,
    };

    enum class OpenDOPResult
    {
        dialog = 0,
        profile = 1,
    };

    void openDialogWithContact(const QString& id, qint64 messageId = -1, bool select = true);
    OpenDOPResult openDialogOrProfile(const QString& text, OpenDOPParam param = OpenDOPParam::aimid);
    void openMessageLink(const QString& stamp, qint64 messageId, qint64 threadMessageId = -1);
    void checkAndOpenMessageLink(bool youBlocked, bool youPending, bool isPublic, bool joinModeration, const QString& role,
                                 const QString& chatId, qint64 messageId, qint64 threadMessageId);
    void checkAndOpenChatMessage(const QString& chatId, qint64 messageId);
    void showChatInfoError(int code);
    void cancelJoinRequest(const QString& chatId);
    // 105: moved into the archive, 106: moved out; entryPoint "context_menu" or "chat_settings".
    void sendArchiveStatistics(int event, const QString& chatId, const QString& entryPoint);
}
