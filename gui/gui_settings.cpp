#include "gui/gui_settings.h"

#include "gui/core_dispatcher.h"
#include "gui/data/my_info.h"
#include "gui/utils/inter_connector.h"
#include "gui/utils/product_values.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <cstring>

namespace
{
    constexpr int saveIntervalMs = 300000;

    template <typename T>
    QByteArray rawBytes(const T& value)
    {
        return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
    }

    template <typename T>
    T fixedSize(const std::vector<char>& bytes, const T& def)
    {
        if (bytes.size() != sizeof(T))
            return def;
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }
}

namespace Ui
{
    QByteArray qt_gui_settings::encode(bool value) { return QByteArray(1, value ? 1 : 0); }
    QByteArray qt_gui_settings::encode(int value) { return rawBytes(qint32(value)); }
    QByteArray qt_gui_settings::encode(qint64 value) { return rawBytes(value); }
    QByteArray qt_gui_settings::encode(double value) { return rawBytes(value); }
    QByteArray qt_gui_settings::encode(const QString& value) { return value.toUtf8() + QByteArray(1, '\0'); }
    QByteArray qt_gui_settings::encode(const std::string& value) { return QByteArray(value.data(), qsizetype(value.size())); }
    QByteArray qt_gui_settings::encode(const QByteArray& value) { return value; }

    QByteArray qt_gui_settings::encode(const QRect& value)
    {
        const qint32 parts[4] = {value.left(), value.top(), value.width(), value.height()};
        return QByteArray(reinterpret_cast<const char*>(parts), sizeof(parts));
    }

    QByteArray qt_gui_settings::encode(const QList<int>& value)
    {
        QByteArray bytes;
        for (const qint32 element : value)
            bytes += rawBytes(element);
        return bytes;
    }

    QByteArray qt_gui_settings::encode(const std::map<QString, int>& value)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (const auto& [key, number] : value)
        {
            out << key.toUtf8().constData();
            out << qint32(number);
        }
        return bytes;
    }

    QByteArray qt_gui_settings::encode(const std::map<qint64, qint64>& value)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (const auto& [key, number] : value)
            out << key << number;
        return bytes;
    }

    template <> bool qt_gui_settings::decode<bool>(const std::vector<char>& bytes, const bool& def)
    {
        return bytes.size() == 1 ? bytes[0] != 0 : def;
    }

    template <> int qt_gui_settings::decode<int>(const std::vector<char>& bytes, const int& def)
    {
        return fixedSize<qint32>(bytes, def);
    }

    template <> qint64 qt_gui_settings::decode<qint64>(const std::vector<char>& bytes, const qint64& def)
    {
        return fixedSize<qint64>(bytes, def);
    }

    template <> double qt_gui_settings::decode<double>(const std::vector<char>& bytes, const double& def)
    {
        return fixedSize<double>(bytes, def);
    }

    template <> QString qt_gui_settings::decode<QString>(const std::vector<char>& bytes, const QString&)
    {
        const auto end = std::find(bytes.begin(), bytes.end(), '\0');
        return QString::fromUtf8(bytes.data(), qsizetype(end - bytes.begin()));
    }

    template <> std::string qt_gui_settings::decode<std::string>(const std::vector<char>& bytes, const std::string&)
    {
        return std::string(bytes.begin(), bytes.end());
    }

    template <> QByteArray qt_gui_settings::decode<QByteArray>(const std::vector<char>& bytes, const QByteArray&)
    {
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }

    template <> QRect qt_gui_settings::decode<QRect>(const std::vector<char>& bytes, const QRect& def)
    {
        if (bytes.size() != 4 * sizeof(qint32))
            return def;
        qint32 parts[4];
        std::memcpy(parts, bytes.data(), sizeof(parts));
        return QRect(parts[0], parts[1], parts[2], parts[3]);
    }

    template <> QList<int> qt_gui_settings::decode<QList<int>>(const std::vector<char>& bytes, const QList<int>& def)
    {
        if (bytes.empty() || bytes.size() % sizeof(qint32) != 0)
            return def;
        QList<int> list;
        list.reserve(qsizetype(bytes.size() / sizeof(qint32)));
        for (size_t offset = 0; offset < bytes.size(); offset += sizeof(qint32))
        {
            qint32 element;
            std::memcpy(&element, bytes.data() + offset, sizeof(element));
            list.push_back(element);
        }
        return list;
    }

    template <> std::map<QString, int> qt_gui_settings::decode<std::map<QString, int>>(const std::vector<char>& bytes, const std::map<QString, int>&)
    {
        std::map<QString, int> result;
        const QByteArray data(bytes.data(), qsizetype(bytes.size()));
        QDataStream in(data);
        while (!in.atEnd())
        {
            char* key = nullptr;
            qint32 number = 0;
            in >> key >> number;
            const QString text = key ? QString::fromUtf8(key) : QString();
            delete[] key;
            if (in.status() != QDataStream::Ok || text.isEmpty())
                break;
            result.emplace(text, number);
        }
        return result;
    }

    template <> std::map<qint64, qint64> qt_gui_settings::decode<std::map<qint64, qint64>>(const std::vector<char>& bytes, const std::map<qint64, qint64>& def)
    {
        std::map<qint64, qint64> result;
        const QByteArray data(bytes.data(), qsizetype(bytes.size()));
        QDataStream in(data);
        while (!in.atEnd())
        {
            qint64 key = 0;
            qint64 number = 0;
            in >> key >> number;
            if (in.status() != QDataStream::Ok)
                return def;
            result.emplace(key, number);
        }
        return result;
    }

    qt_gui_settings::qt_gui_settings()
        : saveTimer_(new QTimer())
    {
        saveTimer_->setSingleShot(true);
        saveTimer_->setInterval(saveIntervalMs);
        connect(saveTimer_, &QTimer::timeout, this, &qt_gui_settings::postToCore);
        connect(this, &qt_gui_settings::changed, this, &qt_gui_settings::onChanged);
    }

    qt_gui_settings::~qt_gui_settings()
    {
        delete saveTimer_;
    }

    bool qt_gui_settings::isSaveScheduled() const
    {
        return saveTimer_->isActive();
    }

    void qt_gui_settings::onChanged()
    {
        if (loaded_ && !saveTimer_->isActive())
            saveTimer_->start();
    }

    void qt_gui_settings::postValue(const QString& name, const char* data, int size)
    {
        auto dispatcher = GetDispatcher();
        if (!dispatcher)
            return;
        gui_coll_helper collection(dispatcher->createCollection(), true);
        if (!collection.get())
            return;
        collection.set_value_as_qstring("name", name);
        core::ibase_ptr<core::istream> stream(collection->create_stream());
        if (size > 0)
            stream->write(reinterpret_cast<const uint8_t*>(data), size);
        collection.set_value_as_stream("value", stream.get());
        dispatcher->postMessageToCore("settings/value/set", collection.get());
    }

    void qt_gui_settings::setRawValue(const QString& name, const void* data, int size, bool post)
    {
        auto& bytes = values_[name];
        bytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + std::max(size, 0));
        if (post)
            postValue(name, static_cast<const char*>(data), size);
        Q_EMIT changed(name);
    }

    void qt_gui_settings::removeValue(const char* name)
    {
        const QString key = QString::fromLatin1(name);
        values_.erase(key);
        postValue(key, nullptr, 0);
    }

    void qt_gui_settings::clear()
    {
        values_.clear();
        loaded_ = false;
    }

    void qt_gui_settings::unserialize(const core::coll_helper& collection)
    {
        core::iarray* values = collection.get_value_as_array("values");
        if (!values)
            return;

        for (int32_t i = 0; i < values->size(); ++i)
        {
            core::ivalue* element = values->get_at(i);
            core::icollection* entry = element ? element->get_as_collection() : nullptr;
            if (!entry)
                continue;
            core::coll_helper value(entry, false);
            core::istream* stream = value.get_value_as_stream("value");
            if (!stream)
                continue; // outside the core's format
            const QString name = value.get_value_as_qstring("name");
            const int64_t size = stream->size();
            const uint8_t* data = size > 0 ? stream->read(size) : nullptr;
            const QByteArray bytes = data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) : QByteArray();
            setRawValue(name, bytes.constData(), int(bytes.size()), false);
            // Leave the stream readable for anyone else holding the message.
            stream->reset();
            if (!bytes.isEmpty())
                stream->write(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
        }

        if (collection.is_value_exist("user_agent"))
        {
            const QByteArray agent = encode(collection.get_value_as_qstring("user_agent"));
            setRawValue(QStringLiteral("user_agent"), agent.constData(), int(agent.size()), false);
        }

        convertWarningSettings();
        Q_EMIT received();
        loaded_ = true;
    }

    void qt_gui_settings::convertWarningSettings()
    {
        const auto convert = [this](const char* oldKey, const QString& newKey)
        {
            if (!contains(QString::fromLatin1(oldKey)))
                return;
            if (!contains(newKey))
                setValue<bool>(newKey, !getValue<bool>(oldKey, false));
            removeValue(oldKey);
        };
        convert("exec_files_without_warning", QStringLiteral("show_warning_before_exec_files"));
        convert("open_external_link_without_warning", QStringLiteral("show_warning_before_open_external_link"));
    }

    void qt_gui_settings::postToCore()
    {
        auto dispatcher = GetDispatcher();
        if (!dispatcher)
            return;
        gui_coll_helper collection(dispatcher->createCollection(), true);
        if (collection.get())
            dispatcher->postMessageToCore("settings/save", collection.get());
    }

    int qt_gui_settings::getCurrentShadowWidth() const
    {
        return getValue<bool>("window_maximized", false) ? 0 : shadowWidth_;
    }

    qt_gui_settings* get_gui_settings()
    {
        static qt_gui_settings settings;
        return &settings;
    }

    QString getDefaultDownloadsPath()
    {
        return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    }

    void checkDownloadPaths()
    {
        auto settings = get_gui_settings();
        const QString download = settings->getValue<QString>("user_download_directory", QString());
        if (!download.isEmpty() && !QFileInfo::exists(download))
        {
            settings->setValue<QString>(QStringLiteral("user_download_directory"), QString());
            Q_EMIT Utils::InterConnector::instance().downloadPathUpdated();
        }
        const QString saveAs = settings->getValue<QString>("download_directory_save_as", QString());
        if (!saveAs.isEmpty() && !QFileInfo::exists(saveAs))
            settings->setValue<QString>(QStringLiteral("download_directory_save_as"), QString());
    }

    QString getDownloadPath()
    {
        checkDownloadPaths();
        QString folder = get_gui_settings()->getValue<QString>("user_download_directory", QString());
        if (folder.isEmpty())
            folder = getDefaultDownloadsPath();
        return QFileInfo(folder).canonicalFilePath();
    }

    QString getSaveAsPath()
    {
        const QString saveAs = get_gui_settings()->getValue<QString>("download_directory_save_as", QString());
        return saveAs.isEmpty() ? getDownloadPath() : saveAs;
    }

    void setDownloadPath(const QString& path, bool create)
    {
        if (create && !QDir().mkpath(path))
            qWarning("failed to mkpath download path: %s", qUtf8Printable(path));
        get_gui_settings()->setValue<QString>(QStringLiteral("user_download_directory"), path);
    }

    void setSaveAsPath(const QString& path)
    {
        get_gui_settings()->setValue<QString>(QStringLiteral("download_directory_save_as"), path);
    }

    void migrateDownloadDirectory()
    {
        auto settings = get_gui_settings();
        const QString old = settings->getValue<QString>("download_directory", QString());
        if (old.isEmpty())
            return;
        const QString system = getDefaultDownloadsPath();
        const QFileInfo oldFolder(old);
        const bool isDefault = oldFolder == QFileInfo(system)
            || oldFolder == QFileInfo(system + QLatin1Char('/') + Utils::productName());
        if (!isDefault)
            settings->setValue<QString>(QStringLiteral("user_download_directory"), old);
        settings->setValue<QString>(QStringLiteral("download_directory"), QString());
    }

    bool isFoldersViewEnabled()
    {
        return get_gui_settings()->getValue<int>("settings_folders_view", 0) != 1;
    }

    std::string getAccountSettingName(const std::string& name)
    {
        return MyInfo()->aimId().toStdString() + '/' + name;
    }
}
