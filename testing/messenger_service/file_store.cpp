#include "testing/messenger_service/file_store.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace messenger_service {

namespace {

QString random_text(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return out;
}

}  // namespace

QString make_file_id(const QString& name, bool voice)
{
    QChar kind = QLatin1Char('Z');
    const QString mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    if (voice)
        kind = QLatin1Char('I');
    else if (mime.startsWith(QLatin1String("image/")))
        kind = QLatin1Char('0');
    else if (mime.startsWith(QLatin1String("video/")))
        kind = QLatin1Char('4');
    return kind + random_text(31);
}

QString file_store::open_upload(const upload_request& request)
{
    const QString token = random_text(24);
    open_session s;
    s.request = request;
    s.data.reserve(request.size);
    uploads_.insert(token, std::move(s));
    return token;
}

range_outcome file_store::put_range(const upload_range& range)
{
    auto it = uploads_.find(range.token);
    if (it == uploads_.end())
        return {range_outcome::kind::unknown_session, nullptr, QStringLiteral("no such upload session")};
    open_session& s = it.value();
    const qint64 length = range.last - range.first + 1;
    if (range.total != s.request.size || range.first < 0 || length <= 0 || length != range.bytes.size() ||
        range.last >= s.request.size)
        return {range_outcome::kind::bad_range, nullptr, QStringLiteral("the range does not fit the file")};
    if (!s.session_id.isEmpty() && range.session_id != s.session_id)
        return {range_outcome::kind::bad_range, nullptr, QStringLiteral("another upload session id")};
    const qint64 received = s.data.size();
    if (range.first + length <= received) {
        if (s.data.mid(range.first, length) != range.bytes)
            return {range_outcome::kind::bad_range, nullptr, QStringLiteral("the repeated range differs")};
        return {};
    }
    if (range.first != received)
        return {range_outcome::kind::bad_range, nullptr, QStringLiteral("the range does not start at %1").arg(received)};
    s.session_id = range.session_id;
    s.data.append(range.bytes);
    if (s.data.size() < s.request.size)
        return {};
    const stored_file& file = store(s.request, std::move(s.data));
    uploads_.erase(it);
    return {range_outcome::kind::completed, &file, {}};
}

const stored_file& file_store::add(const QString& owner, const QString& name, const QByteArray& data)
{
    upload_request request;
    request.owner = owner;
    request.file_name = name;
    request.size = data.size();
    return store(request, data);
}

const stored_file& file_store::store(const upload_request& request, QByteArray data)
{
    stored_file f;
    f.id = make_file_id(request.file_name, request.voice);
    f.owner = request.owner;
    f.name = request.file_name;
    f.md5 = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    f.data = std::move(data);
    const auto type = QMimeDatabase().mimeTypeForFile(request.file_name, QMimeDatabase::MatchExtension);
    f.mime = type.name();
    f.file_type = request.voice ? QStringLiteral("audio") : type.name().section(QLatin1Char('/'), 0, 0);
    f.download_token = random_text(32);
    f.voice = request.voice;
    f.duration = request.duration;
    const QString id = f.id;
    return files_.insert_or_assign(id, std::move(f)).first->second;
}

const stored_file* file_store::find(const QString& id) const
{
    const auto it = files_.find(id);
    return it == files_.end() ? nullptr : &it->second;
}

const stored_file* file_store::find_by_token(const QString& download_token) const
{
    for (const auto& [id, file] : files_)
        if (file.download_token == download_token)
            return &file;
    return nullptr;
}

}  // namespace messenger_service
