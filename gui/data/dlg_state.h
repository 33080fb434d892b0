#pragma once

#include "gui/data/message_reader.h"
#include "gui/data/thread_update.h"
#include "gui/data/typing_fires.h"
#include "gui/history_control/message_preview.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The result of a file's DLP check.
enum class FileDlpCheckResult : int32_t
{
    allowed = 0,
    blocked = 1,
    inProgress = 2,
    unknown = 3,
};
Q_DECLARE_METATYPE(FileDlpCheckResult)

namespace Data
{
    // One reader of a dialog's last message.
    struct DlgStateHead
    {
        QString aimId;
        QString friendly;

        bool operator==(const DlgStateHead& other) const = default;
    };

    using TypingsVector = QList<Logic::TypingFires>;
}

Q_DECLARE_METATYPE(Data::DlgStateHead)

namespace Data
{
    // One dialog as the chat list shows it.
    class DlgState
    {
        Q_GADGET
        Q_PROPERTY(QString aimid MEMBER aimid)
        Q_PROPERTY(qint64 unreadCount MEMBER unreadCount)
        Q_PROPERTY(qint64 lastReadMention MEMBER lastReadMention)
        Q_PROPERTY(qint64 lastMsgId MEMBER lastMsgId)
        Q_PROPERTY(qint64 yoursLastRead MEMBER yoursLastRead)
        Q_PROPERTY(qint64 theirsLastRead MEMBER theirsLastRead)
        Q_PROPERTY(qint64 theirsLastDelivered MEMBER theirsLastDelivered)
        Q_PROPERTY(qint64 delUpTo MEMBER delUpTo)
        Q_PROPERTY(int time MEMBER time)
        Q_PROPERTY(int serverTime MEMBER serverTime)
        Q_PROPERTY(int unreadMentionsCount MEMBER unreadMentionsCount)
        Q_PROPERTY(qint64 requestId MEMBER requestId)
        Q_PROPERTY(qint64 mentionMsgId MEMBER mentionMsgId)
        Q_PROPERTY(bool outgoing MEMBER outgoing)
        Q_PROPERTY(bool chat MEMBER chat)
        Q_PROPERTY(bool visible MEMBER visible)
        Q_PROPERTY(bool official MEMBER official)
        Q_PROPERTY(bool attention MEMBER attention)
        Q_PROPERTY(bool isLastMessageDelivered MEMBER isLastMessageDelivered)
        Q_PROPERTY(bool hasMentionMe MEMBER hasMentionMe)
        Q_PROPERTY(bool mentionAlert MEMBER mentionAlert)
        Q_PROPERTY(bool noRecentsUpdate MEMBER noRecentsUpdate)
        Q_PROPERTY(bool isHidden MEMBER isHidden)
        Q_PROPERTY(bool hasReactionIndicators MEMBER hasReactionIndicators)
        Q_PROPERTY(QString senderAimId MEMBER senderAimId)
        Q_PROPERTY(QString lastMessageFriendly MEMBER lastMessageFriendly)
        Q_PROPERTY(QString friendly MEMBER friendly)
        Q_PROPERTY(QString senderNick MEMBER senderNick)
        Q_PROPERTY(QString vuziId MEMBER vuziId)
        Q_PROPERTY(QString header MEMBER header)
        Q_PROPERTY(QString infoVersion MEMBER infoVersion)
        Q_PROPERTY(QString membersVersion MEMBER membersVersion)
        Q_PROPERTY(QString draftText MEMBER draftText)
        Q_PROPERTY(QString text MEMBER text_)
        Q_PROPERTY(Data::MessageBuddySptr lastMessage READ getLastMessage WRITE setLastMessage)
        Q_PROPERTY(Data::MessageBuddies pinnedMessages READ getPinnedMessages WRITE setPinnedMessages)
        Q_PROPERTY(Data::ParentTopicSptr parentTopic READ getParentTopic WRITE setParentTopic)
        Q_PROPERTY(QList<Data::DlgStateHead> heads MEMBER heads)
        Q_PROPERTY(Data::TypingsVector typings READ getTypings WRITE setTypings)
        Q_PROPERTY(Ui::MediaType mediaType MEMBER mediaType)
        Q_PROPERTY(Data::Draft draft READ getDraft WRITE setDraft)
        Q_PROPERTY(FileDlpCheckResult lastMessageFileDlpResult MEMBER lastMessageFileDlpResult)
        Q_PROPERTY(QStringList links MEMBER links)

    public:
        enum class ServiceType : int32_t
        {
            none = 0,
            threadsFeed = 1,
            tasks = 2,
            scheduledMessages = 3,
        };

        DlgState() = default;

        bool operator==(const DlgState& other) const { return aimid == other.aimid; }
        bool operator!=(const DlgState& other) const { return !(*this == other); }

        const QString& getText() const { return text_; }
        void setText(QString text) { text_ = std::move(text); }
        bool hasLastMsgId() const { return lastMsgId > 0; }
        bool hasText() const { return !text_.isEmpty(); }
        bool hasParentTopic() const { return parentTopic_ != nullptr; }
        ServiceType serviceType() const { return serviceType_; }
        void setServiceType(ServiceType type) { serviceType_ = type; }

        MessageBuddySptr getLastMessage() const { return lastMessage_; }
        void setLastMessage(MessageBuddySptr message) { lastMessage_ = std::move(message); }
        MessageBuddies getPinnedMessages() const { return pinnedMessages_; }
        void setPinnedMessages(MessageBuddies messages) { pinnedMessages_ = std::move(messages); }
        ParentTopicSptr getParentTopic() const { return parentTopic_; }
        void setParentTopic(ParentTopicSptr topic) { parentTopic_ = std::move(topic); }

        TypingsVector getTypings() const { return typings; }
        void setTypings(TypingsVector value) { typings = std::move(value); }
        Draft getDraft() const { return draft; }
        void setDraft(Draft value) { draft = std::move(value); }

        // The first word of each typing person's name, joined with ", ".
        QString typingsText() const;

        QString aimid;
        qint64 unreadCount = 0;
        qint64 lastReadMention = -1;
        qint64 lastMsgId = -1;
        qint64 yoursLastRead = -1;
        qint64 theirsLastRead = -1;
        qint64 theirsLastDelivered = -1;
        qint64 delUpTo = -1;
        int32_t time = -1;
        int32_t serverTime = -1;
        bool outgoing = false;
        bool chat = false;
        bool visible = true;
        bool official = false;
        bool attention = false;
        bool isLastMessageDelivered = true;
        QString senderAimId;
        QString lastMessageFriendly;
        QString senderNick;
        QString friendly;
        qint64 requestId = -1;
        qint64 mentionMsgId = -1;
        QString vuziId;
        QString header;
        QString infoVersion;
        QString membersVersion;
        FileDlpCheckResult lastMessageFileDlpResult = FileDlpCheckResult::unknown;
        QStringList links;
        bool hasMentionMe = false;
        int32_t unreadMentionsCount = 0;
        bool mentionAlert = false;
        bool suspicious = false;
        bool stranger = false;
        bool noRecentsUpdate = false;
        bool hasReactionIndicators = false;
        bool isHidden = false;
        bool isArchived = false;
        bool isMuted = false;
        QList<DlgStateHead> heads;
        TypingsVector typings;
        Ui::MediaType mediaType = Ui::MediaType::noMedia;
        Draft draft;
        QString draftText;
        // Kind of scheduled-messages alert: 0 none, 1 sent, 2 failed.
        int32_t scheduledNotice = 0;

    private:
        MessageBuddies pinnedMessages_;
        MessageBuddySptr lastMessage_;
        ParentTopicSptr parentTopic_;
        ServiceType serviceType_ = ServiceType::none;
        QString text_;
    };

    // Whether the dialog's draft line is shown.
    bool isDraftShown(const DlgState& state);

    // One element of the core's "dlg_states", read with the signed-in user's id.
    DlgState unserializeDlgState(const core::coll_helper& collection, const QString& myAimId);
}

Q_DECLARE_METATYPE(Data::DlgState)
