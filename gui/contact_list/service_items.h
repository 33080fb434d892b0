#pragma once
// Service entries of the chat list: rows that stand for a feed, not for a chat.

#include <QStringView>

namespace Logic
{
    inline constexpr QStringView threadsServiceId() { return u"~threads~"; }
    inline constexpr QStringView tasksServiceId() { return u"~tasks~"; }

    inline bool isServiceItemId(QStringView id)
    {
        return id == threadsServiceId() || id == tasksServiceId();
    }
}
