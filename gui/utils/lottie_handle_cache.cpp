#include "gui/utils/lottie_handle_cache.h"

#include <rlottie.h>

namespace Ui
{
    rlottie::Animation* LottieHandle::animation() const
    {
        return entry_ ? entry_->animation.get() : nullptr;
    }

    LottieHandleCache& LottieHandleCache::instance()
    {
        static LottieHandleCache cache;
        return cache;
    }

    void LottieHandleCache::getHandle(LottieHandle& handle, const QString& path)
    {
        const std::string key = path.toStdString();
        std::lock_guard lock(mutex_);
        auto& entry = entries_[key];
        if (!entry)
            entry = std::make_shared<LottieEntry>();
        if (!entry->animation && !entry->tried)
        {
            entry->tried = true;
            entry->animation = rlottie::Animation::loadFromFile(key);
        }
        handle.entry_ = entry;
    }
}
