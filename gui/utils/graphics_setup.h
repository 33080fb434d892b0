#pragma once

#include <QtCore/QString>

namespace Utils
{
    // OpenGL probe made once on first use (needs the application object).
    struct GlInfo
    {
        bool supported = false;
        QString vendor;
        QString renderer;
        QString version;
    };

    // Sets or clears the OpenGL driver bug list for Qt before the application object exists.
    void setupOpenGlBugList(const QString& programPath);
    // The same with the acceleration mode given (the local option "opengl/gpu_acceleration_mode").
    void setupOpenGlBugList(const QString& programPath, int mode);

    // Direct3D back-ends of Qt's rendering interface do not exist on this platform.
    bool isD3D12RhiAvailable();
    bool isD3D11RhiAvailable();

    const GlInfo& getGlInfo();
    // "not_supported", "software" or "desktop".
    QString getOpenGlType();
    QString classifyOpenGl(const GlInfo& info);
    bool isOpenGlSupported();
    bool isSoftwareOpenGl();
    QString getOpenGlDetails();

    QString getRhiDetails();
    // "deviceName = "..." deviceId = 0x.. vendorId = 0x.. deviceType = ..."
    QString formatRhiDriverInfo(const QByteArray& deviceName, quint64 deviceId, quint64 vendorId, int deviceType);
    QString getRhiModeName();
    QString graphicsApiName(int api);
}
