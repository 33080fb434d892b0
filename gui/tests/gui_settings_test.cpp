#include "gui/tests/dispatcher_fixture.h"

#include "gui/gui_settings.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

namespace
{
    class GuiSettingsTest : public DispatcherFixture
    {
    protected:
        void SetUp() override
        {
            DispatcherFixture::SetUp();
            settings_ = Ui::get_gui_settings();
            settings_->clear();
            core_->posts.clear();
        }

        // The last "settings/value/set" as (name, bytes).
        std::pair<QString, QByteArray> lastMirrored() const
        {
            const auto posts = core_->postsNamed("settings/value/set");
            if (posts.isEmpty())
                return {};
            core::coll_helper helper(posts.back().collection, false);
            core::istream* stream = helper.get_value_as_stream("value");
            QByteArray bytes;
            if (stream && stream->size() > 0)
                bytes = QByteArray(reinterpret_cast<const char*>(stream->read(stream->size())), qsizetype(stream->size()));
            return {helper.get_value_as_qstring("name"), bytes};
        }

        void sendSettings(const QList<std::pair<QString, QByteArray>>& values, const char* userAgent = nullptr)
        {
            send("gui_settings", 0, [&](core::coll_helper& h)
            {
                core::ibase_ptr<core::iarray> array(h->create_array());
                for (const auto& [name, bytes] : values)
                {
                    core::ibase_ptr<core::icollection> entry(h->create_collection());
                    core::coll_helper e(entry.get(), false);
                    e.set_value_as_string("name", name.toStdString());
                    core::ibase_ptr<core::istream> stream(h->create_stream());
                    stream->write(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
                    e.set_value_as_stream("value", stream.get());
                    core::ibase_ptr<core::ivalue> value(h->create_value());
                    value->set_as_collection(entry.get());
                    array->push_back(value.get());
                }
                h.set_value_as_array("values", array.get());
                if (userAgent)
                    h.set_value_as_string("user_agent", userAgent);
            });
            deliver();
        }

        Ui::qt_gui_settings* settings_ = nullptr;
    };
}

TEST_F(GuiSettingsTest, TypedValuesReadBackOnlyWhenTheBytesFit)
{
    settings_->setValue<int>(QStringLiteral("n"), 0x41);
    EXPECT_EQ(settings_->getValue<int>("n", 7), 0x41);
    EXPECT_EQ(settings_->getValue<bool>("n", true), true);          // 4 bytes are not 1: the default
    EXPECT_EQ(settings_->getValue<QString>("n", QStringLiteral("d")), QStringLiteral("A")); // up to the first zero byte
    EXPECT_EQ(settings_->getValue<qint64>("n", -1), -1);

    settings_->setRawValue(QStringLiteral("empty"), nullptr, 0, false);
    EXPECT_EQ(settings_->getValue<QString>("empty", QStringLiteral("d")), QString());
    EXPECT_EQ(settings_->getValue<bool>("empty", true), true);
    EXPECT_EQ(settings_->getValue<QString>("absent", QStringLiteral("d")), QStringLiteral("d"));

    settings_->setValue<QList<int>>(QStringLiteral("list"), {});
    EXPECT_EQ(settings_->getValue<QList<int>>("list", {9}), QList<int>{9});
    settings_->setValue<QList<int>>(QStringLiteral("list"), {1, -2, 3});
    EXPECT_EQ(settings_->getValue<QList<int>>("list", {}), (QList<int>{1, -2, 3}));

    settings_->setValue<QRect>(QStringLiteral("rect"), QRect(1, 2, 30, 40));
    EXPECT_EQ(settings_->getValue<QRect>("rect", QRect()), QRect(1, 2, 30, 40));
    settings_->setValue<double>(QStringLiteral("scale_coefficient"), 1.25);
    EXPECT_EQ(settings_->getValue<double>("scale_coefficient", 1.0), 1.25);
    settings_->setValue<QString>(QStringLiteral("text"), QStringLiteral("пример"));
    EXPECT_EQ(settings_->getValue<QString>("text", {}), QStringLiteral("пример"));
    settings_->setValue<std::string>(QStringLiteral("bytes"), std::string("a\0b", 3));
    EXPECT_EQ(settings_->getValue<std::string>("bytes", ""), std::string("a\0b", 3));

    const std::map<QString, int> counters{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}};
    settings_->setValue<std::map<QString, int>>(QStringLiteral("counters"), counters);
    EXPECT_EQ((settings_->getValue<std::map<QString, int>>(QStringLiteral("counters"), {})), counters);
    const std::map<qint64, qint64> stamps{{5, -6}, {1LL << 40, 7}};
    settings_->setValue<std::map<qint64, qint64>>(QStringLiteral("stamps"), stamps);
    EXPECT_EQ((settings_->getValue<std::map<qint64, qint64>>(QStringLiteral("stamps"), {})), stamps);
    settings_->setRawValue(QStringLiteral("stamps"), "abc", 3, false);
    EXPECT_EQ((settings_->getValue<std::map<qint64, qint64>>(QStringLiteral("stamps"), {{1, 1}})), (std::map<qint64, qint64>{{1, 1}}));
}

TEST_F(GuiSettingsTest, EveryWriteIsMirroredToTheCore)
{
    QSignalSpy changed(settings_, &Ui::qt_gui_settings::changed);
    settings_->setValue<bool>(QStringLiteral("keep_logged_in"), true);
    settings_->setValue<bool>(QStringLiteral("keep_logged_in"), true);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(core_->postsNamed("settings/value/set").size(), 2);
    EXPECT_EQ(lastMirrored(), std::make_pair(QStringLiteral("keep_logged_in"), QByteArray(1, '\1')));

    settings_->setValue<QString>(QStringLiteral("language"), QStringLiteral("ru"));
    EXPECT_EQ(lastMirrored(), std::make_pair(QStringLiteral("language"), QByteArray("ru\0", 3)));

    settings_->removeValue("never_set");
    EXPECT_EQ(lastMirrored(), std::make_pair(QStringLiteral("never_set"), QByteArray()));
    EXPECT_EQ(changed.size(), 3);

    settings_->postToCore();
    EXPECT_EQ(core_->postsNamed("settings/save").size(), 1);
}

TEST_F(GuiSettingsTest, FilledFromTheCoreAtStart)
{
    QSignalSpy received(settings_, &Ui::qt_gui_settings::received);
    QSignalSpy guiSettings(dispatcher_, &Ui::core_dispatcher::guiSettings);
    qint32 four = 4;
    sendSettings({{QStringLiteral("settings_recents_view"), QByteArray(reinterpret_cast<const char*>(&four), 4)},
                  {QStringLiteral("exec_files_without_warning"), QByteArray(1, '\1')},
                  {QStringLiteral("open_external_link_without_warning"), QByteArray(1, '\0')},
                  {QStringLiteral("show_warning_before_open_external_link"), QByteArray(1, '\1')}},
                 "Tessary/1.0");
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(guiSettings.size(), 1);
    EXPECT_TRUE(settings_->isLoaded());
    EXPECT_EQ(settings_->getValue<int>("settings_recents_view", 0), 4);
    EXPECT_EQ(settings_->getValue<QString>("user_agent", {}), QStringLiteral("Tessary/1.0"));
    // The negative warning switches become positive ones once.
    EXPECT_FALSE(settings_->contains(QStringLiteral("exec_files_without_warning")));
    EXPECT_EQ(settings_->getValue<bool>("show_warning_before_exec_files", true), false);
    EXPECT_FALSE(settings_->contains(QStringLiteral("open_external_link_without_warning")));
    EXPECT_EQ(settings_->getValue<bool>("show_warning_before_open_external_link", false), true);
    // Loading mirrors only the conversion and schedules no save; a later change does.
    EXPECT_EQ(core_->postsNamed("settings/value/set").size(), 3);
    EXPECT_FALSE(settings_->isSaveScheduled());
    settings_->setValue<int>(QStringLiteral("x"), 1);
    EXPECT_TRUE(settings_->isSaveScheduled());

    // An empty list still loads.
    settings_->clear();
    sendSettings({});
    EXPECT_TRUE(settings_->isLoaded());
    EXPECT_EQ(received.size(), 2);
}

TEST_F(GuiSettingsTest, DownloadFolders)
{
    QTemporaryDir custom;
    const QString system = Ui::getDefaultDownloadsPath();

    struct Case
    {
        QString old;
        QString expected;
    };
    const Case cases[] = {
        {custom.path(), custom.path()},
        {system, QString()},
        {system + QStringLiteral("/Tessary"), QString()},
    };
    for (const auto& c : cases)
    {
        settings_->clear();
        settings_->setValue<QString>(QStringLiteral("download_directory"), c.old);
        Ui::migrateDownloadDirectory();
        EXPECT_EQ(settings_->getValue<QString>("user_download_directory", {}), c.expected);
        EXPECT_EQ(settings_->getValue<QString>("download_directory", QStringLiteral("d")), QString());
    }

    // A chosen folder survives later loads; one that vanished is reset with a signal.
    QSignalSpy reset(&Utils::InterConnector::instance(), &Utils::InterConnector::downloadPathUpdated);
    Ui::setDownloadPath(custom.filePath(QStringLiteral("new/sub")), true);
    EXPECT_TRUE(QDir(custom.filePath(QStringLiteral("new/sub"))).exists());
    EXPECT_EQ(Ui::getDownloadPath(), QFileInfo(custom.filePath(QStringLiteral("new/sub"))).canonicalFilePath());
    Ui::setDownloadPath(custom.filePath(QStringLiteral("gone")), false);
    Ui::setSaveAsPath(custom.filePath(QStringLiteral("gone-too")));
    EXPECT_EQ(Ui::getSaveAsPath(), custom.filePath(QStringLiteral("gone-too")));
    Ui::checkDownloadPaths();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(settings_->getValue<QString>("user_download_directory", QStringLiteral("d")), QString());
    EXPECT_EQ(settings_->getValue<QString>("download_directory_save_as", QStringLiteral("d")), QString());

    settings_->setValue<int>(QStringLiteral("settings_folders_view"), 2);
    EXPECT_TRUE(Ui::isFoldersViewEnabled());
    settings_->setValue<int>(QStringLiteral("settings_folders_view"), 1);
    EXPECT_FALSE(Ui::isFoldersViewEnabled());
}
