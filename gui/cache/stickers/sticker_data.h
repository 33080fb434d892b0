#pragma once
// A sticker's or sticker set's picture at one size: nothing yet, a still picture, or the file
// path of an animated sticker that the player opens itself. Also the hash and equality of a
// file-sharing id and the reading of a core string array into a string list.

#include "gui/data/smartreply_suggest.h"
#include "gui/types/hub_types.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QPixmap>

#include <variant>
#include <vector>

namespace core
{
    class iarray;
}

namespace Utils
{
    bool operator==(const FileSharingId& lhs, const FileSharingId& rhs);
    inline bool operator!=(const FileSharingId& lhs, const FileSharingId& rhs) { return !(lhs == rhs); }
    size_t qHash(const FileSharingId& id, size_t seed = 0) noexcept;

    // The index of the first equal element, or -1.
    qsizetype indexOf(const QList<FileSharingId>& list, const FileSharingId& id);

    // The array's strings, each trimmed in mode 1, empty ones left out; empty for a null array.
    QStringList stringListFromArray(const core::iarray* array, int mode = 0);
    std::vector<QString> stringVectorFromArray(const core::iarray* array, int mode = 0);
}

template <>
struct std::hash<Utils::FileSharingId>
{
    size_t operator()(const Utils::FileSharingId& id) const noexcept { return Utils::qHash(id); }
};

namespace Ui::Stickers
{
    class StickerData
    {
    public:
        StickerData() = default;
        explicit StickerData(const QString& path);
        StickerData(const StickerData& other);
        StickerData(StickerData&& other) noexcept;
        StickerData& operator=(const StickerData& other);
        StickerData& operator=(StickerData&& other) noexcept;
        ~StickerData();

        // 0 empty, 1 pixmap, 2 path.
        int index() const { return static_cast<int>(value_.index()); }
        bool isEmpty() const { return index() == 0; }
        bool isPixmap() const { return index() == 1; }
        bool isPath() const { return index() == 2; }

    private:
        friend StickerData moveStickerData(StickerData& source);
        friend StickerData copyStickerData(const StickerData& source);
        friend void assignStickerData(StickerData& target, StickerData& source);
        friend const QString& stickerDataPath(const StickerData* data);
        friend const QPixmap& stickerDataPixmap(const StickerData* data);
        friend void setStickerPixmap(StickerData& target, QPixmap pixmap);

        std::variant<std::monostate, QPixmap, QString> value_;
    };

    StickerData moveStickerData(StickerData& source);
    StickerData copyStickerData(const StickerData& source);
    void assignStickerData(StickerData& target, StickerData& source);
    const QString& stickerDataPath(const StickerData* data);
    const QPixmap& stickerDataPixmap(const StickerData* data);
    const StickerData& emptyStickerData();
    void setStickerPixmap(StickerData& target, QPixmap pixmap);
    // Fills the target from the file: a still picture, else the path of a loadable animation;
    // a file that is neither leaves the target as it was.
    void loadStickerData(StickerData& target, const QString& path);
}

Q_DECLARE_METATYPE(Ui::Stickers::StickerData)
