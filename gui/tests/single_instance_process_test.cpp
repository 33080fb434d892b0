// Real tessary processes: a second start hands its URL to the first and exits; after the first
// is killed, the next start becomes the main instance.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <QtCore/QDirIterator>

#include <csignal>

#include <sys/stat.h>

namespace
{
    const QString program = QStringLiteral(TESSARY_BIN_DIR "/tessary");

    void start(QProcess& process, const QStringList& arguments, const QString& home = {})
    {
        if (!home.isEmpty())
        {
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home);
            process.setProcessEnvironment(environment);
        }
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    bool waitForOutput(QProcess& process, QByteArray& output, const QByteArray& text, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(text) && timer.elapsed() < ms)
        {
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        return output.contains(text);
    }

    void stop(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning)
        {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
}

TEST(SingleInstance, SecondStartHandsOverItsUrlAndMainInstanceSurvivesACrashedPredecessor)
{
    QProcess first;
    start(first, {});
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(first, firstOutput, "is_main_instance=1, error=0, key=")) << firstOutput.toStdString();
    // Serving once the core has answered and the window exists.
    ASSERT_TRUE(waitForOutput(first, firstOutput, "message=core/logins")) << firstOutput.toStdString();

    // The URL command wins over a file to open; only the URL reaches the main instance.
    QProcess second;
    // Neither side writes the URL's token to its log: the scheme and host stay, the rest is masked.
    const QByteArray secret = "Tk9sEcReT";
    start(second, {QStringLiteral("-urlcommand"), QStringLiteral("pellum-messenger://chat/?id=42&token=") + QLatin1String(secret),
                   QStringLiteral("-open"), QStringLiteral("/tmp/x.eml")});
    ASSERT_TRUE(second.waitForFinished(15000));
    const QByteArray secondOutput = second.readAll();
    first.waitForReadyRead(200);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains("is_main_instance=0")) << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains("stopped ==")) << "a second instance writes no last line";
    EXPECT_FALSE(secondOutput.contains("read master key")) << "a second instance does not obtain the master key";
    const QByteArray masked = "pellum-messenger://chat" + QByteArray(int(qstrlen("/?id=42&token=") + secret.size()), '*');
    EXPECT_TRUE(waitForOutput(first, firstOutput, "url command from another instance: \"" + masked + "\""))
        << firstOutput.toStdString();
    EXPECT_TRUE(waitForOutput(first, firstOutput, "parsing \"" + masked + "\"")) << firstOutput.toStdString();
    EXPECT_FALSE(firstOutput.contains("parsing open command"));
    EXPECT_TRUE(secondOutput.contains("command line arguments: ")) << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(secret)) << secondOutput.toStdString();
    EXPECT_FALSE(firstOutput.contains(secret)) << firstOutput.toStdString();

    // A crash leaves the lock and the socket behind; neither blocks the next start.
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(5000));

    QProcess third;
    start(third, {});
    QByteArray thirdOutput;
    EXPECT_TRUE(waitForOutput(third, thirdOutput, "is_main_instance=1, error=0, key=")) << thirdOutput.toStdString();
    EXPECT_TRUE(waitForOutput(third, thirdOutput, "message=core/logins")) << thirdOutput.toStdString();

    // And the restarted main instance serves a later start again.
    QProcess fourth;
    start(fourth, {});
    EXPECT_TRUE(fourth.waitForFinished(15000));
    EXPECT_EQ(fourth.exitCode(), 0);
    stop(third);
}

TEST(ProgramStart, EarlyReturnsWriteNothing)
{
    // "version" prints the version and leaves no log file or registry value behind.
    QTemporaryDir home;
    QProcess version;
    start(version, {QStringLiteral("--version")}, home.path());
    ASSERT_TRUE(version.waitForFinished(10000));
    const QByteArray output = version.readAll();
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_TRUE(output.contains("Tessary ")) << output.toStdString();
    EXPECT_FALSE(output.contains("started UTC")) << output.toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // Started by the system with starting at sign-in switched off: back at once, no log.
    QTemporaryDir home2;
    QDir().mkpath(home2.filePath(QStringLiteral(".config/tessary")));
    QFile registry(home2.filePath(QStringLiteral(".config/tessary/registry.ini")));
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    registry.write("[SOFTWARE]\ntessary.desktop\\startup=0\n");
    registry.close();
    QProcess startup;
    start(startup, {QStringLiteral("/startup")}, home2.path());
    ASSERT_TRUE(startup.waitForFinished(10000));
    EXPECT_EQ(startup.exitCode(), 0);
    const QByteArray startupOutput = startup.readAll();
    EXPECT_FALSE(startupOutput.contains("started UTC")) << startupOutput.toStdString();
    EXPECT_FALSE(QDir(home2.filePath(QStringLiteral(".local/state"))).exists());
}

TEST(ProgramStart, EverythingItWritesIsForItsUserAlone)
{
    // Started under the usual umask: still its folders are 0700 and its files 0600, logs included.
    QTemporaryDir home;
    const mode_t saved = ::umask(022);
    QProcess client;
    start(client, {}, home.path());
    ::umask(saved);
    QByteArray output;
    EXPECT_TRUE(waitForOutput(client, output, "message=core/logins")) << output.toStdString();
    stop(client);

    QStringList open;
    int logs = 0;
    QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        struct stat status{};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        const mode_t mode = status.st_mode & 07777;
        const bool wrong = (S_ISDIR(status.st_mode) && mode != 0700) || (S_ISREG(status.st_mode) && mode != 0600);
        if (wrong)
            open << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path.mid(home.path().size()));
        if (S_ISREG(status.st_mode) && path.contains(QLatin1String("/logs/")))
            ++logs;
    }
    EXPECT_GE(logs, 1) << "the run wrote its log";
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
}
