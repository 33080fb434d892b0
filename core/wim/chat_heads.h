#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QList>
#include <QString>

#include "core/archive/persons.h"

namespace core::wim
{
    // In one chat, at which message each member's head stands.
    struct chat_heads
    {
        // Message id to the members whose heads stand there, in the server's order.
        std::map<int64_t, QList<QString>> heads;
        QString chat;
        // The update replaces everything known for the chat.
        bool reset_state = false;
        std::shared_ptr<archive::persons_map> persons = std::make_shared<archive::persons_map>();

        // Folds a later update of the same chat in: a member stands where the later update puts it,
        // before those that were there already; messages left with nobody are dropped.
        void merge(const chat_heads& source);
    };
}
