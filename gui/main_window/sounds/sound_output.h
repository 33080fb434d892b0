#pragma once
// The one sound-effect output behind SoundEffectPlayer: the real one plays through Qt
// Multimedia, tests put an observable one in its place.

#include <QtCore/QObject>
#include <QtCore/QUrl>

class QSoundEffect;

namespace Ui
{
    class SoundOutput : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        // Emitted whenever isPlaying() changes, also from inside stop().
        void playingChanged();

    public:
        using QObject::QObject;
        ~SoundOutput() override = default;

        virtual void setSource(const QUrl& _url) = 0;
        virtual void setVolume(float _volume) = 0;
        // -1 repeats without end.
        virtual void setLoopCount(int _count) = 0;
        virtual void play() = 0;
        virtual void stop() = 0;
        virtual bool isPlaying() const = 0;
    };

    // QSoundEffect on the system's default audio output, following it when the outputs change.
    class SystemSoundOutput : public SoundOutput
    {
        Q_OBJECT

    public:
        explicit SystemSoundOutput(QObject* _parent = nullptr);
        ~SystemSoundOutput() override;

        void setSource(const QUrl& _url) override;
        void setVolume(float _volume) override;
        void setLoopCount(int _count) override;
        void play() override;
        void stop() override;
        bool isPlaying() const override;

    private:
        void onStatusChanged();

        QSoundEffect* effect_;
    };
}
