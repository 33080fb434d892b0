#pragma once
// Plays the short notification and call sounds compiled into the program, one at a time,
// under the user's sound settings and the list of named mute holders.

#include <QtCore/QFlags>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace Ui
{
    class SoundOutput;
}

class SoundEffectPlayer : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void muteChanged(const QStringList& muteList_);

public:
    enum class SoundType
    {
        Vuzi = 0,
        Incoming = 1,
        Outgoing = 2,
        PttStart = 3,
        PttLimit = 4,
        PttRemove = 5,
        CallIncoming = 6,
        CallOutgoing = 7,
        CallConnected = 8,
        CallEnd = 9,
        CallWaitingHall = 10,
        CalendarEvent = 11,
    };

    enum class PlayFlag
    {
        None = 0,
        Force = 1,
        Loop = 2,
        IgnoreSettings = 4,
        IgnoreMute = 8,
    };
    Q_DECLARE_FLAGS(PlayFlags, PlayFlag)

    using FinishedCallback = std::function<void()>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // Plays through the system's audio output.
    SoundEffectPlayer();
    // Plays through _output (taken over); _clock stands in for the monotonic clock when set.
    explicit SoundEffectPlayer(Ui::SoundOutput* _output, Clock _clock = {});
    ~SoundEffectPlayer() override;

    void play(SoundType _type, PlayFlags _flags = PlayFlag::None, FinishedCallback _finished = {});
    void stop();

    void mute(const QString& _holder);
    void unmute(const QString& _holder);

    QStringList muteList() const { return muteList_; }
    bool isMuted() const { return !muteList_.isEmpty(); }
    // Whether _type would pass the settings gate now (flags not considered).
    bool canPlay(SoundType _type) const;
    // True when 3000 ms have passed since the last Vuzi or Incoming sound, or none played yet.
    bool isPauseOver() const;

    static QString incomingSoundName();
    static QString soundPath(SoundType _type);

private:
    void onPlayingChanged();

    QStringList muteList_;
    std::optional<qint64> lastAlertStart_;
    Ui::SoundOutput* output_;
    Clock clock_;
    FinishedCallback finished_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SoundEffectPlayer::PlayFlags)
