#pragma once
// The GUI's one cache of sticker sets, stickers and their pictures. It asks the core for what
// it lacks through the dispatcher and is filled by the core's replies; picture files are read
// on pool threads in small batches and each change is announced with a signal.

#include "gui/cache/stickers/sticker_data.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QTimer;

namespace core
{
    class coll_helper;

    // The picture sizes of a sticker.
    enum class sticker_size : int
    {
        small = 1,
        medium = 2,
        large = 3,
        xlarge = 4,
        xxlarge = 5,
    };
}

namespace Data
{
    // A sticker's identity: its shared file, or its place in a set, or both.
    struct StickerId
    {
        std::optional<Utils::FileSharingId> fsId;
        std::optional<std::pair<int32_t, int32_t>> setAndStickerId;
    };
}

Q_DECLARE_METATYPE(Data::StickerId)

namespace Ui::Stickers
{
    class Sticker
    {
    public:
        explicit Sticker(Data::StickerId id, int32_t kind);
        virtual ~Sticker();

        virtual const StickerData& getData(int size) const = 0;
        virtual void setData(int size, StickerData data) = 0;
        virtual bool hasData(int size) const = 0;
        virtual void setPending(int size, bool pending);
        virtual bool isPending(int size) const;
        virtual void clearCache();

        const Data::StickerId& getId() const { return id_; }
        const std::optional<Utils::FileSharingId>& fsId() const { return id_.fsId; }
        const std::vector<QString>& getEmojis() const { return emojis_; }
        void setEmojis(std::vector<QString> emojis) { emojis_ = std::move(emojis); }
        bool isFailed() const { return failed_; }
        void setFailed(bool failed) { failed_ = failed; }
        bool isLocked() const { return locked_; }
        // Unlocking drops the pictures.
        void setLocked(bool locked);
        void clearCacheIfUnlocked();
        int32_t kind() const { return kind_; }

    private:
        Data::StickerId id_;
        std::vector<QString> emojis_;
        bool failed_ = false;
        bool locked_ = false;
        int32_t kind_;
    };

    using stickerSptr = std::shared_ptr<Sticker>;

    // A still or GIF sticker: pictures by size; a missing size is answered by the largest held.
    class ImageSticker : public Sticker
    {
    public:
        ImageSticker(Data::StickerId id, int32_t kind);

        const StickerData& getData(int size) const override;
        void setData(int size, StickerData data) override;
        bool hasData(int size) const override;
        void setPending(int size, bool pending) override;
        bool isPending(int size) const override;
        void clearCache() override;

    private:
        std::map<int, StickerData> pictures_;
        std::vector<int> pendingSizes_;
    };

    // An animated sticker: one file path serves every size.
    class LottieSticker : public Sticker
    {
    public:
        explicit LottieSticker(Data::StickerId id);

        const StickerData& getData(int size) const override;
        void setData(int size, StickerData data) override;
        bool hasData(int size) const override;
        void setPending(int size, bool pending) override;
        bool isPending(int size) const override;

    private:
        StickerData data_;
        bool pending_ = false;
    };

    class Set
    {
    public:
        explicit Set(int32_t id);

        int32_t getId() const { return id_; }
        const QString& getName() const { return name_; }
        const StickerData& getIcon() const { return icon_; }
        const QString& getStoreId() const { return storeId_; }
        const QString& getDescription() const { return description_; }
        bool isPurchased() const { return purchased_; }
        void setPurchased(bool purchased) { purchased_ = purchased; }
        bool isLottie() const { return lottie_; }
        const QList<Utils::FileSharingId>& getStickers() const { return stickers_; }
        const std::unordered_map<Utils::FileSharingId, stickerSptr>& getStickersByFsId() const { return stickersByFsId_; }

        stickerSptr& getOrCreateSticker(int32_t stickerId);
        stickerSptr getSticker(int32_t stickerId) const;
        const StickerData& getStickerData(int32_t stickerId, int size);
        void setStickerData(int32_t stickerId, int size, StickerData data);
        void setStickerFailed(int32_t stickerId);
        void resetStickerPending(int32_t stickerId, int size);
        void setIcon(StickerData icon);
        void setBigIcon(StickerData icon);
        // While the big icon is empty every call asks the core for it.
        const StickerData& getBigIcon() const;
        int indexOf(const Utils::FileSharingId& id) const;
        int stickersCount() const { return static_cast<int>(stickers_.size()); }
        bool containsGifSticker() const;
        void clearCache();
        // Reads a set record of the core.
        void unserialize(const core::coll_helper& coll);

    private:
        int32_t id_;
        QString name_;
        StickerData icon_;
        StickerData bigIcon_;
        QString storeId_;
        QString description_;
        bool purchased_ = true;
        bool lottie_ = false;
        QList<Utils::FileSharingId> stickers_;
        std::unordered_map<Utils::FileSharingId, stickerSptr> stickersByFsId_;
        std::unordered_map<int, stickerSptr> stickersById_;

        friend class Cache;
    };

    using setSptr = std::shared_ptr<Set>;

    // One file-load job of the background loading.
    struct StickerLoadData
    {
        StickerData data;
        stickerSptr sticker;
        setSptr set;
        Utils::FileSharingId fsId;
        QString path;
        int32_t size = 0;
        int32_t stickerId = 0;
        int32_t setId = 0;
    };

    using StickerLoadDataV = QList<StickerLoadData>;

    class Cache : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void setIconUpdated(int _setId);
        void setBigIconUpdated(int _setId);
        void stickerUpdated(int _error, const Utils::FileSharingId& _fsId, int _setId, int _stickerId);

    public:
        Cache();
        ~Cache() override;

        void requestStickersMeta();
        void addSet(setSptr set);
        setSptr getSet(int32_t setId) const;
        setSptr getStoreSet(int32_t setId) const;
        setSptr getOrCreateSet(int32_t setId);
        stickerSptr getSticker(const Utils::FileSharingId& fsId) const;
        stickerSptr getOrCreateSticker(const Utils::FileSharingId& fsId);
        stickerSptr getStickerBySetAndId(int32_t setId, int32_t stickerId) const;
        const StickerData& getStickerData(const Utils::FileSharingId& fsId, int size);
        void cancelDataRequests(const QList<Utils::FileSharingId>& ids, int size);
        void clearCache();
        void clearSetCache(int32_t setId);
        void lockStickerCache(const Utils::FileSharingId& fsId);
        void unlockStickerCache(const Utils::FileSharingId& fsId);
        setSptr findSetByStickerFsId(const Utils::FileSharingId& fsId) const;
        const StickerData& getSetIcon(int32_t setId) const;
        const StickerData& getSetBigIcon(int32_t setId) const;
        QString getSetName(int32_t setId) const;
        int getSetStickersCount(int32_t setId) const;
        int getStickerPosInSet(int32_t setId, const Utils::FileSharingId& fsId) const;
        const QList<Utils::FileSharingId>& getStickers(int32_t setId) const;
        const std::unordered_map<int, setSptr>& getSets() const { return sets_; }
        const std::unordered_map<int, setSptr>& getStoreSets() const { return storeSets_; }
        const std::vector<int>& getSetsOrder() const { return setsOrder_; }
        const std::vector<int>& getStoreSetsOrder() const { return storeSetsOrder_; }
        const std::vector<int>& getSearchSetsOrder() const { return searchSetsOrder_; }
        void searchStore(const QString& term);
        void clearSearchResult() { searchSetsOrder_.clear(); }

        // The core's replies.
        void setMeta(const core::coll_helper& coll);
        void setStickerData(const core::coll_helper& coll);
        void setSetIcon(const core::coll_helper& coll);
        void setSetBigIcon(const core::coll_helper& coll);
        void startLoadBatch();
        void onLoadedBatch(StickerLoadDataV loaded);

        bool isMetaRequested() const { return metaRequested_; }
        int64_t lastSearchSeq() const { return lastSearchSeq_; }
        const StickerLoadDataV& loadQueue() const { return loadQueue_; }

    private:
        void loadSetIcon(const core::coll_helper& coll, bool big);

        std::unordered_map<int, setSptr> sets_;
        std::vector<int> setsOrder_;
        std::unordered_map<Utils::FileSharingId, stickerSptr> stickers_;
        std::unordered_map<int, setSptr> storeSets_;
        std::vector<int> storeSetsOrder_;
        std::vector<int> searchSetsOrder_;
        int64_t lastSearchSeq_ = -1;
        StickerLoadDataV loadQueue_;
        QTimer* loadTimer_ = nullptr;
        bool metaRequested_ = false;
    };

    Cache* getCache();
    void resetCache();

    void addSet(setSptr set);
    setSptr getSet(int32_t setId);
    setSptr getStoreSet(int32_t setId);
    stickerSptr getSticker(const Utils::FileSharingId& fsId);
    stickerSptr getStickerBySetAndId(int32_t setId, int32_t stickerId);
    const StickerData& getStickerData(const Utils::FileSharingId& fsId, int size);
    void cancelDataRequests(const QList<Utils::FileSharingId>& ids, int size);
    void clearCache();
    void clearSetCache(int32_t setId);
    void lockStickerCache(const Utils::FileSharingId& fsId);
    void unlockStickerCache(const Utils::FileSharingId& fsId);
    setSptr findSetByStickerFsId(const Utils::FileSharingId& fsId);
    const StickerData& getSetIcon(int32_t setId);
    const StickerData& getSetBigIcon(int32_t setId);
    QString getSetName(int32_t setId);
    int getSetStickersCount(int32_t setId);
    int getStickerPosInSet(int32_t setId, const Utils::FileSharingId& fsId);
    const QList<Utils::FileSharingId>& getStickers(int32_t setId);
    const std::unordered_map<int, setSptr>& getSets();
    const std::unordered_map<int, setSptr>& getStoreSets();
    const std::vector<int>& getSetsOrder();
    const std::vector<int>& getStoreSetsOrder();
    const std::vector<int>& getSearchSetsOrder();
    void searchStore(const QString& term);
    void clearSearchResult();

    stickerSptr makeSticker(const Data::StickerId& id);
    stickerSptr makeSticker(const Utils::FileSharingId& fsId);
    stickerSptr makeImageSticker(const Data::StickerId& id);

    QString getSendUrl(const Utils::FileSharingId& fsId);
    void showStickersPack(int32_t setId, int context);
    void showStickersPack(const Utils::FileSharingId& fsId, int context);
    void showStickersPack(const Data::StickerId& id, int context);
    void showStickersPackByStoreId(const QString& storeId, int context);
    const QString& recentsStickersSettingsKey();
    QString packSourceName(int source);

    // The readers of the core's sticker records.
    void setMeta(const core::coll_helper& coll);
    void setStickerData(const core::coll_helper& coll);
    void setSetIcon(const core::coll_helper& coll);
    void setSetBigIcon(const core::coll_helper& coll);
    setSptr parseSet(const core::coll_helper& coll);
    stickerSptr parseSticker(const core::coll_helper& coll);
    QList<stickerSptr> parseStickers(const core::coll_helper& coll);
}

Q_DECLARE_METATYPE(Ui::Stickers::StickerLoadDataV)
