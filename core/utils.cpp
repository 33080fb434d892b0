#include "core/utils.h"

#include "core/collection_helper.h"

#include <atomic>
#include <fstream>

#include <openssl/rand.h>

#include <QCryptographicHash>
#include <QFile>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include "common/config/configuration.h"
#include "common/files/product_folders.h"
#include "common/version/system_info.h"
#include "core/configuration/features.h"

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

    namespace
    {
        // The last clean-up run, in 100-nanosecond units since 1970; 0 before the first call.
        std::atomic<int64_t> last_cleanup{ 0 };

        int64_t to_ticks(std::chrono::system_clock::time_point time)
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() / 100;
        }
    }

    void cleanup_files_cache(const QString& folder) { cleanup_files_cache(folder, std::chrono::system_clock::now()); }

    void cleanup_files_cache(const QString& folder, std::chrono::system_clock::time_point now)
    {
        const int64_t max_files = get_max_delete_files();
        const int64_t age_hours = get_delete_files_older_hours();
        const int64_t period_minutes = get_cleanup_period_min();

        const int64_t now_ticks = to_ticks(now);
        int64_t last = 0;
        if (last_cleanup.compare_exchange_strong(last, now_ticks))
            return;
        const int64_t period_ticks = period_minutes * 60 * 10000000;
        // A run that another thread has just started wins; this one stops.
        if (now_ticks - last < period_ticks || !last_cleanup.compare_exchange_strong(last, now_ticks))
            return;

        qInfo("Start cleanup files cache");

        QStringList old_files;
        const QFileInfo info(folder);
        if (info.isDir())
        {
            const QDateTime oldest = QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count())
                                         .addSecs(-age_hours * 3600);
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
            while (it.hasNext() && old_files.size() < max_files)
            {
                it.next();
                if (it.fileInfo().lastModified() < oldest)
                    old_files.push_back(it.fileInfo().absoluteFilePath());
            }
        }

        for (const auto& path : old_files)
        {
            if (!QFile::remove(path))
                return;
            qInfo().noquote() << QStringLiteral(" Delete file: %1").arg(path);
        }
        qInfo("Finish cleanup");
    }
}

namespace core::tools
{
    std::optional<std::string> unserialize_string(const rapidjson::Value& value, std::string_view name)
    {
        if (!value.IsObject())
            return std::nullopt;
        const auto it = value.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
        if (it == value.MemberEnd() || !it->value.IsString())
            return std::nullopt;
        return std::string(it->value.GetString(), it->value.GetStringLength());
    }

    std::string hide_aimsid(std::string_view text)
    {
        log_replace_functor functor;
        functor.add_marker("aimsid", aimsid_range_evaluator());
        return functor.mask(text);
    }

    std::string hide_file_ids(std::string_view text)
    {
        static const QRegularExpression file_id(QStringLiteral("files\\/get\\/\\w+\\/"));
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
            .replace(file_id, QStringLiteral("files/get/*/"))
            .toStdString();
    }

    std::string hide_value(std::string_view value, range_evaluator evaluator)
    {
        constexpr std::string_view marker = "marker";
        log_replace_functor functor;
        functor.add_marker(marker, std::move(evaluator));
        std::string text(marker);
        text += '=';
        text += value;
        return functor.mask(text).substr(marker.size() + 1);
    }

    std::string hide_aimsid_value(std::string_view value) { return hide_value(value, aimsid_range_evaluator()); }

    std::string hide_auth_token(std::string_view header_value)
    {
        const auto words = QString::fromUtf8(header_value.data(), static_cast<qsizetype>(header_value.size())).split(QLatin1Char(' '));
        if (words.size() < 2)
            return {};
        return hide_value(words.at(1).toStdString(), jwt_payload_and_signature_range_evaluator());
    }

    QString apply_log_masks(const QString& text, const log_replace_functor& functor)
    {
        return QString::fromStdString(functor.mask(text.toStdString()));
    }
}

namespace core::utils
{
    std::string get_client_name() { return config::get().get_std_string(config::values::client_zendi); }

    std::string get_api_client_key() { return Utils::getDevId().toStdString(); }

    std::string_view get_platform_name() { return "windows"; }

    QString get_user_agent(const QString& user_id) { return Utils::getClientDescription(user_id); }

    uint32_t random_uint32()
    {
        uint32_t value = 0;
        RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value));
        return value;
    }

    std::string sha256_hex_of_concat(std::string_view a, std::string_view b)
    {
        QByteArray data(b.data(), static_cast<qsizetype>(b.size()));
        data.append(a.data(), static_cast<qsizetype>(a.size()));
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
    }

    namespace
    {
        // The sum of the kilobyte values of the named lines of a /proc file, in bytes.
        uint64_t proc_kilobytes(const char* file, std::initializer_list<std::string_view> names)
        {
            std::ifstream in(file);
            uint64_t total = 0;
            std::string line;
            while (std::getline(in, line))
            {
                for (const auto name : names)
                {
                    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
                        total += std::strtoull(line.c_str() + name.size() + 1, nullptr, 10) * 1024;
                }
            }
            return total;
        }
    }

    uint64_t get_private_bytes() { return proc_kilobytes("/proc/self/smaps_rollup", { "Private_Clean", "Private_Dirty", "Swap" }); }

    uint64_t get_working_set_size() { return proc_kilobytes("/proc/self/status", { "VmRSS" }); }
}
