// Which sound plays, and when none does, under the user's settings and the mute holders; the
// player's output is an observable stand-in, so no audio device is needed.
#include "gui/main_window/sounds/sound_effect_player.h"
#include "gui/main_window/sounds/sound_output.h"
#include "gui/gui_settings.h"
#include "gui/tests/log_capture.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace
{
    using Type = SoundEffectPlayer::SoundType;
    using Flag = SoundEffectPlayer::PlayFlag;
    using Flags = SoundEffectPlayer::PlayFlags;

    class RecordingOutput : public Ui::SoundOutput
    {
    public:
        void setSource(const QUrl& _url) override { source = _url; sources << _url; }
        void setVolume(float _volume) override { volume = _volume; }
        void setLoopCount(int _count) override { loops = _count; }
        void play() override
        {
            ++plays;
            played << source;
            setPlaying(true);
        }
        void stop() override { setPlaying(false); }
        bool isPlaying() const override { return playing; }

        // The sound ran to its end.
        void finish() { setPlaying(false); }

        QUrl source;
        QList<QUrl> sources;
        QList<QUrl> played;
        float volume = -1;
        int loops = 0;
        int plays = 0;
        bool playing = false;

    private:
        void setPlaying(bool _on)
        {
            if (playing == _on)
                return;
            playing = _on;
            Q_EMIT playingChanged();
        }
    };

    class SoundEffectPlayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Ui::get_gui_settings()->clear();
            output_ = new RecordingOutput;
            player_ = std::make_unique<SoundEffectPlayer>(output_, [this]() { return now_; });
        }

        void set(const char* _name, bool _value) { setRaw(_name, Ui::qt_gui_settings::encode(_value)); }
        void set(const char* _name, double _value) { setRaw(_name, Ui::qt_gui_settings::encode(_value)); }

        static void setRaw(const char* _name, const QByteArray& _bytes)
        {
            Ui::get_gui_settings()->setRawValue(QString::fromLatin1(_name), _bytes.constData(), int(_bytes.size()), false);
        }

        // Plays _type and reports whether it was heard; the output is left idle again.
        bool heard(Type _type, Flags _flags = Flag::None)
        {
            const int before = output_->plays;
            bool refused = false;
            player_->play(_type, _flags, [&refused, this, before]() { refused = output_->plays == before; });
            const bool played = output_->plays > before;
            output_->finish();
            EXPECT_NE(played, refused) << "the callback runs at once exactly when the sound is refused";
            return played;
        }

        qint64 now_ = 100000;
        RecordingOutput* output_ = nullptr;
        std::unique_ptr<SoundEffectPlayer> player_;
    };

    struct GateCase
    {
        const char* what;
        bool soundsEnabled;
        std::optional<bool> outgoingEnabled;
        QString muteHolder;
        Type type;
        Flags flags;
        bool expectHeard;
    };

    TEST_F(SoundEffectPlayerTest, SettingsAndMuteHoldersDecideWhichSoundIsHeard)
    {
        const Flags preview = Flags(Flag::Force) | Flag::IgnoreSettings | Flag::IgnoreMute;
        const GateCase cases[] = {
            {"message alert by default", true, {}, {}, Type::Incoming, Flag::None, true},
            {"message alert with sounds off", false, {}, {}, Type::Incoming, Flag::None, false},
            {"mail alert with sounds off", false, {}, {}, Type::Vuzi, Flag::None, false},
            {"recording cue with sounds off", false, {}, {}, Type::PttStart, Flag::None, false},
            {"calendar event with sounds off", false, {}, {}, Type::CalendarEvent, Flag::None, false},
            {"call sound with sounds off", false, {}, {}, Type::CallIncoming, Flag::None, true},
            {"settings skipped with sounds off", false, {}, {}, Type::Incoming, Flag::IgnoreSettings, true},
            {"outgoing sound by default", true, {}, {}, Type::Outgoing, Flag::None, false},
            {"outgoing sound switched on", true, true, {}, Type::Outgoing, Flag::None, true},
            {"outgoing sound on, sounds off", false, true, {}, Type::Outgoing, Flag::None, true},
            {"message alert during a call", true, {}, "call", Type::Incoming, Flag::None, false},
            {"call sound during a call, mute ignored", true, {}, "call", Type::CallEnd, Flag::IgnoreMute, true},
            {"call sound during a call", true, {}, "call", Type::CallEnd, Flag::None, false},
            {"settings preview during a call", false, {}, "call", Type::Incoming, preview, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            SetUp();
            set("sounds_enabled", c.soundsEnabled);
            if (c.outgoingEnabled)
                set("outgoing_message_sound_enabled", *c.outgoingEnabled);
            if (!c.muteHolder.isEmpty())
                player_->mute(c.muteHolder);
            EXPECT_EQ(heard(c.type, c.flags), c.expectHeard);
        }
    }

    TEST_F(SoundEffectPlayerTest, AlertsWithinThreeSecondsOfAnotherAreHeldBack)
    {
        EXPECT_TRUE(player_->isPauseOver());
        EXPECT_TRUE(heard(Type::Incoming));
        EXPECT_FALSE(player_->isPauseOver());

        now_ += 2999;
        EXPECT_FALSE(heard(Type::Incoming));
        EXPECT_FALSE(heard(Type::Vuzi)) << "a message alert also silences a mail alert";
        EXPECT_FALSE(player_->canPlay(Type::Incoming));
        EXPECT_TRUE(heard(Type::CalendarEvent)) << "a calendar event is never held back";
        EXPECT_TRUE(heard(Type::PttStart));

        now_ += 1;
        EXPECT_TRUE(player_->isPauseOver());
        EXPECT_TRUE(heard(Type::Vuzi));
        now_ += 10;
        EXPECT_FALSE(heard(Type::Incoming)) << "a mail alert also silences a message alert";
        EXPECT_TRUE(heard(Type::Incoming, Flag::IgnoreSettings));
    }

    TEST_F(SoundEffectPlayerTest, CallbacksRunOnceWhenRefusedStoppedOrInterrupted)
    {
        QStringList events;
        player_->play(Type::CallIncoming, Flag::Loop, [&]() { events << "ring ended"; });
        EXPECT_EQ(output_->loops, -1);
        EXPECT_TRUE(events.isEmpty());

        player_->play(Type::CallEnd, Flag::None, [&]() { events << "busy refused"; });
        EXPECT_EQ(events, QStringList{"busy refused"}) << "another sound is playing and Force is not set";

        player_->play(Type::CallConnected, Flag::Force, [&]() { events << "connected ended"; });
        EXPECT_EQ(events, (QStringList{"busy refused", "ring ended"})) << "the interrupted sound's callback runs before the new one starts";
        EXPECT_EQ(output_->played.last(), QUrl("qrc:/sounds/call_connected"));
        EXPECT_EQ(output_->loops, 1);

        player_->stop();
        EXPECT_EQ(events.last(), "connected ended");
        EXPECT_TRUE(output_->source.isEmpty()) << "the source is cleared when playback ends";

        output_->finish();
        player_->stop();
        EXPECT_EQ(events.size(), 3) << "each callback runs exactly once";

        // A sound that runs to its end, and an unknown type.
        LogCapture log;
        player_->play(Type::PttRemove, Flag::None, [&]() { events << "cue ended"; });
        output_->finish();
        player_->play(static_cast<Type>(12), Flag::None, [&]() { events << "unknown refused"; });
        EXPECT_EQ(events.mid(3), (QStringList{"cue ended", "unknown refused"}));
        EXPECT_TRUE(log.contains("unknown sound type [12]"));

        player_->play(static_cast<Type>(12), Flag::IgnoreSettings, [&]() { events << "unknown unsettled"; });
        EXPECT_EQ(events.last(), "unknown unsettled") << "an unknown type cannot play even when the settings are skipped";
        EXPECT_TRUE(log.contains("filepath for sound type [12] is missing"));
        EXPECT_FALSE(output_->isPlaying());
    }

    TEST_F(SoundEffectPlayerTest, NotificationVolumeAppliesToMessageSoundsOnly)
    {
        set("notification_volume", 0.25);
        set("outgoing_message_sound_enabled", true);
        const std::pair<Type, float> cases[] = {
            {Type::Incoming, 0.25f}, {Type::Outgoing, 0.25f}, {Type::PttLimit, 1.0f}, {Type::CallOutgoing, 1.0f}, {Type::CalendarEvent, 1.0f}};
        for (const auto& [type, volume] : cases)
        {
            SCOPED_TRACE(int(type));
            ASSERT_TRUE(heard(type));
            EXPECT_FLOAT_EQ(output_->volume, volume);
            EXPECT_EQ(output_->played.last(), QUrl(QLatin1String("qrc") + SoundEffectPlayer::soundPath(type)));
        }
        EXPECT_EQ(output_->played.first(), QUrl("qrc:/sounds/incoming_default"));
    }

    TEST_F(SoundEffectPlayerTest, MuteListHoldsEachHolderOnce)
    {
        QSignalSpy changed(player_.get(), &SoundEffectPlayer::muteChanged);
        player_->mute("call");
        player_->mute("call");
        player_->mute("ptt recorder");
        EXPECT_EQ(player_->muteList(), (QStringList{"call", "ptt recorder"}));
        EXPECT_EQ(changed.count(), 3);
        EXPECT_TRUE(player_->isMuted());

        player_->unmute("voip");
        EXPECT_EQ(changed.count(), 3) << "unmuting an absent holder emits nothing";
        player_->unmute("call");
        ASSERT_EQ(changed.count(), 4);
        EXPECT_EQ(changed.last().at(0).toStringList(), QStringList{"ptt recorder"});

        // Muting does not stop what already plays.
        player_->unmute("ptt recorder");
        EXPECT_FALSE(player_->isMuted());
        player_->play(Type::CallIncoming);
        player_->mute("call");
        EXPECT_TRUE(output_->isPlaying());
    }

    // Every sound a type or an incoming-sound choice names is compiled in as 16-bit PCM WAV.
    TEST(SoundResources, EverySoundIsACompiledInPcmWave)
    {
        QStringList paths;
        for (int t = 0; t <= int(Type::CalendarEvent); ++t)
            paths << SoundEffectPlayer::soundPath(Type(t));
        for (const char* name : {"default", "post", "time", "bell", "alarm"})
            paths << QStringLiteral(":/sounds/incoming_%1").arg(QLatin1String(name));
        for (const auto& path : paths)
        {
            SCOPED_TRACE(path.toStdString());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_GT(bytes.size(), 44 + 2000);
            EXPECT_EQ(bytes.left(4), "RIFF");
            EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
            EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 20), 1) << "PCM";
            EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 34), 16) << "bits per sample";
        }
    }
}

namespace
{
    // The real output, on whatever audio output this machine has (none on CI): a compiled-in
    // sound is found through its resource URL, and its end is reported, so callbacks never hang.
    TEST(SystemSoundOutput, ResourceSoundEndsAndReportsIt)
    {
        auto output = new Ui::SystemSoundOutput;
        SoundEffectPlayer player(output);
        bool ended = false;
        player.play(SoundEffectPlayer::SoundType::CallConnected, SoundEffectPlayer::PlayFlag::None, [&ended]() { ended = true; });
        EXPECT_TRUE(QTest::qWaitFor([&ended]() { return ended; }, 10000));
        EXPECT_FALSE(output->isPlaying());

        // The next sound is not held back by the first.
        ended = false;
        player.play(SoundEffectPlayer::SoundType::CallEnd, SoundEffectPlayer::PlayFlag::None, [&ended]() { ended = true; });
        EXPECT_TRUE(QTest::qWaitFor([&ended]() { return ended; }, 10000));
    }
}
