#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QSize>
#include <QtCore/QString>

namespace Data
{
    enum class LinkContentKind : int32_t
    {
        none = 0,
        article = 1,
        articleVideo = 2,
        articleGif = 3,
        image = 4,
        video = 5,
        gif = 6,
        file = 7,
    };

    // The metadata of a link or an image preview.
    class LinkMetadata
    {
    public:
        LinkMetadata() = default;
        LinkMetadata(const QString& title, const QString& annotation, const QString& contentType, const QString& previewUri,
                     const QString& faviconUri, const QSize& previewSize, const QString& downloadUri, int64_t fileSize,
                     const QSize& originSize, const QString& fileName, const QString& fileFormat);

        const QString& getTitle() const { return title_; }
        const QString& getAnnotation() const { return annotation_; }
        const QString& getDownloadUri() const { return downloadUri_; }
        const QString& getContentType() const { return contentType_; }
        const QString& getPreviewUri() const { return previewUri_; }
        const QString& getFaviconUri() const { return faviconUri_; }
        const QString& getFileName() const { return fileName_; }
        const QString& getFileFormat() const { return fileFormat_; }
        QSize getPreviewSize() const { return previewSize_; }
        int64_t getFileSize() const { return fileSize_; }
        QSize getOriginSize() const { return originSize_; }
        LinkContentKind getContentKind() const { return contentKind_; }

        // The kind named by a content type, compared exactly.
        static LinkContentKind kindOf(const QString& contentType);

    private:
        QString title_;
        QString annotation_;
        QString downloadUri_;
        QString contentType_;
        QString previewUri_;
        QString faviconUri_;
        QString fileName_;
        QString fileFormat_;
        QSize previewSize_;
        int64_t fileSize_ = -1;
        QSize originSize_;
        LinkContentKind contentKind_ = LinkContentKind::none;
    };
}

namespace core
{
    class coll_helper;
}

namespace Data
{
    // A "link_metainfo" answer: every field, the file size -1 when absent.
    LinkMetadata unserializeLinkMetadata(const core::coll_helper& collection);
    // Image metadata: only the content type, download address, sizes and file format.
    LinkMetadata unserializeImageMetadata(const core::coll_helper& collection);
}

Q_DECLARE_METATYPE(Data::LinkMetadata)
