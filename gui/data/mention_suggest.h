#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace core
{
    class coll_helper;
}

namespace Logic
{
    // One entry of the mention suggestions.
    struct MentionSuggest
    {
        MentionSuggest() = default;
        MentionSuggest(const QString& aimId, const QString& friendlyName, const QString& highlight, const QString& nick = {});
        // Reads one element of "suggests".
        explicit MentionSuggest(const core::coll_helper& collection);

        // An id with "@" is its own nick.
        void fixNick();
        bool isServiceEntry() const { return aimId.startsWith(u'~'); }

        QString aimId;
        QString friendlyName;
        QString nick;
        QString highlight;
    };
    using MentionsSuggests = QList<MentionSuggest>;
}

Q_DECLARE_METATYPE(Logic::MentionSuggest)
