#include "gui/main_window/sounds/sound_effect_player.h"

#include "common/config/configuration.h"
#include "gui/gui_settings.h"
#include "gui/main_window/sounds/sound_output.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>

Q_LOGGING_CATEGORY(lcSounds, "sounds")

namespace
{
    using SoundType = SoundEffectPlayer::SoundType;
    using PlayFlag = SoundEffectPlayer::PlayFlag;

    constexpr qint64 alertPauseMs = 3000;
    constexpr int lastType = int(SoundType::CalendarEvent);

    bool isAlert(SoundType _type) { return _type == SoundType::Vuzi || _type == SoundType::Incoming; }

    qint64 monotonicMs()
    {
        static QElapsedTimer timer = []() { QElapsedTimer t; t.start(); return t; }();
        return timer.elapsed();
    }

    bool setting(const char* _name, bool _default)
    {
        return Ui::get_gui_settings()->getValue<bool>(_name, _default);
    }
}

SoundEffectPlayer::SoundEffectPlayer()
    : SoundEffectPlayer(new Ui::SystemSoundOutput)
{
}

SoundEffectPlayer::SoundEffectPlayer(Ui::SoundOutput* _output, Clock _clock)
    : output_(_output)
    , clock_(_clock ? std::move(_clock) : Clock(&monotonicMs))
{
    output_->setParent(this);
    connect(output_, &Ui::SoundOutput::playingChanged, this, &SoundEffectPlayer::onPlayingChanged);
}

SoundEffectPlayer::~SoundEffectPlayer()
{
    // A stored callback is dropped, not called.
    finished_ = {};
    output_->disconnect(this);
}

QString SoundEffectPlayer::incomingSoundName()
{
    if (config::get().is_on(config::features::custom_incoming_sounds_enabled))
        return Ui::get_gui_settings()->getValue<QString>("custom_incoming_sound", QStringLiteral("default"));
    return QStringLiteral("default");
}

QString SoundEffectPlayer::soundPath(SoundType _type)
{
    switch (_type)
    {
    case SoundType::Vuzi: return QStringLiteral(":/sounds/vuzi");
    case SoundType::Incoming:
    case SoundType::CalendarEvent: return QStringLiteral(":/sounds/incoming_%1").arg(incomingSoundName());
    case SoundType::Outgoing: return QStringLiteral(":/sounds/outgoing");
    case SoundType::PttStart: return QStringLiteral(":/sounds/ptt_start");
    case SoundType::PttLimit: return QStringLiteral(":/sounds/ptt_limit");
    case SoundType::PttRemove: return QStringLiteral(":/sounds/ptt_remove");
    case SoundType::CallIncoming: return QStringLiteral(":/sounds/call_incoming");
    case SoundType::CallOutgoing: return QStringLiteral(":/sounds/call_outgoing");
    case SoundType::CallConnected: return QStringLiteral(":/sounds/call_connected");
    case SoundType::CallEnd: return QStringLiteral(":/sounds/call_end");
    case SoundType::CallWaitingHall: return QStringLiteral(":/sounds/call_waiting_hall");
    }
    qCWarning(lcSounds, "filepath for sound type [%d] is missing", int(_type));
    return {};
}

bool SoundEffectPlayer::isPauseOver() const
{
    return !lastAlertStart_ || clock_() - *lastAlertStart_ >= alertPauseMs;
}

bool SoundEffectPlayer::canPlay(SoundType _type) const
{
    const int value = int(_type);
    if (value < 0 || value > lastType)
        return false;
    if (isAlert(_type) && !isPauseOver())
        return false;

    switch (_type)
    {
    case SoundType::Outgoing:
        return setting("outgoing_message_sound_enabled", false);
    case SoundType::CallIncoming:
    case SoundType::CallOutgoing:
    case SoundType::CallConnected:
    case SoundType::CallEnd:
    case SoundType::CallWaitingHall:
        return true;
    default:
        return setting("sounds_enabled", true);
    }
}

void SoundEffectPlayer::play(SoundType _type, PlayFlags _flags, FinishedCallback _finished)
{
    const auto refuse = [&_finished]()
    {
        if (_finished)
            _finished();
    };

    if (!_flags.testFlag(PlayFlag::IgnoreSettings))
    {
        if (int(_type) < 0 || int(_type) > lastType)
        {
            qCWarning(lcSounds, "unknown sound type [%d]", int(_type));
            return refuse();
        }
        if (!canPlay(_type))
            return refuse();
    }

    const bool free = _flags.testFlag(PlayFlag::Force) || !output_->isPlaying();
    const bool heard = _flags.testFlag(PlayFlag::IgnoreMute) || muteList_.isEmpty();
    if (!free || !heard)
        return refuse();

    // An unknown type has no sound to play even when the settings are skipped.
    const QString path = soundPath(_type);
    if (path.isEmpty())
        return refuse();

    // Stopping runs the interrupted sound's callback before this one is stored.
    output_->stop();
    output_->setSource(QUrl(QLatin1String("qrc") + path));
    output_->setVolume(int(_type) <= int(SoundType::Outgoing) ? float(Ui::get_gui_settings()->getValue<double>("notification_volume", 1.0)) : 1.0f);
    output_->setLoopCount(_flags.testFlag(PlayFlag::Loop) ? -1 : 1);
    finished_ = std::move(_finished);
    if (isAlert(_type))
        lastAlertStart_ = clock_();
    output_->play();
}

void SoundEffectPlayer::stop()
{
    output_->stop();
}

void SoundEffectPlayer::onPlayingChanged()
{
    if (output_->isPlaying())
        return;
    output_->setSource(QUrl());
    if (finished_)
    {
        auto finished = std::move(finished_);
        finished_ = {};
        finished();
    }
}

void SoundEffectPlayer::mute(const QString& _holder)
{
    if (!muteList_.contains(_holder))
        muteList_.append(_holder);
    Q_EMIT muteChanged(muteList_);
}

void SoundEffectPlayer::unmute(const QString& _holder)
{
    if (muteList_.removeAll(_holder) > 0)
        Q_EMIT muteChanged(muteList_);
}
