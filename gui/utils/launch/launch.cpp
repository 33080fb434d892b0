#include "gui/utils/launch/launch.h"

#include "gui/core_dispatcher.h"
#include "gui/utils/application.h"
#include "gui/utils/autostart.h"
#include "gui/utils/command_line_parser.h"
#include "common/log/log_categories.h"
#include "gui/utils/url_scheme.h"
#include "gui/utils/migration.h"
#include "gui/utils/graphics_setup.h"
#include "gui/utils/launch/logging_setup.h"
#include "gui/utils/launch/master_key.h"
#include "gui/utils/launch/test_control.h"
#include "gui/utils/launch/url_masking.h"
#include "gui/utils/product_values.h"
#include "common/files/private_files.h"
#include "common/files/product_folders.h"
#include "common/version/system_info.h"
#include "gui/utils/single_instance_guard.h"

#include "common/app_config/app_config.h"
#include "common/config/configuration.h"
#include "core/tools/storage_key.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtWebEngineCore/QWebEngineUrlScheme>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    constexpr int restartExitCode = 10;

    // Owned copies of the arguments handed to the application object.
    class ArgumentVector
    {
    public:
        void add(const QByteArray& argument)
        {
            auto copy = std::make_unique<char[]>(size_t(argument.size()) + 1);
            std::memcpy(copy.get(), argument.constData(), size_t(argument.size()) + 1);
            pointers_.push_back(copy.get());
            storage_.push_back(std::move(copy));
        }

        int& count()
        {
            count_ = int(pointers_.size());
            return count_;
        }

        char** data()
        {
            terminated_ = pointers_;
            terminated_.push_back(nullptr);
            return terminated_.data();
        }

    private:
        std::vector<std::unique_ptr<char[]>> storage_;
        std::vector<char*> pointers_;
        std::vector<char*> terminated_;
        int count_ = 0;
    };
}

namespace launch
{
    QByteArray chromiumFlagsForGpuMode(int mode)
    {
        switch (mode)
        {
        case 1: return QByteArrayLiteral("--disable-gpu");
        case 2: return QByteArrayLiteral("--use-angle=d3d11");
        case 3: return QByteArrayLiteral("--use-angle=d3d11 --ignore-gpu-blocklist");
        default: return {};
        }
    }

    void setupEnvironment()
    {
        qputenv("QT_BEARER_POLL_TIMEOUT", "-1");

        const int webGpuMode = GetAppConfig().value(QStringLiteral("webview/gpu_acceleration_mode"), 0).toInt();
        const QByteArray customFlags = GetAppConfig().value(QStringLiteral("webview/custom_chromium_flags")).toByteArray();
        QByteArray extra = chromiumFlagsForGpuMode(webGpuMode);
        if (extra.isEmpty())
        {
            if (Utils::isD3D12RhiAvailable() || Utils::isD3D11RhiAvailable())
            {
                extra = customFlags;
            }
            else
            {
                qWarning("GPU acceleration for QtWebEngine is disabled: failed to initialize RHI for D3D12 or D3D11");
                extra = customFlags + " --disable-gpu";
            }
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + extra);
        qInfo("QTWEBENGINE_CHROMIUM_FLAGS = %s", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData());

        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("QML_DISABLE_DISK_CACHE", "1");
    }

    int main(int argc, char* argv[])
    {
        Utils::makeNewFilesPrivate();
        const QByteArray savedChromiumFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // Off unless a test asked for it; no program started from here inherits the request.
        const QString testControlName = Utils::TestControl::takeSocketName();
        const Utils::CommandLineParser parser(argc, argv);

        if (parser.isVersion())
        {
            qInfo("%s %s", qUtf8Printable(Utils::appTitle()), qUtf8Printable(Utils::versionText()));
            return 0;
        }

        Utils::createProductKeyIfMissing();
        Utils::setAutoStart(true, true);
        if (argc == 2 && std::strcmp(argv[1], "/startup") == 0 && !Utils::isAutoStartEnabled())
            return 0;

        setupFileAppender(Utils::getLogsPath(), Utils::productShortName(), QStringLiteral("_") + Utils::versionText());
        setupConsoleAppender();
        qInfo("%s", qPrintable(firstLogLine()));
        qInfo("command line arguments: %s", qUtf8Printable(Utils::maskedArguments(parser.getArguments()).join(QStringLiteral(", "))));
        // The predecessor's data folder becomes this product's before anything creates the folder.
        if (config::get().string(config::values::product_name_short) == u"tessary" && Utils::migrateProductDataFolder())
            qCInfo(lcMigration, "finish migration Ulo Corvex to Ulo Tessary");
        // A first start finds no product folder; without it neither the rules file nor the local
        // options file could ever be written.
        QDir().mkpath(Utils::getProductDataPath());
        applyLoggingRules(QDir(Utils::getProductDataPath()).absoluteFilePath(QStringLiteral("logging.ini")));

        GetAppConfig().init(Utils::getProductDataPath());
        Utils::migrateSettingsIni();

        setupEnvironment();

        // Plug-in pages: secure, own content policy. Cross-origin reads between plug-ins stay off
        // (each plug-in is its own origin and must not read another's pages).
        QWebEngineUrlScheme pluginScheme("pellum-plugin");
        pluginScheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        pluginScheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
        QWebEngineUrlScheme::registerScheme(pluginScheme);

        Utils::setupOpenGlBugList(parser.getExecutable());

        if (argc == 0)
            return -1;

        ArgumentVector arguments;
        arguments.add(QFile::encodeName(parser.getExecutable()));
        if (parser.isAfterRestart())
            arguments.add("--after-restart");
        if (parser.isStartup())
            arguments.add("/startup");

        {
            const Utils::SingleInstanceGuard installer(Utils::SingleInstanceGuard::Kind::Installer);
            qInfo("Installer guard: is_valid=%d, is_main_instance=%d, error=%d", installer.isValid(), installer.isMainInstance(), installer.error());
            if (!installer.isMainInstance())
                return 0;
        }

        QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache, true);
        auto app = std::make_unique<Utils::Application>(arguments.count(), arguments.data());
        qInfo("allUsers = %s", "false");
        Utils::checkUrlSchemes();

        if (!app->isMainInstance())
            return app->switchInstance(parser);

        initMasterKey(Utils::getDesktopEntryName(), [](const QByteArray& key) { core::tools::set_master_key(key.toStdString()); });
        app->init(parser);
        auto testControl = Utils::TestControl::start(testControlName);
        const int result = app->exec();
        testControl.reset();

        app->deleteMainWindow();
        Ui::destroyDispatcher();
        config::reset();

        if (result == restartExitCode)
            qInfo("application will be restarted");
        qInfo("%s", qPrintable(lastLogLine()));
        app.reset();

        if (result != restartExitCode)
            return result;

        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", savedChromiumFlags);
        QStringList restartArguments;
        if (parser.isDevelop())
            restartArguments << QStringLiteral("--develop");
        QProcess::startDetached(parser.getExecutable(), restartArguments, QString());
        return 0;
    }
}
