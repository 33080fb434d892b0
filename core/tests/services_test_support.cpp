#include "services_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "common/app_config/app_config.h"
#include "common/files/product_folders.h"
#include "core/collection.h"
#include "core/collection_helper.h"
#include "core/wim/im.h"

namespace core::testing
{
    service_core::service_core(im_container::im_factory factory, common::core_gui_settings settings)
    {
        get_core_instance(&instance);
        connector = instance->get_core_connector();
        // Without a factory of the test's own, the engines open no stored account: start-up is
        // tested here, not the session.
        if (!factory)
        {
            struct idle_im : wim::im
            {
                using im::im;
                void connect() override {}
            };
            factory = [](const im_login_id& login) { return std::make_shared<idle_im>(login); };
        }
        g_core->set_im_factory(std::move(factory));
        connector->link(&gui, settings);
        linked_ = true;
        // Start-up runs the local GOST proxy program (which makes its own key) before the
        // logins are posted: on a loaded machine that takes well over the usual ten seconds.
        EXPECT_TRUE(wait_until([this] { return !gui.find("core/logins").name.empty(); }, std::chrono::minutes(1)));
    }

    service_core::~service_core()
    {
        unlink();
        connector->release();
        instance->release();
    }

    void service_core::unlink()
    {
        if (!linked_)
            return;
        linked_ = false;
        connector->unlink();
    }

    void product_folders_test::SetUp()
    {
        QDir(data_path()).removeRecursively();
        QDir(settings_path()).removeRecursively();
        QDir().mkpath(data_path());
    }

    coll_helper new_collection() { return coll_helper(new collection(), true); }

    std::string stream_bytes(const coll_helper& coll, std::string_view name)
    {
        auto stream = coll.get_value_as_stream(name);
        if (!stream || stream->empty())
            return {};
        const auto size = stream->size();
        const auto* data = stream->read(size);
        // Reading consumes the stream: a test reads each value once.
        return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    }

    std::string settings_value(const coll_helper& message, const std::string& name)
    {
        const auto values = message.get_value_as_array("values");
        for (int32_t i = 0; values && i < values->size(); ++i)
        {
            const coll_helper item(values->get_at(i)->get_as_collection(), false);
            if (item.get_value_as_string("name") == name)
                return stream_bytes(item, "value");
        }
        return {};
    }

    QString data_path() { return Utils::getProductDataPath(); }
    QString settings_path() { return Utils::getSettingsPath(); }

    void write_file(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
}

// The statistics thread runs a Qt event loop, which needs the application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir().mkpath(Utils::getProductDataPath());
    GetAppConfig().init(Utils::getProductDataPath());
    // The GOST proxy program runs only in the tests of the encryption mode.
    GetAppConfig().setValue(QStringLiteral("network/ulogostproxy_enabled"), false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
