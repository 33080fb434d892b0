#include "gui/data/mention_suggest.h"

#include "core/collection_helper.h"

namespace Logic
{
    MentionSuggest::MentionSuggest(const QString& id, const QString& friendly, const QString& found, const QString& nickName)
        : aimId(id), friendlyName(friendly), nick(nickName), highlight(found)
    {
        fixNick();
    }

    MentionSuggest::MentionSuggest(const core::coll_helper& c)
        : aimId(c.get_value_as_qstring("aimid")), friendlyName(c.get_value_as_qstring("friendly")), nick(c.get_value_as_qstring("nick"))
    {
        fixNick();
    }

    void MentionSuggest::fixNick()
    {
        if (aimId.contains(u'@'))
            nick = aimId;
    }
}
