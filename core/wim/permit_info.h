#pragma once

// Which contacts the user ignores or blocks, as the server tells it, with the names that came
// along. Ignored and blocked contacts are hidden alike, so they share one set.

#include <memory>

#include <QSet>
#include <QString>

#include <rapidjson/document.h>

#include "core/archive/persons.h"

namespace core::wim
{
    class permit_info
    {
    public:
        permit_info();
        virtual ~permit_info() = default;

        // Reads "blocks" and "ignores" (arrays of ids) and the "persons"; 5 when the object
        // has neither array.
        int32_t unserialize(const rapidjson::Value& node);

        const QSet<QString>& get_ignore_list() const { return ignore_list_; }
        const std::shared_ptr<archive::persons_map>& get_persons() const { return persons_; }

    private:
        QSet<QString> ignore_list_;
        std::shared_ptr<archive::persons_map> persons_;
    };
}
