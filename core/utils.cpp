#include "core/utils.h"

#include "core/collection_helper.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include "common/files/product_folders.h"

namespace core
{
    void describe_collection_for_log(std::ostream& line, icollection* collection)
    {
        if (!collection)
            return;
        const coll_helper coll(collection, false);

        if (coll.is_value_exist("error"))
        {
            if (const auto error = coll.get_value_as_int("error"); error != 0)
                line << " [" << error << ']';
        }

        for (const std::string_view key : { "contact", "aimid", "aimId", "sn", "id", "stamp", "chat_id" })
        {
            if (coll.is_value_exist(key))
            {
                line << " <" << coll.get_value_as_string(key) << '>';
                break;
            }
        }

        if (coll.is_value_exist("msgid"))
        {
            if (const auto msgid = coll.get_value_as_int64("msgid"); msgid != 0)
                line << ' ' << msgid;
        }

        if (coll.is_value_exist("contacts"))
        {
            line << ' ';
            for (const auto& contact : coll.get_value_as_string_list("contacts"))
                line << contact << "; ";
        }
    }

    QString describe_file(const QFileInfo& file)
    {
        const QString short_text = QStringLiteral("file info: %1, exists=%2").arg(file.absoluteFilePath()).arg(file.exists() ? 1 : 0);
        if (!file.exists())
            return short_text;
        return QStringLiteral("%1, size=%2b, created=%3, modified=%4")
            .arg(short_text)
            .arg(file.size())
            .arg(file.birthTime().toString(Qt::ISODate), file.lastModified().toString(Qt::ISODate));
    }

    QString describe_file(const QString& path) { return describe_file(QFileInfo(path)); }

    QString describe_file(const std::wstring& path) { return describe_file(QFileInfo(QString::fromStdWString(path))); }

    bool remove_folder_contents_except(const QString& folder, const QSet<QString>& keep)
    {
        bool result = true;
        QDir dir(folder);
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const auto& entry : entries)
        {
            if (keep.contains(entry.fileName()))
                continue;
            if (entry.isDir() && !entry.isSymLink())
                result = QDir(entry.absoluteFilePath()).removeRecursively();
            else
                result = dir.remove(entry.fileName());
        }
        return result;
    }

    bool remove_folder(const QString& path) { return QDir(path).removeRecursively(); }

    bool remove_account_folders()
    {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        const QDir data(Utils::getProductDataPath());
        for (const auto& entry : data.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        {
            if (!digits.match(entry.baseName()).hasMatch())
                continue;
            if (!QDir(entry.absoluteFilePath()).removeRecursively())
                return false;
        }
        return true;
    }
}
