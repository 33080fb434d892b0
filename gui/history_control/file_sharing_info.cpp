#include "gui/history_control/file_sharing_info.h"

#include "core/collection_helper.h"

namespace HistoryControl
{
    FileSharingInfo::FileSharingInfo(const core::coll_helper& info, const QString& fileIdInGroup)
        : contentType_(std::make_unique<ContentType>(1, 1))
    {
        outgoing_ = info.get_value_as_bool("outgoing");
        uploadingId_ = info.get_value_as_qstring("uploading_id");
        if (!uploadingId_.isEmpty() && !fileIdInGroup.isEmpty())
            uploadingId_ += u'~' + fileIdInGroup;
        if (info.is_value_exist("local_path"))
            localPath_ = info.get_value_as_qstring("local_path");
        else
            uri_ = info.get_value_as_qstring("uri");

        if (info.is_value_exist("content_type"))
        {
            *contentType_ = {info.get_value_as_int("content_type"), info.get_value_as_int("content_subtype")};
            if (contentType_->first != 5)
                size_ = std::make_unique<QSize>(info.get_value_as_int("width"), info.get_value_as_int("height"));
        }
        else
        {
            if (info.is_value_exist("base_content_type"))
                contentType_->first = info.get_value_as_int("base_content_type");
            if (info.is_value_exist("duration"))
                duration_ = info.get_value_as_int64("duration");
        }
    }

    QString FileSharingInfo::toLogString() const
    {
        return QStringLiteral("\toutgoing=<") + (outgoing_ ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(">\n\tlocal_path=<") + localPath_
               + QStringLiteral(">\n\tuploading_id=<") + uploadingId_ + QStringLiteral(">\n\turi=<") + uri_ + u'>';
    }
}
