#pragma once
// Lets the owner of a web page reload it after a crash a limited number of times within a time
// window; the window opens at the first request after the previous one closed.

#include <QtCore/QObject>

#include <chrono>
#include <functional>

class WebPageReloadHelper : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void reloadRequested();
    void reloadCountExceeded();

public:
    // Monotonic time; the default reads the steady clock.
    using Clock = std::function<std::chrono::milliseconds()>;

    explicit WebPageReloadHelper(QObject* _parent = nullptr);

    void requestReload();
    void stop();
    void setMaxReloads(int _maxReloads);
    void setReloadInterval(int _ms);

    void setClock(Clock _clock);
    bool isWindowOpen() const;

private:
    Clock clock_;
    std::chrono::milliseconds windowEnd_{0};
    bool windowRunning_ = false;
    int reloadInterval_ = 0;
    int maxReloads_ = 0;
    int reloadCount_ = 0;
};
