#include "core/wim/loader/web_file_info.h"

#include "core/collection_helper.h"

namespace core::wim
{
    void web_file_info::serialize(coll_helper& coll) const
    {
        const auto text = [&coll](std::string_view key, const QString& value) {
            if (!value.isEmpty())
                coll.set_value_as_qstring(key, value);
        };
        coll.set_value_as_int64("file_size", file_size);
        if (!file_name.empty())
            coll.set_value_as_qstring("file_name", QString::fromStdWString(file_name));
        text("file_name_short", file_name_short);
        text("file_url", file_url);
        coll.set_value_as_bool("is_previewable", is_previewable);
        coll.set_value_as_bool("played", played);
        text("file_dlink", file_dlink);
        text("mime", mime);
        text("md5", md5);
        text("file_preview", file_preview);
        text("file_preview_2k", file_preview_2k);
        text("file_id", file_id);
        coll.set_value_as_int64("bytes_transfer", bytes_transfer);
    }
}
