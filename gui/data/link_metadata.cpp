#include "gui/data/link_metadata.h"

#include "core/collection_helper.h"

#include <array>
#include <utility>

namespace
{
    QSize readSize(const core::coll_helper& c, std::string_view width, std::string_view height)
    {
        if (!c.is_value_exist(width) && !c.is_value_exist(height))
            return {};
        return QSize(c.get_value_as_int(width), c.get_value_as_int(height));
    }
}

namespace Data
{
    LinkMetadata::LinkMetadata(const QString& title, const QString& annotation, const QString& contentType, const QString& previewUri,
                               const QString& faviconUri, const QSize& previewSize, const QString& downloadUri, int64_t fileSize,
                               const QSize& originSize, const QString& fileName, const QString& fileFormat)
        : title_(title), annotation_(annotation), downloadUri_(downloadUri), contentType_(contentType), previewUri_(previewUri),
          faviconUri_(faviconUri), fileName_(fileName), fileFormat_(fileFormat), previewSize_(previewSize), fileSize_(fileSize),
          originSize_(originSize), contentKind_(kindOf(contentType))
    {
    }

    LinkContentKind LinkMetadata::kindOf(const QString& contentType)
    {
        static const std::array<std::pair<const char16_t*, LinkContentKind>, 7> kinds = {{
            {u"article", LinkContentKind::article},
            {u"article-video", LinkContentKind::articleVideo},
            {u"article-gif", LinkContentKind::articleGif},
            {u"image", LinkContentKind::image},
            {u"video", LinkContentKind::video},
            {u"gif", LinkContentKind::gif},
            {u"file", LinkContentKind::file},
        }};
        for (const auto& [name, kind] : kinds)
        {
            if (contentType == QStringView(name))
                return kind;
        }
        return LinkContentKind::none;
    }

    LinkMetadata unserializeLinkMetadata(const core::coll_helper& c)
    {
        return LinkMetadata(c.get_value_as_qstring("title"), c.get_value_as_qstring("annotation"), c.get_value_as_qstring("content_type"),
                            c.get_value_as_qstring("preview_uri"), c.get_value_as_qstring("favicon_uri"),
                            readSize(c, "preview_width", "preview_height"), c.get_value_as_qstring("download_uri"),
                            c.is_value_exist("file_size") ? c.get_value_as_int64("file_size") : -1, readSize(c, "origin_width", "origin_height"),
                            c.get_value_as_qstring("filename"), c.get_value_as_qstring("fileformat"));
    }

    LinkMetadata unserializeImageMetadata(const core::coll_helper& c)
    {
        return LinkMetadata({}, {}, c.get_value_as_qstring("content_type"), {}, {}, readSize(c, "preview_width", "preview_height"),
                            c.get_value_as_qstring("download_uri"), c.is_value_exist("file_size") ? c.get_value_as_int64("file_size") : -1,
                            readSize(c, "origin_width", "origin_height"), {}, c.get_value_as_qstring("fileformat"));
    }
}
