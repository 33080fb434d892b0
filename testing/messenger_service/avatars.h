#pragma once

// Avatar pictures of the demo accounts, served by the binary host's avatar service
// ("/api/v<N>/files/avatar/get?aimsid=...&targetSn=...&size=..."). A fixed share of the accounts
// has a portrait drawn when it is first asked for, the same on every run; the others have none,
// so the client shows its own initials picture for them.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace messenger_service {

struct avatar_request {
    QString target;
    QString size;
    // The client sent the time of the picture it holds.
    bool conditional = false;
};

class avatar_store {
public:
    // Whether the demo account has a picture: decided by its id alone.
    static bool has_picture(const QString& aimid);
    // The size names the avatar service knows, in pixels.
    static bool is_known_size(const QString& size);

    // The account's picture at the size, drawn on first use; empty when it has none.
    QByteArray picture(const QString& aimid, int size);
    // When the account's picture last changed (whole seconds, UTC).
    QDateTime modified(const QString& aimid) const;
    // Gives the account this picture at every size from now on.
    void replace(const QString& aimid, const QByteArray& bytes);

    const QList<avatar_request>& requests() const { return requests_; }
    void note_request(avatar_request request) { requests_ << std::move(request); }

private:
    QDateTime started_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    QHash<QString, QByteArray> drawn_;  // "<aimid>/<size>"
    QHash<QString, QByteArray> replaced_;
    QHash<QString, QDateTime> replaced_at_;
    QList<avatar_request> requests_;
};

// A JPEG portrait of `size` pixels square: a head and shoulders on a soft background, with
// colours chosen from the seed.
QByteArray draw_portrait(const QString& seed, int size);

}
