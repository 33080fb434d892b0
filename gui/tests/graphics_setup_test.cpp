#include "gui/utils/graphics_setup.h"

#include "gui/tests/log_capture.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

TEST(GraphicsSetup, BugListFollowsTheAccelerationMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("tessary"));
    const QString defaultList = dir.filePath(QStringLiteral("opengl_buglist_default.json"));
    QFile(defaultList).open(QIODevice::WriteOnly);

    struct Case
    {
        int mode;
        QByteArray bugList;
        QByteArray noBugList;
    };
    const Case cases[] = {
        {0, QFile::encodeName(defaultList), {}},
        {7, QFile::encodeName(defaultList), {}},
        {-1, QFile::encodeName(defaultList), {}},
        {2, {}, "true"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        qputenv("QT_OPENGL_BUGLIST", "stale");
        qputenv("QT_NO_OPENGL_BUGLIST", "stale");
        LogCapture log;
        Utils::setupOpenGlBugList(program, c.mode);
        EXPECT_EQ(qgetenv("QT_OPENGL_BUGLIST"), c.bugList);
        EXPECT_EQ(qgetenv("QT_NO_OPENGL_BUGLIST"), c.noBugList);
        EXPECT_EQ(log.messages().mid(log.messages().size() - 2), (QStringList{
            QStringLiteral("QT_OPENGL_BUGLIST = ") + QString::fromLocal8Bit(c.bugList),
            QStringLiteral("QT_NO_OPENGL_BUGLIST = ") + QString::fromLocal8Bit(c.noBugList)}));
    }

    // Mode 1 names the safe list, which is missing here: logged, and the variable stays unset.
    LogCapture log;
    Utils::setupOpenGlBugList(program, 1);
    EXPECT_TRUE(qgetenv("QT_OPENGL_BUGLIST").isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("gpu buglist \"%1\" not found").arg(dir.filePath(QStringLiteral("opengl_buglist_safe.json")))));
}

TEST(GraphicsSetup, OpenGlClassification)
{
    struct Case
    {
        Utils::GlInfo info;
        QByteArray qtOpenGl;
        const char* type;
    };
    const Case cases[] = {
        {{false, {}, {}, {}}, {}, "not_supported"},
        {{true, "intel", "mesa intel(r) uhd", "4.6 (core profile) mesa 22.3.6"}, {}, "software"},
        {{true, "nvidia corporation", "geforce", "4.6.0 nvidia 525"}, {}, "desktop"},
        {{true, "nvidia corporation", "geforce", "4.6.0 nvidia 525"}, "software", "software"},
        {{false, {}, {}, {}}, "software", "not_supported"},
    };
    for (const auto& c : cases)
    {
        qputenv("QT_OPENGL", c.qtOpenGl);
        EXPECT_EQ(Utils::classifyOpenGl(c.info), QLatin1String(c.type));
    }
    qunsetenv("QT_OPENGL");

    // The real probe agrees with its own classification and the details text.
    const QString type = Utils::getOpenGlType();
    EXPECT_EQ(type, Utils::classifyOpenGl(Utils::getGlInfo()));
    if (type == QLatin1String("not_supported"))
        EXPECT_EQ(Utils::getOpenGlDetails(), type);
    else
        EXPECT_TRUE(Utils::getOpenGlDetails().startsWith(QLatin1String("vendor=[")));
}

TEST(GraphicsSetup, RhiTexts)
{
    EXPECT_EQ(Utils::formatRhiDriverInfo("GeForce", 0x1c03, 0x10de, 2),
              QStringLiteral("deviceName = \"GeForce\" deviceId = 0x1c03 vendorId = 0x10de deviceType = Discrete"));
    EXPECT_EQ(Utils::formatRhiDriverInfo("x", 0, 0, 9), QStringLiteral("deviceName = \"x\" deviceId = 0x0 vendorId = 0x0 deviceType = Unknown"));
    EXPECT_EQ(Utils::graphicsApiName(7), QStringLiteral("null"));
    EXPECT_EQ(Utils::graphicsApiName(8), QStringLiteral("direct3D12"));
    EXPECT_EQ(Utils::graphicsApiName(3), QStringLiteral("openGL"));

    LogCapture log;
    EXPECT_EQ(Utils::getRhiDetails(), QStringLiteral("failed to initialize RHI"));
    EXPECT_EQ(log.messages(), (QStringList{
        QStringLiteral("try to initialize RHI for D3D12"), QStringLiteral("failed to initialize RHI for D3D12"),
        QStringLiteral("try to initialize RHI for D3D11"), QStringLiteral("failed to initialize RHI for D3D11")}));
}
