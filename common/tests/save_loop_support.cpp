#include "common/tests/save_loop_support.h"

#include <QProcess>

namespace test
{
bool killDuringSaves(const QStringList& arguments, int completedSaves)
{
    QProcess saver;
    saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    saver.start(QStringLiteral(TESSARY_BIN_DIR "/common_save_loop_helper"), arguments);
    if (!saver.waitForStarted(60000))
        return false;

    int completed = 0;
    while (completed < completedSaves)
    {
        if (!saver.waitForReadyRead(60000))
            return false;
        while (saver.canReadLine())
            completed += saver.readLine().startsWith("saved") ? 1 : 0;
    }
    saver.kill();
    return saver.waitForFinished(60000);
}
} // namespace test
