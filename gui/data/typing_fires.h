#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace Logic
{
    // One chat member typing, with the time of the last "typing" event in ms since the epoch.
    struct TypingFires
    {
        QString aimId;
        QString chatterAimId;
        QString chatterName;
        qint64 time = 0;

        void refreshTime();
        // The display name of who types: the chatter, or the chat's contact in a one-to-one chat.
        QString getChatterName() const;
    };
}

namespace Ui
{
    // The running typing indications, swept by the dispatcher's typing timer.
    QList<Logic::TypingFires>& typingFiresList();
}

Q_DECLARE_METATYPE(Logic::TypingFires)
