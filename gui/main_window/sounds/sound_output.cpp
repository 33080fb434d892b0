#include "gui/main_window/sounds/sound_output.h"

#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QSoundEffect>

namespace Ui
{
    SystemSoundOutput::SystemSoundOutput(QObject* _parent)
        : SoundOutput(_parent)
        , effect_(new QSoundEffect(QMediaDevices::defaultAudioOutput(), this))
    {
        connect(effect_, &QSoundEffect::playingChanged, this, &SoundOutput::playingChanged);
        connect(effect_, &QSoundEffect::statusChanged, this, &SystemSoundOutput::onStatusChanged);

        // The effect moves to the new default output when the system's outputs change.
        auto devices = new QMediaDevices(this);
        connect(devices, &QMediaDevices::audioOutputsChanged, this, [this]()
        {
            effect_->setAudioDevice(QMediaDevices::defaultAudioOutput());
        });
    }

    SystemSoundOutput::~SystemSoundOutput()
    {
        effect_->disconnect(this);
    }

    void SystemSoundOutput::setSource(const QUrl& _url) { effect_->setSource(_url); }

    void SystemSoundOutput::setVolume(float _volume) { effect_->setVolume(_volume); }

    void SystemSoundOutput::setLoopCount(int _count)
    {
        effect_->setLoopCount(_count < 0 ? int(QSoundEffect::Infinite) : _count);
    }

    // With no audio output the effect would count itself playing for ever, holding back every
    // later sound; the sound is reported as ended instead, after the caller has returned.
    void SystemSoundOutput::play()
    {
        if (effect_->audioDevice().isNull())
        {
            QMetaObject::invokeMethod(this, &SoundOutput::playingChanged, Qt::QueuedConnection);
            return;
        }
        effect_->play();
    }

    void SystemSoundOutput::stop() { effect_->stop(); }

    bool SystemSoundOutput::isPlaying() const { return effect_->isPlaying(); }

    // A sound that cannot be loaded or has no output never ends by itself: stop it, so the
    // waiting caller hears of its end.
    void SystemSoundOutput::onStatusChanged()
    {
        if (effect_->status() == QSoundEffect::Error && effect_->isPlaying())
            effect_->stop();
    }
}
