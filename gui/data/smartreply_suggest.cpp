#include "gui/data/smartreply_suggest.h"

#include "gui/gui_coll_helper.h"

#include "common/config/configuration.h"

namespace Utils
{
    QString fileSharingUrl(const FileSharingId& id)
    {
        QString url = QStringLiteral("https://%1/%2").arg(config::get().url(config::urls::files_parser_url), id.fileId);
        if (id.sourceId)
            url += QStringLiteral("?source=") + *id.sourceId;
        return url;
    }
}

namespace Data
{
    void SmartreplySuggest::serialize(core::icollection* collection) const
    {
        Ui::gui_coll_helper c(collection, false);
        c.set_value_as_qstring("contact", contact);
        c.set_value_as_int64("msgId", msgId);
        c.set_value_as_int("type", type);
        if (const auto text = std::get_if<QString>(&data))
            c.set_value_as_qstring("data", *text);
        else if (const auto file = std::get_if<Utils::FileSharingId>(&data))
            c.set_value_as_qstring("data", file->fileId);
    }

    void SmartreplySuggest::unserialize(SmartreplySuggest& suggest, const core::coll_helper& c)
    {
        suggest.type = c.get_value_as_int("type");
        suggest.msgId = c.get_value_as_int64("msgId");
        suggest.contact = c.get_value_as_qstring("contact");
        const QString data = c.get_value_as_qstring("data");
        if (suggest.isStickerType())
            suggest.data = Utils::FileSharingId{data, std::nullopt};
        else
            suggest.data = data;
    }
}
