#include "gui/utils/message_links.h"

#include "common/utils/chat_id.h"
#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/controls/general_dialog.h"
#include "gui/controls/toast.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "gui/gui_settings.h"
#include "gui/data/my_info.h"
#include "gui/search/info_storage.h"
#include "gui/data/chat_info.h"
#include "gui/utils/chat_roles.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/small_dialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

namespace
{
    enum class Toast
    {
        messageAbsent,
        noAccess,
        youBlocked,
        noChatOrChannel,
        unavailable,
        notExists,
    };

    void showToast(Toast toast)
    {
        QString text;
        QString key;
        switch (toast)
        {
        case Toast::messageAbsent:
            text = QCoreApplication::translate("groupchats", "The message was not found");
            key = QStringLiteral("messageAbsent");
            break;
        case Toast::noAccess:
            text = QCoreApplication::translate("groupchats", "You do not have access to the group or channel to view the message");
            key = QStringLiteral("noAccess");
            break;
        case Toast::youBlocked:
            text = QCoreApplication::translate("groupchats", "You are blocked in the chat or channel, so you cannot view the message");
            key = QStringLiteral("youBlocked");
            break;
        case Toast::noChatOrChannel:
            text = QCoreApplication::translate("groupchats", "There is no chat or channel with that name");
            key = QStringLiteral("noChatOrChannel");
            break;
        case Toast::unavailable:
            text = QCoreApplication::translate("groupchats", "Chat information is unavailable now, please try again later");
            break;
        case Toast::notExists:
            text = QCoreApplication::translate("groupchats", "Chat does not exist or it is hidden by privacy settings");
            break;
        }
        Utils::showToastOverPage(text, 1, key);
    }

    // Replies come back to the page that asked; until the messenger page exists, the main window.
    const QObject* replyReceiver()
    {
        return Utils::InterConnector::instance().getMainWindow();
    }

    qint64 postChatInfoByStamp(const QString& stamp, Ui::core_dispatcher::message_processed_callback callback)
    {
        auto dispatcher = Ui::GetDispatcher();
        Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
        collection.set_value_as_qstring("stamp", stamp);
        collection.set_value_as_int("limit", 0);
        return dispatcher->postMessageToCore("chats/info/get", collection.get(), replyReceiver(), std::move(callback));
    }

    qint64 postMessageContext(const QString& chatId, qint64 messageId, Ui::core_dispatcher::message_processed_callback callback)
    {
        auto dispatcher = Ui::GetDispatcher();
        Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
        collection.set_value_as_qstring("contact", chatId);
        collection.set_value_as_int64("msgid", messageId);
        return dispatcher->postMessageToCore("messages/context/get", collection.get(), replyReceiver(), std::move(callback));
    }

    // The first message of that id that is not deleted: the messages (with the pending ones)
    // first, then the intro messages, then the modified ones.
    Data::MessageBuddySptr findMessage(core::icollection* reply, qint64 messageId)
    {
        if (!reply)
            return nullptr;
        const core::coll_helper helper(reply, false);
        const auto data = Data::unserializeMessages(helper, helper.get_value_as_qstring("my_aimid"));
        for (const auto* list : {&data.messages, &data.introMessages, &data.modified})
        {
            for (const auto& message : *list)
            {
                if (message && message->id == messageId && !message->deleted)
                    return message->isChatEvent() ? nullptr : message;
            }
        }
        return nullptr;
    }

    bool dispatcherAvailable()
    {
        return Ui::GetDispatcher() != nullptr;
    }
}

namespace Utils
{
    void openDialogWithContact(const QString& id, qint64 messageId, bool select)
    {
        Logic::getFriendlyContainer()->requestIdInfo(id);
        Q_EMIT InterConnector::instance().addPageToDialogHistory(Logic::getContactListModel()->selectedContact());
        InterConnector::instance().openDialog(id, messageId, select, false);
    }

    OpenDOPResult openDialogOrProfile(const QString& text, OpenDOPParam param)
    {
        auto& hub = InterConnector::instance();
        if (Ui::get_gui_settings()->getValue<bool>("fast_drop_search_results", false))
            Q_EMIT hub.fastDropSearch();
        Q_EMIT hub.closeAnySemitransparentWindow(CloseWindowInfo{-1, 1});

        if (param == OpenDOPParam::stamp)
        {
            auto dispatcher = Ui::GetDispatcher();
            const QString id = dispatcher ? dispatcher->getInfoStorage()->aimIdByStamp(text) : QString();
            if (!id.isEmpty())
            {
                openDialogWithContact(id, -1, true);
            }
            else if (dispatcher)
            {
                postChatInfoByStamp(text, [](core::icollection* reply)
                {
                    if (!reply)
                        return;
                    const core::coll_helper helper(reply, false);
                    if (const int error = helper.get_value_as_int("error"); error != 0)
                    {
                        showToast(error == 2 ? Toast::unavailable : Toast::notExists);
                        return;
                    }
                    const QString aimId = helper.get_value_as_qstring("aimid");
                    if (aimId.isEmpty())
                        return;
                    if (auto d = Ui::GetDispatcher())
                        d->onChatInfo(0, helper);
                    openDialogWithContact(aimId, -1, true);
                });
            }
            return OpenDOPResult::dialog;
        }

        const auto model = Logic::getContactListModel();
        const bool unknownPerson = !isChat(text) && !model->contains(text);
        // The messenger page is the only page of this build's signed-in window.
        const bool selectedShown = hub.getMainWindow() && hub.getMainWindow()->isVisible() && model->selectedContact() == text;
        if (unknownPerson || selectedShown)
        {
            Q_EMIT hub.profileSettingsShow(text);
            return OpenDOPResult::profile;
        }
        openDialogWithContact(text, -1, true);
        return OpenDOPResult::dialog;
    }

    void openMessageLink(const QString& stamp, qint64 messageId, qint64 threadMessageId)
    {
        auto dispatcher = Ui::GetDispatcher();
        if (!dispatcher)
            return;
        const auto storage = dispatcher->getInfoStorage();
        const QString id = storage->aimIdByStamp(stamp);
        const auto info = id.isEmpty() ? std::nullopt : storage->getChatInfo(id);
        if (!info)
        {
            postChatInfoByStamp(stamp, [messageId, threadMessageId](core::icollection* reply)
            {
                if (!reply)
                    return;
                const core::coll_helper helper(reply, false);
                if (const int error = helper.get_value_as_int("error"); error != 0)
                {
                    showChatInfoError(error);
                    return;
                }
                const auto chat = Data::unserializeChatInfo(helper);
                if (chat.aimId.isEmpty())
                    return;
                if (auto d = Ui::GetDispatcher())
                    d->onChatInfo(0, helper);
                checkAndOpenMessageLink(chat.youBlocked, chat.youPending, chat.isPublic, chat.joinModeration, chat.yourRole, chat.aimId, messageId, threadMessageId);
            });
            return;
        }
        checkAndOpenMessageLink(storage->isYouBlocked(id) || info->youBlocked, info->youPending, info->isPublic, info->joinModeration, info->yourRole,
                                id, messageId, threadMessageId);
    }

    void checkAndOpenMessageLink(bool youBlocked, bool youPending, bool isPublic, bool joinModeration, const QString& role,
                                 const QString& chatId, qint64 messageId, qint64 threadMessageId)
    {
        if (youPending)
        {
            openDialogWithContact(chatId, -1, true);
            return;
        }
        if (youBlocked)
        {
            showToast(Toast::youBlocked);
            return;
        }
        if (!isChatMemberRole(role))
        {
            if (!isPublic)
            {
                showToast(Toast::noAccess);
                return;
            }
            if (joinModeration)
            {
                openDialogWithContact(chatId, -1, true);
                return;
            }
        }
        if (!dispatcherAvailable())
            return;

        postMessageContext(chatId, messageId, [chatId, messageId, threadMessageId](core::icollection* reply)
        {
            const auto message = findMessage(reply, messageId);
            if (!message)
            {
                openDialogWithContact(chatId, -1, true);
                showToast(Toast::messageAbsent);
                return;
            }
            openDialogWithContact(chatId, messageId, true);
            if (threadMessageId == -1 || message->threadId.isEmpty() || !dispatcherAvailable())
                return;

            const QString threadId = message->threadId;
            postMessageContext(threadId, threadMessageId, [chatId, threadId, threadMessageId](core::icollection* threadReply)
            {
                const auto threadMessage = findMessage(threadReply, threadMessageId);
                auto& hub = InterConnector::instance();
                Q_EMIT hub.openThread(threadId, threadMessageId, chatId);
                if (!threadMessage)
                {
                    showToast(Toast::messageAbsent);
                    return;
                }
                Q_EMIT hub.scrollThreadToMsg(threadId, threadMessageId, {});
            });
        });
    }

    void checkAndOpenChatMessage(const QString& chatId, qint64 messageId)
    {
        if (chatId.isEmpty() || messageId == -1)
        {
            showToast(Toast::messageAbsent);
            qWarning("invalid message info: contact=%s, id=%lld", chatId.toUtf8().constData(), static_cast<long long>(messageId));
            return;
        }
        if (!dispatcherAvailable())
            return;
        postMessageContext(chatId, messageId, [chatId, messageId](core::icollection* reply)
        {
            if (!findMessage(reply, messageId))
            {
                showToast(Toast::messageAbsent);
                return;
            }
            openDialogWithContact(chatId, messageId, true);
        });
    }

    void showChatInfoError(int code)
    {
        switch (code)
        {
        case 2:
            showToast(Toast::unavailable);
            break;
        case 3:
            showToast(Toast::noAccess);
            break;
        case 4:
            showToast(Toast::youBlocked);
            break;
        case 5:
            showToast(Toast::noChatOrChannel);
            break;
        default:
            showToast(Toast::notExists);
            break;
        }
    }

    void cancelJoinRequest(const QString& chatId)
    {
        if (chatId.isEmpty())
            return;
        const bool channel = Logic::getContactListModel()->isChannel(chatId);
        const QString text = channel ? QCoreApplication::translate("popup_window", "After canceling the request, the channel will disappear from the chat list")
                                     : QCoreApplication::translate("popup_window", "After canceling the request, the group will disappear from the chat list");
        std::unique_ptr<Ui::GeneralDialog> dialog(makeDialogWithButtons(QCoreApplication::translate("popup_window", "Cancel"),
                                                                        QCoreApplication::translate("popup_window", "Yes"), text,
                                                                        QCoreApplication::translate("popup_window", "Cancel request?")));
        dialog->raise();
        if (!dialog->showInCenter())
            return;
        if (auto dispatcher = Ui::GetDispatcher())
        {
            Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
            collection.set_value_as_qstring("sn", chatId);
            dispatcher->postMessageToCore("livechat/join/cancel", collection.get());
        }
    }

    void sendArchiveStatistics(int event, const QString& chatId, const QString& entryPoint)
    {
        auto dispatcher = Ui::GetDispatcher();
        if (!dispatcher)
            return;
        const auto model = Logic::getContactListModel();
        const std::map<QString, QVariant> properties = {
            {QStringLiteral("userId"), Ui::MyInfo()->aimId()},
            {QStringLiteral("chatId"), chatId},
            {QStringLiteral("chatType"), chatTypeName(chatId)},
            {QStringLiteral("unreadCount"), model->getUnreadCount(chatId)},
            {QStringLiteral("hasMention"), model->hasUnreadMentions(chatId)},
            {QStringLiteral("entryPoint"), entryPoint},
        };
        dispatcher->postStatsToCore(event, properties);
    }
}
