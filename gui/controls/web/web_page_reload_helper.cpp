#include "gui/controls/web/web_page_reload_helper.h"

namespace
{
    std::chrono::milliseconds steadyNow()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
}

WebPageReloadHelper::WebPageReloadHelper(QObject* _parent)
    : QObject(_parent)
    , clock_(&steadyNow)
{
}

void WebPageReloadHelper::setClock(Clock _clock)
{
    clock_ = _clock ? std::move(_clock) : Clock(&steadyNow);
}

bool WebPageReloadHelper::isWindowOpen() const
{
    return windowRunning_ && clock_() < windowEnd_;
}

void WebPageReloadHelper::requestReload()
{
    if (!isWindowOpen())
    {
        reloadCount_ = 0;
        windowRunning_ = true;
        windowEnd_ = clock_() + std::chrono::milliseconds(reloadInterval_);
    }

    if (reloadCount_ >= maxReloads_)
    {
        Q_EMIT reloadCountExceeded();
        return;
    }
    ++reloadCount_;
    Q_EMIT reloadRequested();
}

void WebPageReloadHelper::stop()
{
    windowRunning_ = false;
}

void WebPageReloadHelper::setMaxReloads(int _maxReloads)
{
    maxReloads_ = _maxReloads;
}

void WebPageReloadHelper::setReloadInterval(int _ms)
{
    if (_ms == reloadInterval_)
        return;
    const int old = reloadInterval_;
    reloadInterval_ = _ms;
    if (!isWindowOpen())
        return;
    // The window keeps its start: what remains of it grows or shrinks by the change.
    windowEnd_ += std::chrono::milliseconds(_ms - old);
    if (windowEnd_ <= clock_())
        windowRunning_ = false;
}
