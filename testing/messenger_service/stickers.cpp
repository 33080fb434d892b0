#include "testing/messenger_service/stickers.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace messenger_service {

namespace {

// The shape a sticker shows, by the last two characters of its file id.
enum class shape { sun, moon, star, flower, leaf, drop, heart, square, triangle };

struct demo_sticker {
    const char* file_id;
    shape form;
    int hue;
    const char* emoji;
};

const demo_sticker demo_stickers[] = {
    {"0SkySun01", shape::sun, 45, "\u2600\ufe0f"},
    {"0SkyMoon02", shape::moon, 220, "\U0001F319"},
    {"0SkyStar03", shape::star, 55, "\u2b50"},
    {"0GardenFlower01", shape::flower, 330, "\U0001F338"},
    {"0GardenLeaf02", shape::leaf, 120, "\U0001F343"},
    {"0GardenDrop03", shape::drop, 200, "\U0001F4A7"},
    {"0ShapesHeart01", shape::heart, 350, "\u2764\ufe0f"},
    {"0ShapesSquare02", shape::square, 270, "\U0001F7EA"},
    {"0ShapesTriangle03", shape::triangle, 25, "\U0001F53A"},
};

const demo_sticker* find_sticker(const QString& file_id)
{
    for (const auto& s : demo_stickers)
        if (file_id == QLatin1String(s.file_id))
            return &s;
    return nullptr;
}

QPainterPath star_path(QPointF centre, double outer, double inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = (i % 2) ? inner : outer;
        const double a = M_PI * i / points - M_PI / 2;
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// A soft round badge with the shape in front of it, on a transparent square.
QImage draw_sticker(const demo_sticker& s, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = side / 100.0;
    const QColor main = QColor::fromHsv(s.hue, 170, 235);
    const QColor dark = main.darker(135);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(s.hue, 40, 250));
    p.drawEllipse(QRectF(4 * u, 4 * u, 92 * u, 92 * u));
    p.setBrush(main);
    p.setPen(QPen(dark, 3 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(50 * u, 50 * u);
    switch (s.form) {
    case shape::sun:
        for (int i = 0; i < 8; ++i) {
            const double a = M_PI * i / 4;
            p.drawLine(QPointF(c.x() + 26 * u * std::cos(a), c.y() + 26 * u * std::sin(a)),
                       QPointF(c.x() + 38 * u * std::cos(a), c.y() + 38 * u * std::sin(a)));
        }
        p.drawEllipse(c, 20 * u, 20 * u);
        break;
    case shape::moon: {
        QPainterPath full;
        full.addEllipse(c, 30 * u, 30 * u);
        QPainterPath bite;
        bite.addEllipse(QPointF(c.x() + 16 * u, c.y() - 10 * u), 26 * u, 26 * u);
        p.drawPath(full.subtracted(bite));
        break;
    }
    case shape::star:
        p.drawPath(star_path(c, 36 * u, 15 * u, 5));
        break;
    case shape::flower:
        for (int i = 0; i < 6; ++i) {
            const double a = M_PI * i / 3;
            p.drawEllipse(QPointF(c.x() + 18 * u * std::cos(a), c.y() + 18 * u * std::sin(a)), 13 * u, 13 * u);
        }
        p.setBrush(QColor::fromHsv(50, 200, 250));
        p.drawEllipse(c, 11 * u, 11 * u);
        break;
    case shape::leaf: {
        QPainterPath leaf;
        leaf.moveTo(22 * u, 78 * u);
        leaf.cubicTo(20 * u, 30 * u, 55 * u, 18 * u, 80 * u, 20 * u);
        leaf.cubicTo(82 * u, 50 * u, 65 * u, 80 * u, 22 * u, 78 * u);
        p.drawPath(leaf);
        p.drawLine(QPointF(22 * u, 78 * u), QPointF(66 * u, 34 * u));
        break;
    }
    case shape::drop: {
        QPainterPath drop;
        drop.moveTo(50 * u, 14 * u);
        drop.cubicTo(62 * u, 36 * u, 76 * u, 50 * u, 76 * u, 62 * u);
        drop.arcTo(QRectF(24 * u, 36 * u, 52 * u, 52 * u), 0, -180);
        drop.cubicTo(24 * u, 50 * u, 38 * u, 36 * u, 50 * u, 14 * u);
        p.drawPath(drop);
        break;
    }
    case shape::heart: {
        QPainterPath heart;
        heart.moveTo(50 * u, 82 * u);
        heart.cubicTo(10 * u, 55 * u, 14 * u, 20 * u, 36 * u, 22 * u);
        heart.cubicTo(44 * u, 23 * u, 48 * u, 28 * u, 50 * u, 34 * u);
        heart.cubicTo(52 * u, 28 * u, 56 * u, 23 * u, 64 * u, 22 * u);
        heart.cubicTo(86 * u, 20 * u, 90 * u, 55 * u, 50 * u, 82 * u);
        p.drawPath(heart);
        break;
    }
    case shape::square:
        p.drawRoundedRect(QRectF(24 * u, 24 * u, 52 * u, 52 * u), 10 * u, 10 * u);
        break;
    case shape::triangle: {
        QPainterPath tri;
        tri.moveTo(50 * u, 18 * u);
        tri.lineTo(82 * u, 76 * u);
        tri.lineTo(18 * u, 76 * u);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    }
    return image;
}

}  // namespace

sticker_store sticker_store::demo()
{
    sticker_store store;
    const struct {
        int id;
        const char* store_id;
        const char* title;
        const char* description;
        int first;
    } sets[] = {
        {1001, "demo-sky", "Sky", "Sun, moon and a star", 0},
        {1002, "demo-garden", "Garden", "A flower, a leaf and a drop", 3},
        {1003, "demo-shapes", "Shapes", "A heart, a square and a triangle", 6},
    };
    for (const auto& s : sets) {
        sticker_set set{s.id, QString::fromLatin1(s.store_id), QString::fromLatin1(s.title),
                        QString::fromLatin1(s.description), {}, {}};
        for (int i = s.first; i < s.first + 3; ++i) {
            set.stickers << QString::fromLatin1(demo_stickers[i].file_id);
            set.emoji << QString::fromUtf8(demo_stickers[i].emoji);
        }
        store.sets_ << set;
    }
    return store;
}

QByteArray sticker_store::index_json() const
{
    QJsonArray packs;
    QJsonObject emoji;
    for (const auto& set : sets_) {
        packs.append(QJsonObject{{QStringLiteral("id"), set.id},
                                 {QStringLiteral("store_id"), set.store_id},
                                 {QStringLiteral("title"), set.title},
                                 {QStringLiteral("description"), set.description},
                                 {QStringLiteral("is_added"), true},
                                 {QStringLiteral("main_sticker"), set.stickers.value(0)},
                                 {QStringLiteral("type"), QStringLiteral("static")},
                                 {QStringLiteral("stickers"), QJsonArray::fromStringList(set.stickers)}});
        for (int i = 0; i < set.stickers.size(); ++i) {
            QJsonArray ids = emoji.value(set.emoji[i]).toArray();
            ids.append(set.stickers[i]);
            emoji.insert(set.emoji[i], ids);
        }
    }
    const QJsonObject root{{QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), 20000}}},
                           {QStringLiteral("result"), QJsonObject{{QStringLiteral("sticker_packs"), packs},
                                                                  {QStringLiteral("emoji"), emoji}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray sticker_store::etag() const
{
    return QCryptographicHash::hash(index_json(), QCryptographicHash::Sha1).toHex().left(16);
}

int sticker_store::side_of(const QString& size_word)
{
    static const QList<QPair<QString, int>> sides = {
        {QStringLiteral("small"), 64}, {QStringLiteral("medium"), 96}, {QStringLiteral("large"), 128},
        {QStringLiteral("xlarge"), 192}, {QStringLiteral("xxlarge"), 256},
    };
    for (const auto& [word, side] : sides)
        if (word == size_word)
            return side;
    return 0;
}

QByteArray sticker_store::picture(const QString& file_id, const QString& size_word) const
{
    const demo_sticker* sticker = find_sticker(file_id);
    const int side = side_of(size_word);
    if (!sticker || side == 0)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    draw_sticker(*sticker, side).save(&buffer, "PNG");
    return bytes;
}

}
