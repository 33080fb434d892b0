#include "gui/cache/stickers/stickers.h"

#include "core/collection_helper.h"
#include "gui/cache/stickers/load_sticker_data_task.h"
#include "gui/cache/stickers/sticker_pack_info.h"
#include "gui/controls/toast.h"
#include "gui/core_dispatcher.h"
#include "gui/data/my_info.h"
#include "gui/url_config.h"
#include "gui/utils/features.h"
#include "gui/utils/filesharing_type.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/utils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <array>

namespace
{
    constexpr int maxBatch = 10;
    constexpr std::chrono::milliseconds batchDelay(5);

    std::unique_ptr<Ui::Stickers::Cache>& globalCache()
    {
        static std::unique_ptr<Ui::Stickers::Cache> cache;
        return cache;
    }

    const QList<Utils::FileSharingId>& emptyIdList()
    {
        static const QList<Utils::FileSharingId> empty;
        return empty;
    }

    // The file of a record: the file id with its source id when that is not empty.
    Utils::FileSharingId readFileId(const core::coll_helper& coll)
    {
        Utils::FileSharingId id{ coll.get_value_as_qstring("file_id"), std::nullopt };
        if (const auto source = coll.get_value_as_qstring("source_id"); !source.isEmpty())
            id.sourceId = source;
        return id;
    }

    void openPackDialog(int32_t setId, const QString& storeId, const Utils::FileSharingId& fsId, int context)
    {
        QTimer::singleShot(0, [setId, storeId, fsId, context]() {
            Ui::StickerPackInfo info(Utils::InterConnector::instance().getMainWindow(), setId, storeId, fsId, context);
            info.showDialog();
        });
    }
}

namespace Ui::Stickers
{
    Sticker::Sticker(Data::StickerId id, int32_t kind)
        : id_(std::move(id))
        , kind_(kind)
    {
    }

    Sticker::~Sticker() = default;

    void Sticker::setPending(int, bool) {}
    bool Sticker::isPending(int) const { return false; }
    void Sticker::clearCache() {}

    void Sticker::setLocked(bool locked)
    {
        locked_ = locked;
        if (!locked)
            clearCache();
    }

    void Sticker::clearCacheIfUnlocked()
    {
        if (!locked_)
            clearCache();
    }

    ImageSticker::ImageSticker(Data::StickerId id, int32_t kind)
        : Sticker(std::move(id), kind)
    {
    }

    const StickerData& ImageSticker::getData(int size) const
    {
        if (const auto it = pictures_.find(size); it != pictures_.end() && !it->second.isEmpty())
            return it->second;
        // A larger or smaller picture stands in until this size arrives.
        for (auto it = pictures_.rbegin(); it != pictures_.rend(); ++it)
        {
            if (!it->second.isEmpty())
                return it->second;
        }
        return emptyStickerData();
    }

    void ImageSticker::setData(int size, StickerData data)
    {
        assignStickerData(pictures_[size], data);
        setPending(size, false);
    }

    bool ImageSticker::hasData(int size) const
    {
        const auto it = pictures_.find(size);
        return it != pictures_.end() && !it->second.isEmpty();
    }

    void ImageSticker::setPending(int size, bool pending)
    {
        const auto it = std::find(pendingSizes_.begin(), pendingSizes_.end(), size);
        if (pending && it == pendingSizes_.end())
            pendingSizes_.push_back(size);
        else if (!pending && it != pendingSizes_.end())
            pendingSizes_.erase(it);
    }

    bool ImageSticker::isPending(int size) const
    {
        return std::find(pendingSizes_.begin(), pendingSizes_.end(), size) != pendingSizes_.end();
    }

    void ImageSticker::clearCache()
    {
        pictures_.clear();
        pendingSizes_.clear();
    }

    LottieSticker::LottieSticker(Data::StickerId id)
        : Sticker(std::move(id), 2)
    {
    }

    const StickerData& LottieSticker::getData(int) const { return data_; }

    void LottieSticker::setData(int, StickerData data)
    {
        assignStickerData(data_, data);
        pending_ = false;
    }

    bool LottieSticker::hasData(int) const { return !data_.isEmpty(); }
    void LottieSticker::setPending(int, bool pending) { pending_ = pending; }
    bool LottieSticker::isPending(int) const { return pending_; }

    Set::Set(int32_t id)
        : id_(id)
    {
    }

    stickerSptr& Set::getOrCreateSticker(int32_t stickerId)
    {
        auto& entry = stickersById_[stickerId];
        if (!entry)
            entry = makeImageSticker(Data::StickerId{ std::nullopt, std::make_pair(id_, stickerId) });
        return entry;
    }

    stickerSptr Set::getSticker(int32_t stickerId) const
    {
        const auto it = stickersById_.find(stickerId);
        return it == stickersById_.end() ? nullptr : it->second;
    }

    const StickerData& Set::getStickerData(int32_t stickerId, int size)
    {
        const auto& sticker = getOrCreateSticker(stickerId);
        const auto& data = sticker->getData(size);
        if (!sticker->isPending(size) && !sticker->isFailed() && !sticker->hasData(size))
        {
            Ui::GetDispatcher()->getSticker(id_, stickerId, size);
            sticker->setPending(size, true);
        }
        return data;
    }

    void Set::setStickerData(int32_t stickerId, int size, StickerData data)
    {
        if (stickerId >= 0)
            getOrCreateSticker(stickerId)->setData(size, std::move(data));
    }

    void Set::setStickerFailed(int32_t stickerId)
    {
        if (stickerId >= 0)
            getOrCreateSticker(stickerId)->setFailed(true);
    }

    void Set::resetStickerPending(int32_t stickerId, int size)
    {
        if (const auto sticker = getSticker(stickerId))
            sticker->setPending(size, false);
    }

    void Set::setIcon(StickerData icon) { assignStickerData(icon_, icon); }
    void Set::setBigIcon(StickerData icon) { assignStickerData(bigIcon_, icon); }

    const StickerData& Set::getBigIcon() const
    {
        if (bigIcon_.isEmpty())
            Ui::GetDispatcher()->getSetBigIcon(id_);
        return bigIcon_;
    }

    int Set::indexOf(const Utils::FileSharingId& id) const { return static_cast<int>(Utils::indexOf(stickers_, id)); }

    bool Set::containsGifSticker() const
    {
        return std::any_of(stickersByFsId_.begin(), stickersByFsId_.end(), [](const auto& entry) { return entry.second && entry.second->kind() == 1; });
    }

    void Set::clearCache()
    {
        for (const auto& [id, sticker] : stickersById_)
        {
            if (sticker)
                sticker->clearCacheIfUnlocked();
        }
        for (const auto& [id, sticker] : stickersByFsId_)
        {
            if (sticker)
                sticker->clearCacheIfUnlocked();
        }
    }

    void Set::unserialize(const core::coll_helper& coll)
    {
        id_ = coll.get_value_as_int("set_id");
        name_ = coll.get_value_as_qstring("name");
        storeId_ = coll.get_value_as_qstring("store_id");
        purchased_ = coll.get_value_as_bool("purchased");
        description_ = coll.get_value_as_qstring("description");
        lottie_ = coll.get_value_as_bool("lottie");
        getCache()->setSetIcon(coll);
        if (!coll.is_value_exist("stickers"))
            return;
        const auto* array = coll.get_value_as_array("stickers");
        if (!array)
            return;
        for (int32_t i = 0; i < array->size(); ++i)
        {
            core::coll_helper record(array->get_at(i)->get_as_collection(), false);
            const auto sticker = parseSticker(record);
            if (!sticker || !sticker->fsId() || sticker->fsId()->fileId.isEmpty())
                continue;
            const auto& fsId = *sticker->fsId();
            stickersByFsId_[fsId] = sticker;
            stickers_.push_back(fsId);
        }
    }

    Cache::Cache()
    {
        qRegisterMetaType<Ui::Stickers::StickerData>("Ui::Stickers::StickerData");
        qRegisterMetaType<Ui::Stickers::StickerLoadDataV>("Ui::Stickers::StickerLoadDataV");
        qRegisterMetaType<Data::StickerId>("Data::StickerId");
    }
    Cache::~Cache() = default;

    void Cache::requestStickersMeta()
    {
        if (metaRequested_)
            return;
        metaRequested_ = true;
        const int scale = static_cast<int>(Utils::getScaleCoefficient() * 100);
        const char* size = scale == 150 ? "medium" : scale == 200 ? "large" : "small";
        Ui::gui_coll_helper coll(Ui::GetDispatcher()->createCollection(), true);
        coll.set_value_as_qstring("size", QString::fromLatin1(size));
        Ui::GetDispatcher()->postMessageToCore("stickers/meta/get", coll.get());
    }

    void Cache::addSet(setSptr set)
    {
        for (const auto& [fsId, sticker] : set->stickersByFsId_)
            stickers_[fsId] = sticker;
        sets_[set->getId()] = std::move(set);
    }

    setSptr Cache::getSet(int32_t setId) const
    {
        const auto it = sets_.find(setId);
        return it == sets_.end() ? nullptr : it->second;
    }

    setSptr Cache::getStoreSet(int32_t setId) const
    {
        const auto it = storeSets_.find(setId);
        return it == storeSets_.end() ? nullptr : it->second;
    }

    setSptr Cache::getOrCreateSet(int32_t setId)
    {
        auto& entry = sets_[setId];
        if (!entry)
            entry = std::make_shared<Set>(setId);
        return entry;
    }

    stickerSptr Cache::getSticker(const Utils::FileSharingId& fsId) const
    {
        const auto it = stickers_.find(fsId);
        return it == stickers_.end() ? nullptr : it->second;
    }

    stickerSptr Cache::getOrCreateSticker(const Utils::FileSharingId& fsId)
    {
        auto& entry = stickers_[fsId];
        if (!entry)
            entry = makeSticker(fsId);
        return entry;
    }

    stickerSptr Cache::getStickerBySetAndId(int32_t setId, int32_t stickerId) const
    {
        const auto set = getSet(setId);
        return set ? set->getSticker(stickerId) : nullptr;
    }

    const StickerData& Cache::getStickerData(const Utils::FileSharingId& fsId, int size)
    {
        const auto sticker = getOrCreateSticker(fsId);
        if (!sticker)
            return emptyStickerData();
        const auto& data = sticker->getData(size);
        if (!sticker->isPending(size) && !sticker->isFailed() && !sticker->hasData(size))
        {
            Ui::GetDispatcher()->getSticker(fsId, size);
            sticker->setPending(size, true);
        }
        return data;
    }

    void Cache::cancelDataRequests(const QList<Utils::FileSharingId>& ids, int size)
    {
        QList<Utils::FileSharingId> cancelled;
        for (const auto& id : ids)
        {
            const auto sticker = getSticker(id);
            if (sticker && sticker->isPending(size) && !sticker->isFailed() && !sticker->hasData(size))
            {
                cancelled.push_back(id);
                sticker->setPending(size, false);
            }
        }
        if (!cancelled.isEmpty())
            Ui::GetDispatcher()->cancelStickers(cancelled, size);
    }

    void Cache::clearCache()
    {
        for (const auto& [id, set] : sets_)
            set->clearCache();
        for (const auto& [fsId, sticker] : stickers_)
        {
            if (sticker)
                sticker->clearCacheIfUnlocked();
        }
    }

    void Cache::clearSetCache(int32_t setId)
    {
        if (const auto set = getSet(setId))
            set->clearCache();
    }

    void Cache::lockStickerCache(const Utils::FileSharingId& fsId)
    {
        if (const auto sticker = getSticker(fsId))
            sticker->setLocked(true);
    }

    void Cache::unlockStickerCache(const Utils::FileSharingId& fsId)
    {
        if (const auto sticker = getSticker(fsId))
            sticker->setLocked(false);
    }

    setSptr Cache::findSetByStickerFsId(const Utils::FileSharingId& fsId) const
    {
        for (const auto& [id, set] : sets_)
        {
            if (set->indexOf(fsId) >= 0)
                return set;
        }
        return nullptr;
    }

    const StickerData& Cache::getSetIcon(int32_t setId) const
    {
        const auto set = getSet(setId);
        return set ? set->getIcon() : emptyStickerData();
    }

    const StickerData& Cache::getSetBigIcon(int32_t setId) const
    {
        const auto set = getSet(setId);
        return set ? set->getBigIcon() : emptyStickerData();
    }

    QString Cache::getSetName(int32_t setId) const
    {
        const auto set = getSet(setId);
        return set ? set->getName() : QString();
    }

    int Cache::getSetStickersCount(int32_t setId) const
    {
        if (const auto set = getSet(setId))
            return set->stickersCount();
        if (const auto set = getStoreSet(setId))
            return set->stickersCount();
        return 0;
    }

    int Cache::getStickerPosInSet(int32_t setId, const Utils::FileSharingId& fsId) const
    {
        const auto set = getSet(setId);
        return set ? set->indexOf(fsId) : -1;
    }

    const QList<Utils::FileSharingId>& Cache::getStickers(int32_t setId) const
    {
        const auto set = getSet(setId);
        return set ? set->getStickers() : emptyIdList();
    }

    void Cache::searchStore(const QString& term)
    {
        lastSearchSeq_ = Ui::GetDispatcher()->searchStickersStore(term);
    }

    void Cache::setMeta(const core::coll_helper& coll)
    {
        const auto* array = coll.is_value_exist("sets") ? coll.get_value_as_array("sets") : nullptr;
        if (!array)
            return;
        setsOrder_.clear();
        for (int32_t i = 0; i < array->size(); ++i)
        {
            core::coll_helper record(array->get_at(i)->get_as_collection(), false);
            auto set = parseSet(record);
            if (set->getId() < 0)
                continue;
            setsOrder_.push_back(set->getId());
            addSet(std::move(set));
        }
    }

    void Cache::setStickerData(const core::coll_helper& coll)
    {
        const int32_t setId = coll.is_value_exist("set_id") ? coll.get_value_as_int("set_id") : -1;
        const int32_t stickerId = coll.get_value_as_int("sticker_id");
        const int32_t error = coll.get_value_as_int("error");
        const auto fsId = readFileId(coll);

        stickerSptr sticker;
        setSptr set;
        if (fsId.fileId.isEmpty())
        {
            if (setId < 0 || stickerId < 0)
                return;
            set = getOrCreateSet(setId);
            set->setPurchased(false);
        }
        else
        {
            sticker = getOrCreateSticker(fsId);
        }

        if (error != 0)
        {
            if (set)
                set->setStickerFailed(stickerId);
            else if (sticker)
                sticker->setFailed(true);
            Q_EMIT stickerUpdated(error, fsId, setId, stickerId);
            return;
        }

        static const std::array<const char*, 5> keys = { "path/small", "path/medium", "path/large", "path/xlarge", "path/xxlarge" };
        QString path;
        int size = 0;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            if (!coll.is_value_exist(keys[i]))
                continue;
            path = coll.get_value_as_qstring(keys[i]);
            if (!path.isEmpty())
            {
                size = static_cast<int>(i) + 1;
                break;
            }
        }
        if (path.isEmpty())
            return;

        StickerLoadData job;
        job.sticker = sticker;
        job.set = set;
        job.fsId = fsId;
        job.path = path;
        job.size = size;
        job.stickerId = stickerId;
        job.setId = setId;

        // An animated sticker is played from its file: its path is its data at once.
        if (Utils::isLottieFileSharingId(fsId.fileId))
        {
            job.data = StickerData(path);
            onLoadedBatch({ std::move(job) });
            return;
        }

        loadQueue_.push_back(std::move(job));
        if (loadQueue_.size() < maxBatch)
        {
            if (!loadTimer_)
            {
                loadTimer_ = new QTimer(this);
                loadTimer_->setSingleShot(true);
                loadTimer_->setInterval(batchDelay);
                connect(loadTimer_, &QTimer::timeout, this, &Cache::startLoadBatch);
            }
            loadTimer_->start();
        }
        else
        {
            startLoadBatch();
        }
    }

    void Cache::setSetIcon(const core::coll_helper& coll)
    {
        loadSetIcon(coll, false);
    }

    void Cache::setSetBigIcon(const core::coll_helper& coll)
    {
        loadSetIcon(coll, true);
    }

    void Cache::loadSetIcon(const core::coll_helper& coll, bool big)
    {
        if (!coll.is_value_exist("icon_path"))
            return;
        const int32_t setId = coll.get_value_as_int("set_id");
        if (setId < 0)
            return;
        const QString path = coll.get_value_as_qstring("icon_path");
        if (path.isEmpty())
            return;
        StickerLoadDataV jobs;
        StickerLoadData job;
        job.path = path;
        jobs.push_back(std::move(job));
        auto* task = new Utils::LoadStickerDataFromFileTask(jobs);
        connect(task, &Utils::LoadStickerDataFromFileTask::loadedBatch, this, [this, setId, big](StickerLoadDataV loaded) {
            if (loaded.isEmpty())
                return;
            auto& first = loaded.front();
            if (!big)
            {
                if (first.data.isEmpty())
                    return;
                if (const auto set = getSet(setId))
                {
                    set->setIcon(std::move(first.data));
                    Q_EMIT setIconUpdated(setId);
                }
                return;
            }
            if (first.data.isEmpty())
            {
                Ui::GetDispatcher()->cleanSetBigIcon(setId);
                return;
            }
            auto& entry = storeSets_[setId];
            if (!entry)
                entry = std::make_shared<Set>(setId);
            entry->setBigIcon(std::move(first.data));
            Q_EMIT setBigIconUpdated(setId);
        });
        QThreadPool::globalInstance()->start(task);
    }

    void Cache::startLoadBatch()
    {
        if (loadQueue_.isEmpty())
            return;
        auto* task = new Utils::LoadStickerDataFromFileTask(loadQueue_);
        connect(task, &Utils::LoadStickerDataFromFileTask::loadedBatch, this, &Cache::onLoadedBatch);
        QThreadPool::globalInstance()->start(task);
    }

    void Cache::onLoadedBatch(StickerLoadDataV loaded)
    {
        for (auto& job : loaded)
        {
            if (!job.data.isEmpty())
            {
                if (job.sticker)
                    job.sticker->setData(job.size, std::move(job.data));
                else if (job.set && job.stickerId >= 0)
                    job.set->getOrCreateSticker(job.stickerId)->setData(job.size, std::move(job.data));
            }
            else
            {
                // The file could not be read: no more requests for this sticker.
                if (job.sticker)
                    job.sticker->setFailed(true);
                else if (job.set && job.stickerId >= 0)
                    job.set->getOrCreateSticker(job.stickerId)->setFailed(true);
            }
            int setId = job.setId;
            if (job.sticker && job.sticker->getId().setAndStickerId)
                setId = job.sticker->getId().setAndStickerId->first;
            Q_EMIT stickerUpdated(0, job.fsId, setId, job.stickerId);
        }
        loaded.clear();
    }

    Cache* getCache()
    {
        auto& cache = globalCache();
        if (!cache)
            cache = std::make_unique<Cache>();
        return cache.get();
    }

    void resetCache() { globalCache().reset(); }

    void addSet(setSptr set) { getCache()->addSet(std::move(set)); }
    setSptr getSet(int32_t setId) { return getCache()->getSet(setId); }
    setSptr getStoreSet(int32_t setId) { return getCache()->getStoreSet(setId); }
    stickerSptr getSticker(const Utils::FileSharingId& fsId) { return getCache()->getSticker(fsId); }
    stickerSptr getStickerBySetAndId(int32_t setId, int32_t stickerId) { return getCache()->getStickerBySetAndId(setId, stickerId); }
    const StickerData& getStickerData(const Utils::FileSharingId& fsId, int size) { return getCache()->getStickerData(fsId, size); }
    void cancelDataRequests(const QList<Utils::FileSharingId>& ids, int size) { getCache()->cancelDataRequests(ids, size); }
    void clearCache() { getCache()->clearCache(); }
    void clearSetCache(int32_t setId) { getCache()->clearSetCache(setId); }
    void lockStickerCache(const Utils::FileSharingId& fsId) { getCache()->lockStickerCache(fsId); }
    void unlockStickerCache(const Utils::FileSharingId& fsId) { getCache()->unlockStickerCache(fsId); }
    setSptr findSetByStickerFsId(const Utils::FileSharingId& fsId) { return getCache()->findSetByStickerFsId(fsId); }
    const StickerData& getSetIcon(int32_t setId) { return getCache()->getSetIcon(setId); }
    const StickerData& getSetBigIcon(int32_t setId) { return getCache()->getSetBigIcon(setId); }
    QString getSetName(int32_t setId) { return getCache()->getSetName(setId); }
    int getSetStickersCount(int32_t setId) { return getCache()->getSetStickersCount(setId); }
    int getStickerPosInSet(int32_t setId, const Utils::FileSharingId& fsId) { return getCache()->getStickerPosInSet(setId, fsId); }
    const QList<Utils::FileSharingId>& getStickers(int32_t setId) { return getCache()->getStickers(setId); }
    const std::unordered_map<int, setSptr>& getSets() { return getCache()->getSets(); }
    const std::unordered_map<int, setSptr>& getStoreSets() { return getCache()->getStoreSets(); }
    const std::vector<int>& getSetsOrder() { return getCache()->getSetsOrder(); }
    const std::vector<int>& getStoreSetsOrder() { return getCache()->getStoreSetsOrder(); }
    const std::vector<int>& getSearchSetsOrder() { return getCache()->getSearchSetsOrder(); }
    void searchStore(const QString& term) { getCache()->searchStore(term); }
    void clearSearchResult() { getCache()->clearSearchResult(); }
    void setMeta(const core::coll_helper& coll) { getCache()->setMeta(coll); }
    void setStickerData(const core::coll_helper& coll) { getCache()->setStickerData(coll); }
    void setSetIcon(const core::coll_helper& coll) { getCache()->setSetIcon(coll); }
    void setSetBigIcon(const core::coll_helper& coll) { getCache()->setSetBigIcon(coll); }

    stickerSptr makeSticker(const Data::StickerId& id)
    {
        if (id.fsId)
        {
            switch (Utils::getFileSharingContentType(id.fsId->fileId).first)
            {
                case 6: return std::make_shared<LottieSticker>(id);
                case 3: return std::make_shared<ImageSticker>(id, 1);
                default: return std::make_shared<ImageSticker>(id, 0);
            }
        }
        if (id.setAndStickerId)
            return std::make_shared<ImageSticker>(id, 0);
        return nullptr;
    }

    stickerSptr makeSticker(const Utils::FileSharingId& fsId)
    {
        return makeSticker(Data::StickerId{ fsId, std::nullopt });
    }

    stickerSptr makeImageSticker(const Data::StickerId& id)
    {
        return std::make_shared<ImageSticker>(id, 0);
    }

    setSptr parseSet(const core::coll_helper& coll)
    {
        auto set = std::make_shared<Set>(-1);
        set->unserialize(coll);
        return set;
    }

    stickerSptr parseSticker(const core::coll_helper& coll)
    {
        Data::StickerId id;
        if (const auto fileId = coll.get_value_as_qstring("file_id"); !fileId.isEmpty())
            id.fsId = readFileId(coll);
        if (coll.is_value_exist("set_id"))
        {
            if (const int32_t setId = coll.get_value_as_int("set_id"); setId >= 0)
                id.setAndStickerId = std::make_pair(setId, coll.get_value_as_int("id"));
        }
        if (!id.fsId && !id.setAndStickerId)
            return nullptr;
        auto sticker = makeSticker(id);
        if (coll.is_value_exist("emoji"))
            sticker->setEmojis(Utils::stringVectorFromArray(coll.get_value_as_array("emoji"), 1));
        return sticker;
    }

    QList<stickerSptr> parseStickers(const core::coll_helper& coll)
    {
        QList<stickerSptr> result;
        const auto* array = coll.is_value_exist("stickers") ? coll.get_value_as_array("stickers") : nullptr;
        if (!array)
            return result;
        for (int32_t i = 0; i < array->size(); ++i)
        {
            core::coll_helper record(array->get_at(i)->get_as_collection(), false);
            result.push_back(parseSticker(record));
        }
        return result;
    }

    QString getSendUrl(const Utils::FileSharingId& fsId)
    {
        QString url = QStringLiteral("https://") + Ui::getUrlConfig().getUrlFilesParser() + QLatin1Char('/') + fsId.fileId;
        if (fsId.sourceId)
            url += QStringLiteral("?source=") + *fsId.sourceId;
        return url;
    }

    void showStickersPack(int32_t setId, int context)
    {
        openPackDialog(setId, {}, {}, context);
    }

    void showStickersPack(const Utils::FileSharingId& fsId, int context)
    {
        if (!fsId.sourceId || Features::isSharedFederationStickerpacksSupported())
        {
            openPackDialog(-1, {}, fsId, context);
            return;
        }
        Utils::showToastOverPage(QCoreApplication::translate("stickers", "Stickerpack is not available"), 1);
    }

    void showStickersPack(const Data::StickerId& id, int context)
    {
        if (id.fsId)
            showStickersPack(*id.fsId, context);
        else if (id.setAndStickerId)
            showStickersPack(id.setAndStickerId->first, context);
    }

    void showStickersPackByStoreId(const QString& storeId, int context)
    {
        openPackDialog(-1, storeId, {}, context);
    }

    const QString& recentsStickersSettingsKey()
    {
        static const QString key = Ui::MyInfo()->aimId() + QStringLiteral("/recents_fs_stickers");
        return key;
    }

    QString packSourceName(int source)
    {
        switch (source)
        {
            case 0: return QStringLiteral("Chat");
            case 1: return QStringLiteral("Discover");
            case 2: return QStringLiteral("Search");
            case 3: return QStringLiteral("Browse");
            default: return {};
        }
    }
}
