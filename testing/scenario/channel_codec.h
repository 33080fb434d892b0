#pragma once

// The GUI-to-core channel written as JSON lines, so that a test in another process can speak to a
// client core exactly as the GUI does: named messages with collections, answered by named
// messages with collections.
//
// Requests carry typed values, one member per key, each an object with one member naming the
// kind: {"s": text}, {"b": bool}, {"i": int32}, {"l": int64}, {"u": uint32}, {"d": double},
// {"c": {typed members}} or {"a": [typed values]}.
// Core messages are read back the way the GUI reads them: by the keys it knows, each with the
// kind the core writes, nested collections and arrays included.

#include "core/iface.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace scenario
{
    // Fills `collection` from typed members; false with a reason for a value of no known kind.
    bool fill_collection(core::icollection* collection, const QJsonObject& typed, QString* error);

    // The keys of a core message that the GUI reads, as plain JSON values.
    QJsonObject read_collection(core::icollection* collection);
}
