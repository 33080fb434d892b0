#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <utility>

namespace core
{
    class coll_helper;
}

namespace HistoryControl
{
    // The file part of one message, or of one file of a file group, as the core sends it.
    class FileSharingInfo
    {
    public:
        // Content type and subtype.
        using ContentType = std::pair<int, int>;

        FileSharingInfo(const core::coll_helper& info, const QString& fileIdInGroup);

        bool isOutgoing() const { return outgoing_; }
        const QString& localPath() const { return localPath_; }
        bool hasLocalPath() const { return !localPath_.isEmpty(); }
        QSize size() const { return size_ ? *size_ : QSize(); }
        bool hasSize() const { return size_ != nullptr; }
        const QString& uri() const { return uri_; }
        bool hasUri() const { return !uri_.isEmpty(); }
        void setUri(const QString& uri) { uri_ = uri; }
        const QString& uploadingId() const { return uploadingId_; }
        const ContentType& contentType() const { return *contentType_; }
        void setContentType(const ContentType& type) { *contentType_ = type; }
        std::optional<qint64> duration() const { return duration_; }
        int uploadError() const { return uploadError_; }
        void setUploadError(int error) { uploadError_ = error; }
        QString toLogString() const;

    private:
        bool outgoing_ = false;
        QString localPath_;
        std::unique_ptr<QSize> size_;
        QString uri_;
        QString uploadingId_;
        std::unique_ptr<ContentType> contentType_;
        std::optional<qint64> duration_;
        int uploadError_ = 0;
    };

    using FileSharingInfoSptr = std::shared_ptr<FileSharingInfo>;
}
