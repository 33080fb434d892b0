// tessary-core-host: one client core in its own process, driven only through the GUI-to-core
// channel. Each line on standard input is a JSON command; each message the core posts to the
// GUI comes out on standard output as one JSON line. The core's log goes to standard error.
//
//   {"cmd":"link","master_key":"..."}     sets the storage master key (as the GUI's start does)
//                                         and links the core; answers {"event":"linked"}
//   {"cmd":"post","name":N,"seq":S,"values":{typed values}}
//                                         one GUI message; a bad one answers {"event":"error"}
//   {"cmd":"unlink"}                      unlinks the core and exits; answers {"event":"unlinked"}
//
// Messages out: {"name":N,"seq":S,"values":{...}} (see channel_codec.h). End of input unlinks.

#include "core/core_gui_settings.h"
#include "core/iface.h"
#include "common/files/private_files.h"
#include "core/tools/storage_key.h"
#include "testing/scenario/channel_codec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace
{
    std::mutex output_lock;

    void write_line(const QJsonObject& line)
    {
        const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
        std::lock_guard guard(output_lock);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    void write_event(const char* event, const QString& detail = {})
    {
        QJsonObject line{ { QStringLiteral("event"), QLatin1String(event) } };
        if (!detail.isEmpty())
            line.insert(QStringLiteral("detail"), detail);
        write_line(line);
    }

    // The GUI's end of the channel: every message the core posts becomes one output line.
    class line_connector : public core::iconnector
    {
    public:
        int32_t add_ref() override { return ++refs_; }
        int32_t release() override { return --refs_; }  // lives as long as the program
        void link(core::iconnector*, const common::core_gui_settings&) override {}
        void unlink() override {}

        void receive_message(std::string_view message, int64_t seq, core::icollection* collection) override
        {
            write_line({ { QStringLiteral("name"), QString::fromLatin1(message.data(), qsizetype(message.size())) },
                         { QStringLiteral("seq"), qint64(seq) },
                         { QStringLiteral("values"), scenario::read_collection(collection) } });
        }

        void receive_qt_message(std::string_view message, int64_t seq, const QVariantMap& values) override
        {
            write_line({ { QStringLiteral("name"), QString::fromLatin1(message.data(), qsizetype(message.size())) },
                         { QStringLiteral("seq"), qint64(seq) },
                         { QStringLiteral("values"), QJsonObject::fromVariantMap(values) } });
        }

    private:
        std::atomic<int32_t> refs_{ 1 };
    };

    class host
    {
    public:
        void handle(const QByteArray& text)
        {
            QJsonParseError parse_error;
            const QJsonObject command = QJsonDocument::fromJson(text, &parse_error).object();
            const QString cmd = command.value(QStringLiteral("cmd")).toString();
            if (parse_error.error != QJsonParseError::NoError || cmd.isEmpty())
                return write_event("error", QStringLiteral("not a command"));
            if (cmd == QLatin1String("link"))
                return link(command.value(QStringLiteral("master_key")).toString());
            if (cmd == QLatin1String("post"))
                return post(command);
            if (cmd == QLatin1String("unlink"))
                return finish();
            write_event("error", QStringLiteral("unknown command ") + cmd);
        }

        void finish()
        {
            if (core_)
            {
                connector_->unlink();
                connector_->release();
                factory_->release();
                core_->release();
                core_ = nullptr;
            }
            write_event("unlinked");
            QCoreApplication::quit();
        }

    private:
        void link(const QString& master_key)
        {
            if (core_)
                return write_event("error", QStringLiteral("already linked"));
            if (!master_key.isEmpty())
                core::tools::set_master_key(master_key.toStdString());
            if (!core::get_core_instance(&core_) || !core_)
                return write_event("error", QStringLiteral("no core instance"));
            connector_ = core_->get_core_connector();
            factory_ = core_->get_factory();
            common::core_gui_settings settings;
            settings.os_version = QStringLiteral("Linux");
            settings.locale = QStringLiteral("en");
            connector_->link(&gui_, settings);
            write_event("linked");
        }

        void post(const QJsonObject& command)
        {
            if (!core_)
                return write_event("error", QStringLiteral("not linked"));
            const std::string name = command.value(QStringLiteral("name")).toString().toStdString();
            core::icollection* collection = factory_->create_collection();
            QString error;
            if (!scenario::fill_collection(collection, command.value(QStringLiteral("values")).toObject(), &error))
            {
                collection->release();
                return write_event("error", error);
            }
            connector_->receive_message(name, command.value(QStringLiteral("seq")).toInteger(), collection);
            collection->release();
        }

        line_connector gui_;
        core::icore_interface* core_ = nullptr;
        core::iconnector* connector_ = nullptr;
        core::icore_factory* factory_ = nullptr;
    };
}

int main(int argc, char* argv[])
{
    // As the main client's start does.
    Utils::makeNewFilesPrivate();
    QCoreApplication app(argc, argv);
    host h;

    // Standard input is read on its own thread; each line is handled on the main thread.
    QThread* reader = QThread::create([&app, &h] {
        std::string line;
        while (std::getline(std::cin, line))
        {
            const QByteArray text = QByteArray::fromStdString(line);
            QMetaObject::invokeMethod(&app, [&h, text] { h.handle(text); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&app, [&h] { h.finish(); }, Qt::QueuedConnection);
    });
    reader->start();
    const int code = app.exec();
    // The reader may still wait for input that will not come; the process ends anyway.
    std::fflush(stdout);
    std::_Exit(code);
}
