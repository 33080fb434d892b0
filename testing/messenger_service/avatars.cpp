#include "testing/messenger_service/avatars.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>

#include "testing/messenger_service/service_core.h"

namespace messenger_service {

Q_DECLARE_LOGGING_CATEGORY(lc_service)

namespace {

// FNV-1a over the UTF-8 text: the same value on every machine and run.
quint32 stable_hash(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const char c : text.toUtf8()) {
        hash ^= static_cast<quint8>(c);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

bool avatar_store::has_picture(const QString& aimid)
{
    // Three accounts in four.
    return !aimid.isEmpty() && stable_hash(aimid) % 4 != 0;
}

bool avatar_store::is_known_size(const QString& size)
{
    return size == QLatin1String("128") || size == QLatin1String("256") || size == QLatin1String("1024");
}

QByteArray avatar_store::picture(const QString& aimid, int size)
{
    if (const auto it = replaced_.constFind(aimid); it != replaced_.constEnd())
        return it.value();
    if (!has_picture(aimid))
        return {};
    const QString key = aimid + QLatin1Char('/') + QString::number(size);
    auto it = drawn_.find(key);
    if (it == drawn_.end())
        it = drawn_.insert(key, draw_portrait(aimid, size));
    return it.value();
}

QDateTime avatar_store::modified(const QString& aimid) const
{
    return replaced_at_.value(aimid, started_);
}

void avatar_store::replace(const QString& aimid, const QByteArray& bytes)
{
    replaced_.insert(aimid, bytes);
    replaced_at_.insert(aimid, QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC));
}

QByteArray draw_portrait(const QString& seed, int size)
{
    const quint32 h = stable_hash(seed);
    static const QColor skins[] = {QColor(0xF3, 0xD2, 0xB8), QColor(0xE0, 0xB0, 0x8C), QColor(0xC6, 0x8E, 0x64),
                                   QColor(0x9C, 0x6A, 0x46), QColor(0x6E, 0x48, 0x30)};
    static const QColor hairs[] = {QColor(0x2B, 0x21, 0x1C), QColor(0x5A, 0x3A, 0x22), QColor(0x9A, 0x6B, 0x3C),
                                   QColor(0xD9, 0xB3, 0x6C), QColor(0x8E, 0x8E, 0x8E), QColor(0xA5, 0x3C, 0x22)};
    const QColor skin = skins[(h >> 3) % 5];
    const QColor hair = hairs[(h >> 7) % 6];
    const int hue = static_cast<int>(h % 360);
    const QColor back_top = QColor::fromHsv(hue, 50, 240);
    const QColor back_bottom = QColor::fromHsv(hue, 90, 200);
    const QColor shirt = QColor::fromHsv((hue + 150 + static_cast<int>((h >> 11) % 60)) % 360, 120, 150);
    const bool long_hair = (h >> 13) % 2 == 0;
    const qreal s = size;

    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QLinearGradient back(0, 0, 0, s);
    back.setColorAt(0, back_top);
    back.setColorAt(1, back_bottom);
    p.fillRect(QRectF(0, 0, s, s), back);

    // Hair that falls behind the shoulders.
    if (long_hair) {
        p.setBrush(hair.darker(110));
        p.drawRoundedRect(QRectF(s * 0.27, s * 0.22, s * 0.46, s * 0.50), s * 0.18, s * 0.18);
    }

    // Shoulders and neck.
    QRadialGradient cloth(QPointF(s * 0.5, s * 0.85), s * 0.55);
    cloth.setColorAt(0, shirt.lighter(115));
    cloth.setColorAt(1, shirt.darker(115));
    p.setBrush(cloth);
    p.drawEllipse(QRectF(s * 0.08, s * 0.72, s * 0.84, s * 0.62));
    p.setBrush(skin.darker(108));
    p.drawRoundedRect(QRectF(s * 0.42, s * 0.56, s * 0.16, s * 0.2), s * 0.05, s * 0.05);

    // Head, with a little shading.
    QRadialGradient face(QPointF(s * 0.46, s * 0.38), s * 0.26);
    face.setColorAt(0, skin.lighter(106));
    face.setColorAt(1, skin.darker(104));
    p.setBrush(face);
    p.drawEllipse(QRectF(s * 0.32, s * 0.2, s * 0.36, s * 0.44));
    p.setBrush(skin.darker(106));
    p.drawEllipse(QRectF(s * 0.295, s * 0.38, s * 0.06, s * 0.09));
    p.drawEllipse(QRectF(s * 0.645, s * 0.38, s * 0.06, s * 0.09));

    // Hair over the top of the head.
    QPainterPath top;
    top.moveTo(s * 0.30, s * 0.40);
    top.cubicTo(s * 0.28, s * 0.12, s * 0.72, s * 0.12, s * 0.70, s * 0.40);
    top.cubicTo(s * 0.66, s * 0.28, s * 0.50, s * 0.27, s * 0.40, s * 0.30);
    top.cubicTo(s * 0.35, s * 0.32, s * 0.32, s * 0.36, s * 0.30, s * 0.40);
    p.setBrush(hair);
    p.drawPath(top);

    // Eyes and a small smile.
    p.setBrush(QColor(0x33, 0x2A, 0x26));
    p.drawEllipse(QPointF(s * 0.435, s * 0.43), s * 0.018, s * 0.022);
    p.drawEllipse(QPointF(s * 0.565, s * 0.43), s * 0.018, s * 0.022);
    QPen smile(skin.darker(150));
    smile.setWidthF(std::max<qreal>(1.0, s * 0.014));
    smile.setCapStyle(Qt::RoundCap);
    p.setPen(smile);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.45, s * 0.47, s * 0.10, s * 0.07), 200 * 16, 140 * 16);
    p.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 88);
    return bytes;
}

bool service_core::avatar_request(quint64 id, const incoming_request& request)
{
    static const QRegularExpression path(QStringLiteral("^/api/v[0-9]+/files/avatar/get$"));
    if (!path.match(request.path).hasMatch())
        return false;
    const QString target = request.param(QStringLiteral("targetSn"));
    const QString size = request.param(QStringLiteral("size"));
    const QByteArray since_text = request.header("if-modified-since");
    qCInfo(lc_service) << request.method.constData() << "avatar" << target << size;
    avatars_.note_request({target, size, !since_text.isEmpty()});

    const session* s = store_.find_session(request.param(QStringLiteral("aimsid")));
    if (request.method != "GET") {
        http_error(id, 405, QStringLiteral("GET only"));
    } else if (!s || s->ended) {
        http_error(id, 401, QStringLiteral("Authentication required"));
    } else if (target.isEmpty() || !avatar_store::is_known_size(size)) {
        http_error(id, 400, QStringLiteral("targetSn and a known size are needed"));
    } else if (const QByteArray bytes = store_.account(target) ? avatars_.picture(target, size.toInt()) : QByteArray(); bytes.isEmpty()) {
        http_error(id, 404, QStringLiteral("no avatar"));
    } else {
        // HTTP dates: "Wed, 18 Dec 2026 02:30:00 GMT".
        QDateTime since = QLocale::c().toDateTime(QString::fromLatin1(since_text), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        since.setTimeSpec(Qt::UTC);
        if (since.isValid() && since >= avatars_.modified(target))
            front_->answer_bytes(id, 304, {}, "image/jpeg");
        else
            front_->answer_bytes(id, 200, bytes, "image/jpeg");
    }
    return true;
}

}  // namespace messenger_service
