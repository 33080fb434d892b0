#pragma once
// The process-wide cache of animated-sticker (Lottie) animations by file path.

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace rlottie
{
    class Animation;
}

namespace Ui
{
    struct LottieEntry
    {
        std::unique_ptr<rlottie::Animation> animation;
        bool tried = false;
    };

    // Shares one cache entry; its animation is null when the file is not a loadable animation.
    class LottieHandle
    {
    public:
        LottieHandle() = default;
        rlottie::Animation* animation() const;

    private:
        friend class LottieHandleCache;
        std::shared_ptr<LottieEntry> entry_;
    };

    class LottieHandleCache
    {
    public:
        static LottieHandleCache& instance();

        // Finds or creates the entry of the path and loads the animation once; callable from
        // any thread.
        void getHandle(LottieHandle& handle, const QString& path);

    private:
        std::mutex mutex_;
        std::unordered_map<std::string, std::shared_ptr<LottieEntry>> entries_;
    };
}
