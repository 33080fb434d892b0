#pragma once

#include "core/collection_helper.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <map>
#include <string>
#include <vector>

class QTimer;

namespace Ui
{
    // The GUI's persistent settings: byte strings by lower-case key, typed on access, mirrored to
    // the core (which owns the file) on every write.
    class qt_gui_settings : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void received();
        void changed(const QString& name);

    public:
        qt_gui_settings();
        ~qt_gui_settings() override;

        template <typename T>
        T getValue(const char* name, const T& def) const
        {
            return getValue<T>(QString::fromLatin1(name), def);
        }

        template <typename T>
        T getValue(const QString& name, const T& def) const
        {
            const auto it = values_.find(name);
            if (it == values_.end())
                return def;
            return decode<T>(it->second, def);
        }

        template <typename T>
        void setValue(const QString& name, const T& value)
        {
            const QByteArray bytes = encode(value);
            setRawValue(name, bytes.constData(), int(bytes.size()), true);
        }

        void setRawValue(const QString& name, const void* data, int size, bool post);
        void removeValue(const char* name);
        bool contains(const QString& name) const { return values_.count(name) != 0; }
        bool isLoaded() const { return loaded_; }
        bool isSaveScheduled() const;

        void clear();
        void unserialize(const core::coll_helper& collection);
        void postToCore();

        int getShadowWidth() const { return shadowWidth_; }
        void setShadowWidth(int width) { shadowWidth_ = width; }
        int getCurrentShadowWidth() const;

        static QByteArray encode(bool value);
        static QByteArray encode(int value);
        static QByteArray encode(qint64 value);
        static QByteArray encode(double value);
        static QByteArray encode(const QString& value);
        static QByteArray encode(const std::string& value);
        static QByteArray encode(const QByteArray& value);
        static QByteArray encode(const QRect& value);
        static QByteArray encode(const QList<int>& value);
        static QByteArray encode(const std::map<QString, int>& value);
        static QByteArray encode(const std::map<qint64, qint64>& value);

        template <typename T>
        static T decode(const std::vector<char>& bytes, const T& def);

    private:
        void postValue(const QString& name, const char* data, int size);
        void convertWarningSettings();
        void onChanged();

        std::map<QString, std::vector<char>> values_;
        int shadowWidth_ = 0;
        bool loaded_ = false;
        QTimer* saveTimer_;
    };

    qt_gui_settings* get_gui_settings();

    QString getDownloadPath();
    QString getSaveAsPath();
    void setDownloadPath(const QString& path, bool create);
    void setSaveAsPath(const QString& path);
    void checkDownloadPaths();
    void migrateDownloadDirectory();
    bool isFoldersViewEnabled();
    std::string getAccountSettingName(const std::string& name);

    // The system's download folder with native separators.
    QString getDefaultDownloadsPath();
}
