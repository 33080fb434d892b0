#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace core
{
    class coll_helper;
}

namespace HistoryControl
{
    class VoipEventInfo;
    using VoipEventInfoSptr = std::shared_ptr<VoipEventInfo>;

    // The call event a message carries instead of text.
    class VoipEventInfo
    {
    public:
        // Reads the message's "voip" collection with the message's time and server time.
        static VoipEventInfoSptr make(const core::coll_helper& info, int32_t timestamp, int64_t serverTime);

        const QString& getSid() const { return sid_; }
        int32_t getType() const { return type_; }
        const QString& getContactAimid() const { return contactAimid_; }
        int32_t getDurationSec() const { return durationSec_; }
        bool isIncomingCall() const { return isIncoming_; }
        bool isVideoCall() const { return isVideo_; }
        const QStringList& getConferenceMembers() const { return conferenceMembers_; }
        bool isMissed() const { return isIncoming_ && type_ == 2; }
        int32_t getTimestamp() const { return timestamp_; }
        int64_t getServerTime() const { return serverTime_; }

    private:
        QString sid_;
        int32_t type_ = 0;
        QString contactAimid_;
        int32_t durationSec_ = 0;
        bool isIncoming_ = false;
        bool isVideo_ = false;
        QStringList conferenceMembers_;
        int32_t timestamp_ = 0;
        int64_t serverTime_ = 0;
    };
}
