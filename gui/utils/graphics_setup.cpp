#include "gui/utils/graphics_setup.h"

#include "common/app_config/app_config.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtQuick/QQuickWindow>

#include <memory>

namespace
{
    QString bugListFileName(int mode)
    {
        switch (mode)
        {
        case 0: return QStringLiteral("opengl_buglist_default.json");
        case 1: return QStringLiteral("opengl_buglist_safe.json");
        default: return {};
        }
    }

    std::unique_ptr<Utils::GlInfo>& glInfoHolder()
    {
        static std::unique_ptr<Utils::GlInfo> info;
        return info;
    }

    Utils::GlInfo probeOpenGl()
    {
        Utils::GlInfo info;
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        if (!context.create() || !context.makeCurrent(&surface))
            return info;
        QOpenGLFunctions* gl = context.functions();
        const auto text = [gl](GLenum name)
        {
            return QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(name))).toLower();
        };
        info.vendor = text(GL_VENDOR);
        info.renderer = text(GL_RENDERER);
        info.version = text(GL_VERSION);
        info.supported = true;
        context.doneCurrent();
        return info;
    }
}

namespace Utils
{
    void setupOpenGlBugList(const QString& programPath)
    {
        setupOpenGlBugList(programPath, GetAppConfig().value(QStringLiteral("opengl/gpu_acceleration_mode"), 0).toInt());
    }

    void setupOpenGlBugList(const QString& programPath, int mode)
    {
        qunsetenv("QT_OPENGL_BUGLIST");
        qunsetenv("QT_NO_OPENGL_BUGLIST");
        if (unsigned(mode) >= 3)
            mode = 0;

        if (mode == 2)
        {
            qputenv("QT_NO_OPENGL_BUGLIST", "true");
        }
        else
        {
            const QString path = QStringLiteral("%1/%2").arg(QFileInfo(programPath).absolutePath(), bugListFileName(mode));
            if (QFileInfo::exists(path))
                qputenv("QT_OPENGL_BUGLIST", QFile::encodeName(path));
            else
                qCritical("gpu buglist \"%s\" not found", qUtf8Printable(path));
        }

        qInfo("%s = %s", "QT_OPENGL_BUGLIST", qgetenv("QT_OPENGL_BUGLIST").constData());
        qInfo("%s = %s", "QT_NO_OPENGL_BUGLIST", qgetenv("QT_NO_OPENGL_BUGLIST").constData());
    }

    bool isD3D12RhiAvailable()
    {
        return false;
    }

    bool isD3D11RhiAvailable()
    {
        return false;
    }

    const GlInfo& getGlInfo()
    {
        auto& info = glInfoHolder();
        if (!info)
            info = std::make_unique<GlInfo>(probeOpenGl());
        return *info;
    }

    QString classifyOpenGl(const GlInfo& info)
    {
        if (!info.supported)
            return QStringLiteral("not_supported");
        if (qgetenv("QT_OPENGL") == "software")
            return QStringLiteral("software");
        if (info.version.contains(QLatin1String("mesa")))
            return QStringLiteral("software");
        return QStringLiteral("desktop");
    }

    QString getOpenGlType()
    {
        return classifyOpenGl(getGlInfo());
    }

    bool isOpenGlSupported()
    {
        return getOpenGlType() != QLatin1String("not_supported");
    }

    bool isSoftwareOpenGl()
    {
        return getOpenGlType() == QLatin1String("software");
    }

    QString getOpenGlDetails()
    {
        const QString type = getOpenGlType();
        if (type == QLatin1String("not_supported"))
            return type;
        const auto& info = getGlInfo();
        return QStringLiteral("vendor=[%1], renderer=[%2], version=[%3]").arg(info.vendor, info.renderer, info.version);
    }

    QString formatRhiDriverInfo(const QByteArray& deviceName, quint64 deviceId, quint64 vendorId, int deviceType)
    {
        static const char* types[] = {"Unknown", "Integrated", "Discrete", "External", "Virtual", "Cpu"};
        const char* type = deviceType >= 1 && deviceType <= 5 ? types[deviceType] : types[0];
        return QStringLiteral("deviceName = \"%1\" deviceId = 0x%2 vendorId = 0x%3 deviceType = %4")
            .arg(QString::fromUtf8(deviceName), QString::number(deviceId, 16), QString::number(vendorId, 16), QLatin1String(type));
    }

    QString getRhiDetails()
    {
        qInfo("try to initialize RHI for D3D12");
        if (!isD3D12RhiAvailable())
        {
            qWarning("failed to initialize RHI for D3D12");
            qInfo("try to initialize RHI for D3D11");
            if (!isD3D11RhiAvailable())
            {
                qWarning("failed to initialize RHI for D3D11");
                return QStringLiteral("failed to initialize RHI");
            }
        }
        // A Direct3D device never exists on this platform; the probes above always fail.
        return QStringLiteral("failed to initialize RHI");
    }

    QString graphicsApiName(int api)
    {
        switch (api)
        {
        case 0: return QStringLiteral("unknown");
        case 1: return QStringLiteral("software");
        case 2: return QStringLiteral("openVG");
        case 3: return QStringLiteral("openGL");
        case 4: return QStringLiteral("direct3D11");
        case 5: return QStringLiteral("vulkan");
        case 6: return QStringLiteral("metal");
        case 8: return QStringLiteral("direct3D12");
        default: return QStringLiteral("null");
        }
    }

    QString getRhiModeName()
    {
        return graphicsApiName(int(QQuickWindow::graphicsApi()));
    }
}
