#pragma once
// Records carried by the signal hub's signals whose owning areas are not in this build yet;
// each holds only what the hub's users pass through it.

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include "gui/data/smartreply_suggest.h"

#include <memory>
#include <optional>

namespace Utils
{
    // The pair of integers matched against a dialog's ignored reject reasons.
    struct CloseWindowInfo
    {
        int initiator = -1;
        int reason = 1;

        bool operator==(const CloseWindowInfo&) const = default;
    };

    // A chat and whether its scheduled messages are meant.
    struct ContactKey
    {
        QString aimId;
        bool isScheduled = false;

        bool operator==(const ContactKey&) const = default;
    };

    namespace MiniApps
    {
        struct MailtoParameters
        {
            QString to;
            QString cc;
            QString bcc;
            QString subject;
            QString body;
            QStringList attachments;
        };

        struct CalendarEventParameters
        {
            QString subject;
            QString description;
            qint64 start = 0;
            qint64 end = 0;
        };

        // Where inside a mini-app to open: path, query and fragment.
        struct OpenParameters
        {
            QString path;
            QString query;
            QString fragment;
        };
    }
}

namespace Ui
{
    enum class MediaContentType
    {
        Invalid,
        ImageVideo,
        Video,
        Files,
        Links,
        Voice,
    };

    using highlightsV = QVector<QString>;

    class PageBase;
}

namespace HistoryControl
{
    class ChatEventInfo;
    using ChatEventInfoSptr = std::shared_ptr<ChatEventInfo>;
}

Q_DECLARE_METATYPE(Utils::CloseWindowInfo)
Q_DECLARE_METATYPE(Utils::ContactKey)
Q_DECLARE_METATYPE(Utils::FileSharingId)
Q_DECLARE_METATYPE(Utils::MiniApps::MailtoParameters)
Q_DECLARE_METATYPE(Utils::MiniApps::CalendarEventParameters)
Q_DECLARE_METATYPE(Utils::MiniApps::OpenParameters)
Q_DECLARE_METATYPE(Ui::MediaContentType)
Q_DECLARE_METATYPE(HistoryControl::ChatEventInfoSptr)
