#include "gui/data/last_seen.h"

#include "core/collection_helper.h"
#include "gui/utils/translator.h"

#include <QtCore/QCoreApplication>

namespace Data
{
    LastSeen unserializeLastSeen(const core::coll_helper& collection)
    {
        LastSeen lastSeen;
        auto sub = collection.get_value_as_collection("lastseen");
        if (!sub)
            return lastSeen;
        const core::coll_helper c(sub, false);
        if (c.is_value_exist("time"))
            lastSeen.time = c.get_value_as_int64("time");
        const std::string state = c.get_value_as_string("state");
        if (state == "absent")
            lastSeen.state = LastSeen::State::absent;
        else if (state == "blocked")
            lastSeen.state = LastSeen::State::blocked;
        else if (state == "bot")
            lastSeen.state = LastSeen::State::bot;
        return lastSeen;
    }

    QString LastSeen::getStatusString(bool withoutPrefix) const
    {
        if (state == State::bot)
            return QCoreApplication::translate("state", "Bot");
        if (state == State::unavailable)
            return QCoreApplication::translate("state", "Status data is not available");

        const bool hasTime = time && *time >= 0;
        if (hasTime && *time == 0 && state == State::normal)
            return QCoreApplication::translate("state", "Online");
        if (!hasTime && state != State::absent && state != State::blocked)
            return {};
        if (state == State::blocked)
            return QCoreApplication::translate("state", "Blocked");
        if (state == State::absent)
            return QCoreApplication::translate("state", "Have never been here");
        if (!hasTime || *time <= 0)
            return {};

        QString text;
        const int64_t seconds = QDateTime::currentSecsSinceEpoch() - *time;
        if (seconds >= 3600)
        {
            text = Utils::GetTranslator()->formatRelativeDate(dateTime(), true);
        }
        else
        {
            const int64_t minutes = seconds / 60;
            if (minutes <= 0)
                text = QCoreApplication::translate("date", "just now");
            else
                text = Utils::Translator::getNumberString(int(minutes), QCoreApplication::translate("date", "%1 minute ago", "1"),
                                                          QCoreApplication::translate("date", "%1 minutes ago", "2"),
                                                          QCoreApplication::translate("date", "%1 minutes ago", "5"),
                                                          QCoreApplication::translate("date", "%1 minutes ago", "21"))
                           .arg(minutes);
        }
        if (!withoutPrefix && !text.isEmpty())
            text.prepend(QCoreApplication::translate("date", "Seen "));
        return text;
    }
}
