#include "gui/utils/chat_roles.h"

#include "common/utils/chat_id.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/data/my_info.h"
#include "gui/utils/features.h"

#include <QtCore/QDateTime>

namespace Utils
{
    bool isChatMemberRole(const QString& role)
    {
        return role == u"admin" || role == u"moder" || role == u"member" || role == u"readonly";
    }

    QString chatTypeName(const QString& id)
    {
        const auto model = Logic::getContactListModel();
        if (model->isThread(id))
            return QStringLiteral("thread");
        if (isChat(id))
            return model->isChannel(id) ? QStringLiteral("channel") : QStringLiteral("group");
        return QStringLiteral("dialog");
    }

    bool canShowReactionsList(const QString& chatId)
    {
        const auto model = Logic::getContactListModel();
        if (model->isThread(chatId))
            return true;
        const QString role = model->getYourRole(chatId);
        if (!isChat(chatId) || role.isEmpty() || role == u"notamember")
            return false;
        if (!model->isChannel(chatId))
            return true;
        return role == u"admin" || role == u"moder";
    }

    bool canShowSmartreplies(const QString& chatId)
    {
        if (!Features::isSmartreplyForSuggestsEnabled())
            return false;
        // Message multi-selection belongs to the message list, which this build does not have:
        // no chat is ever in it.
        if (Logic::getIgnoreModel()->items().contains(chatId))
            return false;
        if (!isChat(chatId))
            return true;
        const auto model = Logic::getContactListModel();
        return model->contains(chatId) && !model->isReadonly(chatId);
    }

    bool isWithinTimeLimit(qint64 messageTime, qint64 limit)
    {
        if (limit == -1)
            return true;
        if (limit == 0)
            return false;
        const qint64 now = QDateTime::currentSecsSinceEpoch() - Ui::MyInfo()->timeOffset();
        return messageTime - 1 <= now && now - 1 < messageTime + limit;
    }

    bool isMessageDeletable(qint64 messageTime) { return isWithinTimeLimit(messageTime, Features::messageDeleteTimeLimit()); }
    bool isMessageEditable(qint64 messageTime) { return isWithinTimeLimit(messageTime, Features::messageEditTimeLimit()); }
}
