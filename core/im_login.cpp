#include "core/im_login.h"

#include <algorithm>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "core/archive/storage.h"
#include "core/tools/tlv.h"

namespace core
{
    namespace
    {
        constexpr uint32_t record_id = 0;
        constexpr uint32_t record_login = 1;
    }

    im_login_list::im_login_list(QString path)
        : path_(std::move(path))
    {
    }

    bool im_login_list::load()
    {
        const QString name = QFileInfo(path_).fileName();
        tools::binary_stream stream;
        if (!archive::storage::read_file(path_.toStdWString(), stream, archive::encryption::master_key_when_enabled))
        {
            qCritical().noquote() << QStringLiteral("failed to load %1").arg(name);
            return false;
        }
        tools::tlvpack pack;
        if (!pack.unserialize(stream))
        {
            qCritical().noquote() << QStringLiteral("failed to unserialize %1").arg(name);
            return false;
        }
        for (auto record = pack.get_first(); record; record = pack.get_next())
        {
            tools::tlvpack entry;
            if (!entry.unserialize(record->value_stream()))
                return false;
            const auto id = entry.get_item(record_id);
            const auto login = entry.get_item(record_login);
            if (!id || !login)
            {
                logins_.clear();
                return false;
            }
            logins_.push_back({ id->get_value<int32_t>(), login->get_value<QString>() });
        }
        return !logins_.empty();
    }

    void im_login_list::save() const
    {
        tools::tlvpack pack;
        QString described;
        uint32_t position = 1;
        for (const auto& login : logins_)
        {
            tools::tlvpack entry;
            entry.push_child(tools::tlv(record_id, login.id));
            entry.push_child(tools::tlv(record_login, login.login));
            tools::tlv record;
            record.set_type(position++);
            record.set_value(entry);
            pack.push_child(std::move(record));
            described += QStringLiteral("%1-%2;").arg(login.id).arg(login.login);
        }
        qInfo().noquote() << QStringLiteral("saved ims: %1").arg(described);

        tools::binary_stream stream;
        pack.serialize(stream);
        // An empty list writes no bytes, and the storage keeps an old file rather than write
        // nothing; remove it so that forgotten accounts do not come back at the next start.
        if (stream.available() == 0)
        {
            QFile::remove(path_);
            return;
        }
        archive::storage::write_file(path_.toStdWString(), stream, archive::encryption::master_key_when_enabled);
    }

    bool im_login_list::update(im_login_id& login)
    {
        const auto it = std::find_if(logins_.begin(), logins_.end(), [&login](const im_login_id& l) { return l.login == login.login; });
        if (it != logins_.end())
        {
            login.id = it->id;
            if (it == logins_.begin())
                return true;
            logins_.erase(it);
            logins_.push_front(login);
            save();
            return true;
        }
        int32_t largest = 0;
        for (const auto& l : logins_)
            largest = std::max(largest, l.id);
        login.id = largest + 1;
        logins_.push_front(login);
        save();
        return false;
    }

    void im_login_list::reset()
    {
        logins_.clear();
        save();
    }

    bool im_login_list::get_first_login(im_login_id& login) const
    {
        if (logins_.empty())
            return false;
        login = logins_.front();
        return true;
    }

    bool im_login_list::contains(const QString& login) const
    {
        return std::any_of(logins_.begin(), logins_.end(), [&login](const im_login_id& stored) { return stored.login == login; });
    }
}
