#include "gui/cache/stickers/sticker_data.h"

#include "core/iface.h"
#include "gui/utils/load_pixmap.h"
#include "gui/utils/lottie_handle_cache.h"

#include <QtCore/QCoreApplication>

namespace
{
    bool hasApplication() { return QCoreApplication::instance() != nullptr; }
}

namespace Utils
{
    bool operator==(const FileSharingId& lhs, const FileSharingId& rhs)
    {
        return lhs.fileId == rhs.fileId && lhs.sourceId == rhs.sourceId;
    }

    size_t qHash(const FileSharingId& id, size_t) noexcept
    {
        const uint64_t h1 = ::qHash(id.fileId, 0);
        if (!id.sourceId)
            return static_cast<size_t>(h1);
        const uint64_t h2 = ::qHash(*id.sourceId, 0);
        return static_cast<size_t>(h2 ^ ((h1 >> 16) | (h1 << 16)));
    }

    qsizetype indexOf(const QList<FileSharingId>& list, const FileSharingId& id)
    {
        for (qsizetype i = 0; i < list.size(); ++i)
        {
            if (list[i] == id)
                return i;
        }
        return -1;
    }

    template <typename Container>
    static Container stringsFromArray(const core::iarray* array, int mode)
    {
        Container result;
        if (!array)
            return result;
        result.reserve(array->size());
        for (int32_t i = 0; i < array->size(); ++i)
        {
            const auto* value = array->get_at(i);
            QString text = value ? value->get_as_qstring() : QString();
            if (mode == 1)
                text = text.trimmed();
            if (!text.isEmpty())
                result.push_back(std::move(text));
        }
        return result;
    }

    QStringList stringListFromArray(const core::iarray* array, int mode)
    {
        return stringsFromArray<QStringList>(array, mode);
    }

    std::vector<QString> stringVectorFromArray(const core::iarray* array, int mode)
    {
        return stringsFromArray<std::vector<QString>>(array, mode);
    }
}

namespace Ui::Stickers
{
    StickerData::StickerData(const QString& path)
        : value_(path)
    {
    }

    // Copies and moves go through the rules below so that no pixmap is made or kept once the
    // application object is gone.
    StickerData::StickerData(const StickerData& other)
        : StickerData(copyStickerData(other))
    {
    }

    StickerData::StickerData(StickerData&& other) noexcept
    {
        assignStickerData(*this, other);
    }

    StickerData& StickerData::operator=(const StickerData& other)
    {
        if (this != &other)
        {
            auto copy = copyStickerData(other);
            assignStickerData(*this, copy);
        }
        return *this;
    }

    StickerData& StickerData::operator=(StickerData&& other) noexcept
    {
        if (this != &other)
            assignStickerData(*this, other);
        return *this;
    }

    StickerData::~StickerData() = default;

    StickerData moveStickerData(StickerData& source)
    {
        StickerData result;
        if (source.isPath())
            result.value_ = std::move(std::get<QString>(source.value_));
        else if (source.isPixmap() && hasApplication())
            result.value_ = std::move(std::get<QPixmap>(source.value_));
        source.value_ = std::monostate{};
        return result;
    }

    StickerData copyStickerData(const StickerData& source)
    {
        StickerData result;
        if (source.isPath())
            result.value_ = std::get<QString>(source.value_);
        else if (source.isPixmap() && hasApplication())
            result.value_ = std::get<QPixmap>(source.value_);
        return result;
    }

    void assignStickerData(StickerData& target, StickerData& source)
    {
        if (source.isPath())
            target.value_ = std::move(std::get<QString>(source.value_));
        else if (source.isPixmap() && hasApplication())
            target.value_ = std::move(std::get<QPixmap>(source.value_));
        else
            target.value_ = std::monostate{};
        source.value_ = std::monostate{};
    }

    const QString& stickerDataPath(const StickerData* data)
    {
        static const QString empty;
        if (data && data->isPath())
            return std::get<QString>(data->value_);
        return empty;
    }

    const QPixmap& stickerDataPixmap(const StickerData* data)
    {
        static const QPixmap null;
        if (data && data->isPixmap())
            return std::get<QPixmap>(data->value_);
        return null;
    }

    const StickerData& emptyStickerData()
    {
        static const StickerData empty;
        return empty;
    }

    void setStickerPixmap(StickerData& target, QPixmap pixmap)
    {
        if (!hasApplication())
            return;
        target.value_ = std::move(pixmap);
    }

    void loadStickerData(StickerData& target, const QString& path)
    {
        if (path.isEmpty() || !hasApplication())
            return;
        QPixmap pixmap;
        QSize originalSize;
        if (Utils::loadPixmap(path, QSize(), pixmap, originalSize, 0) && hasApplication())
        {
            setStickerPixmap(target, std::move(pixmap));
            return;
        }
        LottieHandle handle;
        LottieHandleCache::instance().getHandle(handle, path);
        if (handle.animation())
            target = StickerData(path);
    }
}
