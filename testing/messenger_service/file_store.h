#pragma once
// The service's file sharing: upload sessions that take a file in byte ranges, the files they
// complete, and the reads of a stored file's bytes. It knows nothing of HTTP.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>
#include <optional>

namespace messenger_service {

struct stored_file {
    QString id;
    QString owner;
    QString name;
    QByteArray data;
    QString mime;
    QString md5;
    QString file_type;
    QString download_token;  // the secret part of the file's direct download address
    bool voice = false;
    std::optional<qint64> duration;
};

struct upload_request {
    QString owner;
    QString file_name;
    qint64 size = 0;
    QString target;
    bool voice = false;
    std::optional<qint64> duration;
};

// One byte range as the client sent it.
struct upload_range {
    QString token;
    QString session_id;  // the "Session-ID" header; the first range fixes it
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
    QByteArray bytes;
};

struct range_outcome {
    enum class kind { accepted, completed, unknown_session, bad_range };
    kind result = kind::accepted;
    const stored_file* file = nullptr;  // set when completed
    QString reason;
};

class file_store {
public:
    // Files above this size are refused when their upload session is requested.
    explicit file_store(qint64 max_upload_size) : max_upload_size_(max_upload_size) {}

    bool too_large(qint64 size) const { return size > max_upload_size_; }
    // A new upload session; its token names the address the ranges go to.
    QString open_upload(const upload_request& request);
    // Ranges must follow one another; a range that repeats bytes already received (a client
    // repeating an unanswered range) is accepted again.
    range_outcome put_range(const upload_range& range);

    // A file with the given name and bytes, as if its owner had uploaded it.
    const stored_file& add(const QString& owner, const QString& name, const QByteArray& data);
    const stored_file* find(const QString& id) const;
    const stored_file* find_by_token(const QString& download_token) const;

private:
    struct open_session {
        upload_request request;
        QString session_id;
        QByteArray data;
    };

    const stored_file& store(const upload_request& request, QByteArray data);

    qint64 max_upload_size_;
    QHash<QString, open_session> uploads_;  // by token
    std::map<QString, stored_file> files_;  // by id
};

// The first character of a file id tells the content kind: 0 image, 4 video, I voice message,
// Z any other file.
QString make_file_id(const QString& name, bool voice);

}  // namespace messenger_service
