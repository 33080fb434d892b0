#pragma once

// The sticker store: the user's sticker sets ("/store/store/my", with an entity tag) and the
// sticker pictures at each size ("/files/preview/max/sticker_<size>/<file id>"). The demo sets
// are drawn when they are asked for; nothing is downloaded.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace messenger_service {

struct sticker_set {
    int id = 0;
    QString store_id;
    QString title;
    QString description;
    QStringList stickers;  // file ids, in display order
    QStringList emoji;     // one emoji per sticker
};

class sticker_store {
public:
    // Three small sets: "Sky" (sun, moon, star), "Garden" (flower, leaf, drop) and "Shapes"
    // (heart, square, triangle).
    static sticker_store demo();

    const QList<sticker_set>& sets() const { return sets_; }
    // The index reply: {"status": {"code": 20000}, "result": {"sticker_packs", "emoji"}}.
    QByteArray index_json() const;
    // The entity tag of the index: changes whenever the index's content does.
    QByteArray etag() const;
    // The picture of a sticker for a size word ("small" ... "xxlarge", or "large" for icons);
    // empty for an unknown file id or size.
    QByteArray picture(const QString& file_id, const QString& size_word) const;
    // The side in pixels of a picture of the size word; 0 for an unknown word.
    static int side_of(const QString& size_word);
    // The paths of the pictures asked for so far, in order.
    const QStringList& requests() const { return requests_; }
    void note_request(const QString& path) { requests_ << path; }
    // The next `count` index requests are answered with a server error.
    void fail_index(int count) { index_failures_ = count; }
    bool take_index_failure() { return index_failures_ > 0 && index_failures_-- > 0; }

private:
    QList<sticker_set> sets_;
    QStringList requests_;
    int index_failures_ = 0;
};

}
