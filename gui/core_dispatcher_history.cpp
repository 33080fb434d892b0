// The dispatcher's side of history traffic: message lists, changes, errors and dialog states.
#include "gui/core_dispatcher.h"

#include "gui/utils/inter_connector.h"

namespace Ui
{
    QString messagesBuddiesOptText(MessagesBuddiesOpt option)
    {
        switch (option)
        {
        case MessagesBuddiesOpt::Requested: return QStringLiteral("Requested option");
        case MessagesBuddiesOpt::Updated: return QStringLiteral("Updated option");
        case MessagesBuddiesOpt::RequestedByIds: return QStringLiteral("RequestedByIds option");
        case MessagesBuddiesOpt::FromServer: return QStringLiteral("FromServer option");
        case MessagesBuddiesOpt::DlgState: return QStringLiteral("DlgState option");
        case MessagesBuddiesOpt::Intro: return QStringLiteral("Intro option");
        case MessagesBuddiesOpt::Pending: return QStringLiteral("Pending option");
        case MessagesBuddiesOpt::Init: return QStringLiteral("Init option");
        case MessagesBuddiesOpt::MessageStatus: return QStringLiteral("MessageStatus option");
        case MessagesBuddiesOpt::Search: return QStringLiteral("Search option");
        case MessagesBuddiesOpt::Context: return QStringLiteral("Context option");
        }
        return QStringLiteral("invalid option");
    }

    void core_dispatcher::initHistoryMessageMap()
    {
        const auto list = [this](const char* name, MessagesBuddiesOpt option)
        {
            messagesMap_.emplace(name, [this, option](int64_t seq, core::coll_helper& helper) { onMessageBuddies(option, seq, helper); });
        };
        list("archive/messages/get/result", MessagesBuddiesOpt::Requested);
        list("archive/messages/pending", MessagesBuddiesOpt::Pending);
        registerHandler("archive/buddies/get/result", &core_dispatcher::onArchiveBuddiesGetResult);
        list("messages/received/dlg_state", MessagesBuddiesOpt::DlgState);
        registerHandler("messages/received/server", &core_dispatcher::onMessagesReceivedServer);
        list("messages/received/search_mode", MessagesBuddiesOpt::Search);
        registerHandler("messages/received/updated", &core_dispatcher::onMessagesReceivedUpdated);
        registerHandler("messages/received/patched/modified", &core_dispatcher::onMessagesReceivedPatchedModified);
        list("messages/received/init", MessagesBuddiesOpt::Init);
        list("messages/received/context", MessagesBuddiesOpt::Context);
        registerHandler("messages/load_after_search/error", &core_dispatcher::onMessagesLoadAfterSearchError);
        registerHandler("messages/context/error", &core_dispatcher::onMessagesContextError);
        list("messages/received/message_status", MessagesBuddiesOpt::MessageStatus);
        registerHandler("messages/del_up_to", &core_dispatcher::onMessagesDelUpTo);
        registerHandler("messages/clear", &core_dispatcher::onMessagesClear);
        registerHandler("messages/empty", &core_dispatcher::onMessagesEmpty);
        registerHandler("dlg_states", &core_dispatcher::onDlgStates);
        registerHandler("active_dialogs_are_empty", &core_dispatcher::onActiveDialogsAreEmpty);
        registerHandler("active_dialogs_sent", &core_dispatcher::onActiveDialogsSent);
        registerHandler("active_dialogs_hide", &core_dispatcher::onActiveDialogsHide);
        registerHandler("messages/received/senders", &core_dispatcher::onMessagesReceivedSenders);
    }

    void core_dispatcher::onMessageBuddies(MessagesBuddiesOpt option, int64_t seq, core::coll_helper& helper)
    {
        if (helper.is_value_exist("error"))
        {
            Q_EMIT messageAccessError(helper.get_value_as_int("error"));
            return;
        }

        const QString myAimId = helper.get_value_as_qstring("my_aimid");
        Data::MessagesData data = Data::unserializeMessages(helper, myAimId);

        Data::MessageBuddies list = data.messages;
        if (!data.introMessages.isEmpty() && !list.isEmpty() && data.introMessages.back()->id == list.front()->prev)
            list = data.introMessages + list;

        if (option == MessagesBuddiesOpt::MessageStatus)
        {
            for (const auto& message : std::as_const(list))
            {
                if (message->isOutgoing())
                {
                    Q_EMIT messagesSuccessfullySent();
                    break;
                }
            }
        }

        Q_EMIT messageBuddies(list, data.contact, option, data.havePending, seq, data.lastMsgInIndex);

        if (helper.is_value_exist("deleted"))
        {
            const int64_t lastDelivered = helper.is_value_exist("theirs_last_delivered") ? helper.get_value_as_int64("theirs_last_delivered") : -1;
            const int64_t lastRead = helper.is_value_exist("theirs_last_read") ? helper.get_value_as_int64("theirs_last_read") : -1;
            Data::MessageBuddies deleted;
            Data::unserializeMessageList(helper.get_value_as_array("deleted"), data.contact, myAimId, lastDelivered, lastRead, deleted, QString());
            if (option == MessagesBuddiesOpt::Pending)
                for (auto& message : deleted)
                    message->pending = true;
            Q_EMIT messagesDeleted(data.contact, deleted);
        }

        if (!data.modified.isEmpty())
            Q_EMIT messagesModified(data.contact, data.modified);
    }

    void core_dispatcher::onArchiveBuddiesGetResult(int64_t seq, core::coll_helper helper)
    {
        onMessageBuddies(helper.get_value_as_bool("updated") ? MessagesBuddiesOpt::Updated : MessagesBuddiesOpt::RequestedByIds, seq, helper);
    }

    void core_dispatcher::emitMessagesChanges(const Data::MessagesChanges& changes, int64_t seq, bool updated)
    {
        if (!changes.ids.isEmpty())
        {
            if (updated)
                Q_EMIT messageIdsUpdated(changes.ids, changes.contact, seq);
            else
                Q_EMIT messageIdsFromServer(changes.ids, changes.contact, seq);
        }
        if (!changes.deleted.isEmpty())
            Q_EMIT messagesDeleted(changes.contact, changes.deleted);
        if (!changes.modified.isEmpty())
            Q_EMIT messagesModified(changes.contact, changes.modified);
    }

    void core_dispatcher::onMessagesReceivedServer(int64_t seq, core::coll_helper helper)
    {
        emitMessagesChanges(Data::unserializeMessagesChanges(helper), seq, false);
    }

    void core_dispatcher::onMessagesReceivedUpdated(int64_t seq, core::coll_helper helper)
    {
        emitMessagesChanges(Data::unserializeMessagesChanges(helper), seq, true);
    }

    void core_dispatcher::onMessagesReceivedPatchedModified(int64_t, core::coll_helper helper)
    {
        Q_EMIT messagesPatched(Data::unserializePatchedIds(helper));
    }

    void core_dispatcher::onMessagesReceivedSenders(int64_t, core::coll_helper helper)
    {
        QStringList senders;
        for (const auto& sender : helper.get_value_as_qstring_list("senders"))
            if (const QString trimmed = sender.trimmed(); !trimmed.isEmpty())
                senders.push_back(trimmed);
        Q_EMIT messagesReceived(helper.get_value_as_qstring("aimid"), senders);
    }

    namespace
    {
        MessagesNetworkError networkError(const core::coll_helper& helper)
        {
            return helper.get_value_as_bool("is_network_error") ? MessagesNetworkError::Yes : MessagesNetworkError::No;
        }
    }

    void core_dispatcher::onMessagesContextError(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT messageContextError(helper.get_value_as_qstring("contact"), seq, helper.get_value_as_int64("id"), networkError(helper));
    }

    void core_dispatcher::onMessagesLoadAfterSearchError(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT messageLoadAfterSearchError(helper.get_value_as_qstring("contact"), seq, helper.get_value_as_int64("from"),
                                           helper.get_value_as_int64("count_later"), helper.get_value_as_int64("count_early"),
                                           networkError(helper));
    }

    void core_dispatcher::onMessagesDelUpTo(int64_t, core::coll_helper helper)
    {
        Q_EMIT messagesDeletedUpTo(helper.get_value_as_qstring("contact"), helper.get_value_as_int64("id"));
    }

    void core_dispatcher::onMessagesClear(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT messagesClear(helper.get_value_as_qstring("contact"), seq);
    }

    void core_dispatcher::onMessagesEmpty(int64_t seq, core::coll_helper helper)
    {
        Q_EMIT messagesEmpty(helper.get_value_as_qstring("contact"), seq);
    }

    void core_dispatcher::onDlgStates(int64_t, core::coll_helper helper)
    {
        const QString myAimId = helper.get_value_as_qstring("my_aimid");
        core::iarray* states = helper.get_value_as_array("dlg_states");
        if (!states)
            return;
        QList<Data::DlgState> list;
        list.reserve(states->size());
        for (int32_t i = 0; i < states->size(); ++i)
        {
            auto element = states->get_at(i);
            auto collection = element ? element->get_as_collection() : nullptr;
            const Data::DlgState state = Data::unserializeDlgState(core::coll_helper(collection, false), myAimId);
            if (state.draftText.isEmpty())
                Q_EMIT draft(state.aimid, state.draft);
            list.push_back(state);
        }
        Q_EMIT dlgStates(list);
    }

    void core_dispatcher::onActiveDialogsAreEmpty(int64_t, core::coll_helper)
    {
        Q_EMIT Utils::InterConnector::instance().showRecentsPlaceholder();
    }

    void core_dispatcher::onActiveDialogsHide(int64_t, core::coll_helper helper)
    {
        const bool close = !helper.is_value_exist("close_page") || helper.get_value_as_bool("close_page");
        Q_EMIT activeDialogHide(helper.get_value_as_qstring("contact"), close ? ClosePage::Yes : ClosePage::No);
    }

    void core_dispatcher::onActiveDialogsSent(int64_t, core::coll_helper helper)
    {
        if (helper.is_value_exist("dialogs_count") && helper.get_value_as_int("dialogs_count") != 0)
            return;
        // The chat list's own manager decides once it exists; without one there is nothing to show.
        Q_EMIT Utils::InterConnector::instance().hideRecentsPlaceholder();
    }

    qint64 core_dispatcher::getMessages(const QString& contact, const GetMessagesParams& params)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        collection.set_value_as_int64("from", params.from);
        collection.set_value_as_int64("count_early", params.countEarly);
        collection.set_value_as_int64("count_later", params.countLater);
        collection.set_value_as_bool("need_prefetch", params.needPrefetch);
        collection.set_value_as_bool("is_first_request", params.isFirstRequest);
        collection.set_value_as_bool("after_search", params.afterSearch);
        return postMessageToCore("archive/messages/get", collection.get());
    }

    void core_dispatcher::setLastRead(const QString& contact, qint64 messageId, int readMode)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        collection.set_value_as_int64("message", messageId);
        collection.set_value_as_bool("read_all", readMode == 1);
        postMessageToCore("dlg_state/set_last_read", collection.get());
    }

    qint64 core_dispatcher::setDialogOpened(const QString& contact, bool opened)
    {
        gui_coll_helper collection(createCollection(), true);
        collection.set_value_as_qstring("contact", contact);
        return postMessageToCore(opened ? "dialogs/add" : "dialogs/remove", collection.get());
    }
}
