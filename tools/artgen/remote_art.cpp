/*
 * Paints pictures of three remote controls from the key rectangles in remote::Keys() and saves
 * them as PNG files. For each model the body comes first, then the navigation pad, then the other
 * keys in table order and OK last. ArtOf picks a key's label or symbol and its style, ColoursOf
 * turns the style into colours, and DrawKey puts them on the key's face. Key numbers are indexes
 * into the table; 18 to 21 are the arrows and 22 is OK, the centre of the pad.
 */
#include "remote_art.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

using remote::RemoteModel;

namespace {

const QColor kBodyColour(0x2C, 0x2F, 0x35);
const QColor kGlyphLight(0xF2, 0xF4, 0xF7);
// For the pale faces, yellow and white; the other styles take the light glyph.
const QColor kGlyphDark(0x22, 0x25, 0x2A);
const QColor kRingArrow(0x48, 0x4E, 0x58);

// Text means that the label string is drawn; DrawGlyph has a case for each of the other shapes.
// Its switch has no default, so a shape added here without a case there leaves the key blank.
enum class GlyphShape {
    Text,
    Power,
    Mute,
    Recall,
    Up,
    Down,
    Left,
    Right,
    List,
    Subtitle,
    Teletext,
    AudioHelp,
    Clock,
    TvRadio,
    Record,
    Stop,
    Rewind,
    Pause,
    Play,
    Forward,
    BarLeft,      // bar and left triangle
    BarRight,     // bar and right triangle
    RightBarLeft, // right triangle, bar, left triangle
    RightBar,     // right triangle and bar
    Antenna,
    CircledS,
};

// Picks colours alone. The round form of the OK key comes from the roundness passed to DrawKey,
// not from its style.
enum class KeyStyle { Dark, Power, Red, Green, Yellow, Blue, White, Ok };

// The text counts just when the glyph is Text; a line break in it starts a new line on the key.
struct KeyArt {
    GlyphShape glyph = GlyphShape::Text;
    QString text;
    KeyStyle style = KeyStyle::Dark;
};

KeyArt Text(const QString& text, KeyStyle style = KeyStyle::Dark)
{
    return {GlyphShape::Text, text, style};
}

KeyArt Glyph(GlyphShape glyph, KeyStyle style = KeyStyle::Dark)
{
    return {glyph, QString(), style};
}

// The labels of the key table, per picture.
KeyArt ArtOf(int key, RemoteModel picture)
{
    // With neither flag set the key gets the labels of the Tms picture.
    const bool tf5000 = picture == RemoteModel::Tf5000;
    const bool srp = picture == RemoteModel::Srp2401Eco;
    // A label for a key whose rectangle is empty in a picture does no harm, since
    // DrawRemotePicture skips such keys.
    switch (key) {
    case 0:
        return Glyph(GlyphShape::Power, KeyStyle::Power);
    case 1:
        return Glyph(GlyphShape::Mute);
    case 11:
        return Glyph(GlyphShape::Recall);
    case 12:
        return Text(QStringLiteral("0"));
    case 13:
        return Text(QStringLiteral("i"));
    case 14:
        return Text(srp ? QStringLiteral("V+") : QStringLiteral("VOLUME\n+"));
    case 15:
        // U+2212 is the minus sign, not the ASCII hyphen.
        return Text(srp ? QStringLiteral("V\u2212") : QStringLiteral("VOLUME\n\u2212"));
    case 16:
        return Text(srp ? QStringLiteral("P+") : QStringLiteral("CHANNEL\n+"));
    case 17:
        return Text(srp ? QStringLiteral("P\u2212") : QStringLiteral("CHANNEL\n\u2212"));
    case 18:
        // DrawRing takes just the glyph of keys 18 to 21, so a picture with a round pad needs a
        // shape here; a text would leave that part of the ring empty. Tf5000 has separate keys and
        // can use text.
        return tf5000 ? Text(QStringLiteral("P+")) : Glyph(GlyphShape::Up);
    case 19:
        return tf5000 ? Text(QStringLiteral("P\u2212")) : Glyph(GlyphShape::Down);
    case 20:
        return tf5000 ? Text(QStringLiteral("V\u2212")) : Glyph(GlyphShape::Left);
    case 21:
        return tf5000 ? Text(QStringLiteral("V+")) : Glyph(GlyphShape::Right);
    case 22:
        return Text(tf5000 ? QStringLiteral("OK") : QStringLiteral("OK\nLIST"), KeyStyle::Ok);
    case 23:
        return Text(QStringLiteral("MENU"));
    case 24:
        return Text(srp ? QStringLiteral("EPG") : QStringLiteral("GUIDE"));
    case 25:
        return Glyph(GlyphShape::List);
    case 26:
        return Text(QStringLiteral("EXIT"));
    case 27:
        return Text(QStringLiteral("F1"), KeyStyle::Red);
    case 28:
        return Text(QStringLiteral("F2"), KeyStyle::Green);
    case 29:
        return Text(QStringLiteral("F3"), KeyStyle::Yellow);
    case 30:
        return Text(QStringLiteral("F4"), KeyStyle::Blue);
    case 31:
        if (tf5000)
            return Glyph(GlyphShape::RightBarLeft, KeyStyle::White);
        return Text(srp ? QStringLiteral("APP") : QStringLiteral("Option"));
    case 32:
        return Glyph(GlyphShape::Subtitle);
    case 33:
        return Glyph(GlyphShape::Teletext);
    case 34:
        return Glyph(GlyphShape::AudioHelp);
    case 35:
        return Text(QStringLiteral("VF"));
    case 36:
        return Text(tf5000 ? QStringLiteral("UHF") : QStringLiteral("AR"));
    case 37:
        return Glyph(GlyphShape::Clock);
    case 38:
        return Glyph(GlyphShape::TvRadio);
    case 39:
        return Glyph(GlyphShape::Record);
    case 40:
        return Glyph(GlyphShape::Stop);
    case 41:
        if (srp)
            return Glyph(GlyphShape::CircledS);
        return Text(tf5000 ? QStringLiteral("Sat") : QStringLiteral("SAT"));
    case 42:
        return Text(srp ? QStringLiteral("*") : QStringLiteral("M"));
    case 43:
        return Glyph(GlyphShape::Rewind);
    case 44:
        return Glyph(GlyphShape::Pause);
    case 45:
        return Glyph(GlyphShape::Play);
    case 46:
        return Glyph(GlyphShape::Forward);
    case 47:
        return Glyph(GlyphShape::BarLeft);
    case 48:
        return Glyph(GlyphShape::BarRight);
    case 49:
        return Glyph(GlyphShape::RightBarLeft);
    case 50:
        return Glyph(GlyphShape::RightBar);
    case 51:
        return Text(QStringLiteral("FAV"));
    case 52:
        return srp ? Text(QStringLiteral("AUX")) : Glyph(GlyphShape::Antenna);
    // Key 2 gives "1" and key 10 gives "9", while 0 is key 12 above. A key number past 52 would
    // land here too and show a number, so a new key needs its own case.
    default:
        // 2 to 10: the digits 1 to 9
        return Text(QString::number(key - 1));
    }
}

// ColoursOf fills this by position: the two ends of the face's gradient, the outline, then the
// label.
struct KeyColours {
    QColor top, bottom, edge, glyph;
};

KeyColours ColoursOf(KeyStyle style)
{
    switch (style) {
    case KeyStyle::Power:
        return {QColor(0xE0, 0x4A, 0x3C), QColor(0xA8, 0x22, 0x1A), QColor(0x5A, 0x10, 0x0C),
                kGlyphLight};
    case KeyStyle::Red:
        return {QColor(0xEE, 0x3B, 0x3B), QColor(0xB8, 0x1C, 0x1F), QColor(0x5E, 0x0E, 0x10),
                kGlyphLight};
    case KeyStyle::Green:
        return {QColor(0x4C, 0xC2, 0x5A), QColor(0x1F, 0x86, 0x2E), QColor(0x0E, 0x44, 0x16),
                kGlyphLight};
    case KeyStyle::Yellow:
        return {QColor(0xFA, 0xE0, 0x4A), QColor(0xD0, 0xA8, 0x12), QColor(0x6A, 0x55, 0x08),
                kGlyphDark};
    case KeyStyle::Blue:
        return {QColor(0x4D, 0x86, 0xEC), QColor(0x1E, 0x4F, 0xB4), QColor(0x0E, 0x27, 0x5C),
                kGlyphLight};
    case KeyStyle::White:
        return {QColor(0xFA, 0xFA, 0xFA), QColor(0xC8, 0xCB, 0xD0), QColor(0x6A, 0x6E, 0x74),
                kGlyphDark};
    case KeyStyle::Ok:
        return {QColor(0x6A, 0x71, 0x7C), QColor(0x42, 0x47, 0x50), QColor(0x15, 0x17, 0x1A),
                kGlyphLight};
    // Dark leaves the switch for the return below, which also gives the function a result on every
    // path.
    case KeyStyle::Dark:
        break;
    }
    return {QColor(0x5E, 0x64, 0x6E), QColor(0x3E, 0x43, 0x4B), QColor(0x16, 0x18, 0x1C),
            kGlyphLight};
}

// With x1 = 10 and x2 = 19 the width is 10 and the right edge lies at 20; without the + 1 each key
// would be a pixel short in both directions.
QRectF RectOf(const remote::KeyRect& r)
{
    // The table's corners are inclusive pixels; the key fills them.
    return QRectF(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
}

// The size is in pixels, so the lettering does not depend on the screen's resolution. It is
// rounded and held at 6 or more: 11.5 gives 12. Where DejaVu Sans is not installed Qt substitutes
// another font, and the pictures come out different.
QFont LabelFont(qreal pixelSize, bool bold = true)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qMax(6, qRound(pixelSize)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The largest label font up to maxSize whose lines fit the box.
QFont FittingFont(const QString& text, const QRectF& box, qreal maxSize)
{
    // Steps down half a pixel at a time and takes the first size at which the widest line and the
    // stacked height both fit. LabelFont rounds, so 13 and 12.5 measure the same font. Text that
    // fits at no size above 6 is drawn at 6 and may run over the box.
    const QStringList lines = text.split(u'\n');
    for (qreal size = maxSize; size > 6; size -= 0.5) {
        const QFont font = LabelFont(size);
        const QFontMetricsF metrics(font);
        qreal width = 0;
        for (const QString& line : lines)
            width = qMax(width, metrics.horizontalAdvance(line));
        // The line height includes room for ascenders and descenders, so it may exceed the box by
        // 2: two lines of 14 still fit a box 26 high.
        if (width <= box.width() && metrics.height() * lines.size() <= box.height() + 2)
            return font;
    }
    return LabelFont(6);
}

// Leaves the painter's font and pen changed; DrawLabel restores them.
void DrawText(QPainter& p, const QRectF& box, const QString& text, const QColor& colour,
              qreal maxSize)
{
    p.setFont(FittingFont(text, box, maxSize));
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// An equilateral triangle whose corners lie at distance size from the centre, the first one at the
// given angle. Angles run counterclockwise from the right, so 0 points right, 90 up and 180 left.
QPolygonF Triangle(QPointF centre, qreal size, qreal angleDegrees)
{
    QPolygonF t;
    for (int i = 0; i < 3; ++i) {
        // The corners are 120 degrees apart: 90 gives 90, 210 and 330. The sine is negated because
        // y grows downwards on the picture.
        const qreal a = (angleDegrees + i * 120.0) * M_PI / 180.0;
        t << centre + QPointF(std::cos(a), -std::sin(a)) * size;
    }
    return t;
}

// A triangle pointing right (or left) in a box of width w and height h, left edge at x.
QPolygonF PointingTriangle(qreal x, qreal cy, qreal w, qreal h, bool right)
{
    if (right)
        return QPolygonF({QPointF(x, cy - h / 2), QPointF(x + w, cy), QPointF(x, cy + h / 2)});
    return QPolygonF({QPointF(x + w, cy - h / 2), QPointF(x, cy), QPointF(x + w, cy + h / 2)});
}

// Uses the pen and brush set by the caller. The shape reaches from s left of c to just 0.15 s
// right of it, so c is not its middle; callers shift it left to make room for a mark beside it.
void DrawSpeaker(QPainter& p, QPointF c, qreal s)
{
    QPolygonF speaker({c + QPointF(-s, -0.35 * s), c + QPointF(-0.45 * s, -0.35 * s),
                       c + QPointF(0.15 * s, -0.85 * s), c + QPointF(0.15 * s, 0.85 * s),
                       c + QPointF(-0.45 * s, 0.35 * s), c + QPointF(-s, 0.35 * s)});
    p.drawPolygon(speaker);
}

// Draws a symbol around the middle of the box, with nearly all measures as multiples of s so that
// it grows with the key. Solid shapes switch the pen off, since an outline would fatten them by
// half its width; open shapes switch the brush off, or their outlines would be filled. The
// painter's state is not restored here.
void DrawGlyph(QPainter& p, GlyphShape glyph, const QRectF& box, const QColor& colour)
{
    // A box of 40 x 30 gives s = 15 * 0.8 = 12 and a line of 2.64. For s = 5 the line would be
    // 1.1, so the minimum of 1.6 applies.
    const qreal s = qMin(box.width(), box.height()) / 2.0 * 0.8; // half size of the symbol
    const QPointF c = box.center();
    const qreal line = qMax(1.6, s * 0.22);
    QPen pen(colour, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(colour);
    switch (glyph) {
    // DrawLabel sends text to DrawText instead, so nothing is drawn for it here.
    case GlyphShape::Text:
        break;
    case GlyphShape::Power: {
        p.setBrush(Qt::NoBrush);
        const QRectF ring(c.x() - s * 0.8, c.y() - s * 0.7, s * 1.6, s * 1.6);
        p.drawArc(ring, 120 * 16, -300 * 16);
        p.drawLine(QPointF(c.x(), c.y() - s * 0.95), QPointF(c.x(), c.y() + 0.05 * s));
        break;
    }
    case GlyphShape::Mute:
        p.setPen(Qt::NoPen);
        // Drawn without a pen, it ends left of the centre; the pen then comes back for the cross,
        // which starts at 0.25 s to the right.
        DrawSpeaker(p, c + QPointF(-0.25 * s, 0), 0.75 * s);
        p.setPen(pen);
        p.drawLine(c + QPointF(0.25 * s, -0.35 * s), c + QPointF(0.95 * s, 0.35 * s));
        p.drawLine(c + QPointF(0.25 * s, 0.35 * s), c + QPointF(0.95 * s, -0.35 * s));
        break;
    case GlyphShape::Recall: {
        p.setBrush(Qt::NoBrush);
        const QRectF ring(c.x() - s * 0.7, c.y() - s * 0.7, s * 1.4, s * 1.4);
        // drawArc counts in sixteenths of a degree, counterclockwise from the right. This arc
        // starts at the top and runs by the left and bottom to the right, leaving the upper right
        // quarter open; the arrowhead sits at its start and points into the gap.
        p.drawArc(ring, 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(Triangle(QPointF(c.x() + s * 0.05, c.y() - s * 0.7), s * 0.38, 0));
        break;
    }
    case GlyphShape::Up:
        p.setPen(Qt::NoPen);
        p.drawPolygon(Triangle(c, s * 0.55, 90));
        break;
    case GlyphShape::Down:
        p.setPen(Qt::NoPen);
        p.drawPolygon(Triangle(c, s * 0.55, -90));
        break;
    case GlyphShape::Left:
        p.setPen(Qt::NoPen);
        p.drawPolygon(Triangle(c, s * 0.55, 180));
        break;
    case GlyphShape::Right:
        p.setPen(Qt::NoPen);
        p.drawPolygon(Triangle(c, s * 0.55, 0));
        break;
    case GlyphShape::List:
        for (int i = -1; i <= 1; ++i) {
            const qreal y = c.y() + i * s * 0.5;
            // A point drawn with a round-capped pen is a dot as wide as the line, which makes the
            // bullet.
            p.drawPoint(QPointF(c.x() - s * 0.75, y));
            p.drawLine(QPointF(c.x() - s * 0.4, y), QPointF(c.x() + s * 0.85, y));
        }
        break;
    case GlyphShape::Subtitle: {
        QPen thin = pen;
        // The strokes lie close together here, so the pen is 0.7 of the usual width, but at least
        // 1.2 to stay visible.
        thin.setWidthF(qMax(1.2, line * 0.7));
        p.setPen(thin);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(c.x() - s, c.y() - s * 0.7, 2 * s, 1.4 * s), s * 0.2, s * 0.2);
        p.drawLine(QPointF(c.x() - s * 0.6, c.y() + s * 0.15),
                   QPointF(c.x() + s * 0.1, c.y() + s * 0.15));
        p.drawLine(QPointF(c.x() + s * 0.3, c.y() + s * 0.15),
                   QPointF(c.x() + s * 0.6, c.y() + s * 0.15));
        p.drawLine(QPointF(c.x() - s * 0.6, c.y() + s * 0.42),
                   QPointF(c.x() + s * 0.6, c.y() + s * 0.42));
        break;
    }
    case GlyphShape::Teletext: {
        QPen thin = pen;
        thin.setWidthF(qMax(1.2, line * 0.7));
        p.setPen(thin);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(c.x() - s * 0.8, c.y() - s * 0.8, 1.6 * s, 1.6 * s));
        for (int i = 0; i < 3; ++i) {
            const qreal y = c.y() - s * 0.35 + i * s * 0.35;
            p.drawLine(QPointF(c.x() - s * 0.5, y), QPointF(c.x() + s * 0.5, y));
        }
        break;
    }
    case GlyphShape::AudioHelp: {
        p.setPen(Qt::NoPen);
        DrawSpeaker(p, c + QPointF(-0.3 * s, 0), 0.7 * s);
        const QRectF mark(c.x() + 0.05 * s, c.y() - s, s * 1.1, 2 * s);
        p.setFont(LabelFont(s * 1.5));
        // Text is drawn with the pen, which was switched off for the speaker.
        p.setPen(colour);
        p.drawText(mark, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case GlyphShape::Clock:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s * 0.85, s * 0.85);
        p.drawLine(c, c + QPointF(0, -s * 0.55));
        p.drawLine(c, c + QPointF(s * 0.42, 0));
        break;
    case GlyphShape::TvRadio: {
        QPen thin = pen;
        thin.setWidthF(qMax(1.2, line * 0.7));
        p.setPen(thin);
        p.setBrush(Qt::NoBrush);
        // From left to right: a television set on its foot, a slash and a musical note. They reach
        // 1.05 s to both sides, a little past the usual half size.
        p.drawRoundedRect(QRectF(c.x() - s * 1.05, c.y() - s * 0.55, s * 1.0, s * 0.8), 2, 2);
        p.drawLine(c + QPointF(-0.55 * s, 0.25 * s), c + QPointF(-0.55 * s, 0.45 * s));
        p.drawLine(c + QPointF(-0.8 * s, 0.5 * s), c + QPointF(-0.3 * s, 0.5 * s));
        p.drawLine(c + QPointF(0.05 * s, 0.6 * s), c + QPointF(0.25 * s, -0.6 * s));
        // a note for the radio
        p.setBrush(colour);
        p.drawEllipse(c + QPointF(0.6 * s, 0.4 * s), s * 0.2, s * 0.15);
        p.drawLine(c + QPointF(0.78 * s, 0.4 * s), c + QPointF(0.78 * s, -0.5 * s));
        p.drawLine(c + QPointF(0.78 * s, -0.5 * s), c + QPointF(1.05 * s, -0.3 * s));
        break;
    }
    case GlyphShape::Record: {
        p.setPen(Qt::NoPen);
        // Ignores the colour passed in: the dot is red whatever the key's style. The gradient
        // starts up and to the left of the centre, which makes it look domed.
        QRadialGradient dot(c - QPointF(s * 0.2, s * 0.2), s * 0.8);
        dot.setColorAt(0, QColor(0xFF, 0x6A, 0x5E));
        dot.setColorAt(1, QColor(0xD0, 0x16, 0x10));
        p.setBrush(dot);
        p.drawEllipse(c, s * 0.6, s * 0.6);
        break;
    }
    case GlyphShape::Stop:
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(c.x() - s * 0.45, c.y() - s * 0.45, s * 0.9, s * 0.9));
        break;
    case GlyphShape::Rewind:
        p.setPen(Qt::NoPen);
        // The first triangle ends at the centre, where the tip of the second begins.
        p.drawPolygon(PointingTriangle(c.x() - s * 0.9, c.y(), s * 0.9, s, false));
        p.drawPolygon(PointingTriangle(c.x(), c.y(), s * 0.9, s, false));
        break;
    case GlyphShape::Forward:
        p.setPen(Qt::NoPen);
        p.drawPolygon(PointingTriangle(c.x() - s * 0.9, c.y(), s * 0.9, s, true));
        p.drawPolygon(PointingTriangle(c.x(), c.y(), s * 0.9, s, true));
        break;
    case GlyphShape::Play:
        p.setPen(Qt::NoPen);
        p.drawPolygon(PointingTriangle(c.x() - s * 0.4, c.y(), s * 0.9, s * 1.05, true));
        break;
    case GlyphShape::Pause:
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(c.x() - s * 0.5, c.y() - s * 0.5, s * 0.32, s));
        p.drawRect(QRectF(c.x() + s * 0.18, c.y() - s * 0.5, s * 0.32, s));
        break;
    case GlyphShape::BarLeft:
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(c.x() - s * 0.7, c.y() - s * 0.5, s * 0.22, s));
        p.drawPolygon(PointingTriangle(c.x() - s * 0.4, c.y(), s * 1.0, s, false));
        break;
    case GlyphShape::BarRight:
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(c.x() - s * 0.7, c.y() - s * 0.5, s * 0.22, s));
        p.drawPolygon(PointingTriangle(c.x() - s * 0.35, c.y(), s * 1.0, s, true));
        break;
    case GlyphShape::RightBar:
        p.setPen(Qt::NoPen);
        p.drawPolygon(PointingTriangle(c.x() - s * 0.7, c.y(), s * 1.0, s, true));
        p.drawRect(QRectF(c.x() + s * 0.4, c.y() - s * 0.5, s * 0.22, s));
        break;
    case GlyphShape::RightBarLeft:
        p.setPen(Qt::NoPen);
        // Symmetrical about the centre: the tips stop at 0.25 s on either side, and the bar takes
        // up 0.1 s each way.
        p.drawPolygon(PointingTriangle(c.x() - s * 1.0, c.y(), s * 0.75, s * 0.9, true));
        p.drawRect(QRectF(c.x() - s * 0.1, c.y() - s * 0.5, s * 0.2, s));
        p.drawPolygon(PointingTriangle(c.x() + s * 0.25, c.y(), s * 0.75, s * 0.9, false));
        break;
    case GlyphShape::Antenna:
        p.setBrush(Qt::NoBrush);
        p.drawLine(c + QPointF(0, s * 0.85), c + QPointF(0, -s * 0.3));
        p.drawLine(c + QPointF(0, -s * 0.3), c + QPointF(-s * 0.55, -s * 0.9));
        p.drawLine(c + QPointF(0, -s * 0.3), c + QPointF(s * 0.55, -s * 0.9));
        p.drawLine(c + QPointF(0, -s * 0.3), c + QPointF(0, -s * 0.9));
        break;
    case GlyphShape::CircledS:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s * 0.85, s * 0.85);
        p.setFont(LabelFont(s * 1.1));
        p.setPen(colour);
        p.drawText(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s), Qt::AlignCenter,
                   QStringLiteral("S"));
        break;
    }
}

void DrawLabel(QPainter& p, const KeyArt& art, const QRectF& face, const QColor& colour)
{
    // DrawText and DrawGlyph change pen, brush and font; saving here keeps that from the next key.
    p.save();
    if (art.glyph == GlyphShape::Text) {
        // A face 20 high allows 12.4; from about 24 upwards the limit of 15 holds, so large keys
        // share one text size where the label fits.
        const qreal maxSize = qMin(face.height() * 0.62, 15.0);
        DrawText(p, face.adjusted(2, 0, -2, 0), art.text, colour, maxSize);
    } else {
        DrawGlyph(p, art.glyph, face, colour);
    }
    p.restore();
}

// A rounded key with a soft shadow, a top-lit face and an edge.
void DrawKey(QPainter& p, const QRectF& rect, const KeyArt& art, qreal roundness = 0.32)
{
    const KeyColours colours = ColoursOf(art.style);
    // The face stops 1.5 above the bottom of the key, and the shadow is the same shape moved down
    // by 1.5, so the shadow ends exactly at the key's lower edge.
    const QRectF face = rect.adjusted(1, 1, -1, -1.5);
    // A face 20 high and wider than that gets a radius of 6.4 at the default 0.32; 0.5 rounds the
    // short sides completely.
    const qreal radius = qMin(face.width(), face.height()) * roundness;

    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(face.translated(0, 1.5), radius, radius);

    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, colours.top);
    fill.setColorAt(1, colours.bottom);
    p.setBrush(fill);
    p.setPen(QPen(colours.edge, 1));
    p.drawRoundedRect(face, radius, radius);

    // The light catches the upper edge.
    QPen shine(QColor(255, 255, 255, 70), 1);
    p.setPen(shine);
    p.setBrush(Qt::NoBrush);
    // One pixel inside the edge, with the radius one smaller, so both curves keep the same centre
    // at the corners.
    p.drawRoundedRect(face.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p.restore();

    // Comes after the restore and on top of the face, with the label colour that belongs to the
    // style.
    DrawLabel(p, art, face, colours.glyph);
}

// The round navigation pad: a silver ring around the OK key, its arrows on the ring.
void DrawRing(QPainter& p, RemoteModel picture, qreal outer, qreal inner)
{
    const auto& keys = remote::Keys();
    // The model's value is the index into a key's rectangles, so the order of RemoteModel must
    // match the order in the key table.
    const QPointF c = RectOf(keys[22].rects[int(picture)]).center();

    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(c + QPointF(0, 2), outer + 1, outer + 1);
    // The highlight lies up and to the left. For a radius of 55 it is about 30 from the centre,
    // and the gradient reaches 82.5, so the darkest tone appears just at the lower right rim.
    QRadialGradient silver(c - QPointF(outer * 0.3, outer * 0.45), outer * 1.5);
    silver.setColorAt(0, QColor(0xE8, 0xEB, 0xEF));
    silver.setColorAt(0.6, QColor(0xB4, 0xB9, 0xC1));
    silver.setColorAt(1, QColor(0x80, 0x86, 0x90));
    p.setBrush(silver);
    p.setPen(QPen(QColor(0x1A, 0x1C, 0x20), 1));
    // This fills the whole disc, not a ring; the OK key is painted over the middle later.
    p.drawEllipse(c, outer, outer);
    // the seams between the four arrow segments
    p.setPen(QPen(QColor(0x70, 0x76, 0x80), 1));
    for (int i = 0; i < 4; ++i) {
        // 45, 135, 225 and 315 degrees: the diagonals between the arrows. Each seam stops 2 short
        // of the radii at both ends.
        const qreal a = (45 + i * 90) * M_PI / 180.0;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + d * (inner + 2), c + d * (outer - 2));
    }
    p.restore();

    for (int key = 18; key <= 21; ++key) {
        // Each arrow sits on the ring, at the middle of its rectangle's side.
        const QPointF keyCentre = RectOf(keys[key].rects[int(picture)]).center();
        QPointF d = keyCentre - c;
        // Divides the offset to get a direction of length 1, so an arrow key's rectangle must not
        // share its centre with the OK key.
        const qreal length = std::hypot(d.x(), d.y());
        // Halfway between the radii: with 21 and 55 the arrow is 38 from the centre, in a box of
        // 34 * 0.8 = 27.2.
        const QPointF at = c + d / length * ((inner + outer) / 2);
        const qreal size = (outer - inner) * 0.8;
        DrawGlyph(p, ArtOf(key, picture).glyph,
                  QRectF(at.x() - size / 2, at.y() - size / 2, size, size), kRingArrow);
    }
}

// Top and bottom corners have different radii, which drawRoundedRect cannot do; hence the path
// built in BodyPath.
struct BodyShape {
    QRectF rect;
    qreal topRadius;
    qreal bottomRadius;
};

// In pixels of the picture, so a body must stay within remote::PictureSize or its outline is cut
// off. Tms takes the default.
BodyShape BodyOf(RemoteModel picture)
{
    switch (picture) {
    case RemoteModel::Tf5000:
        return {QRectF(12.5, 3.5, 206, 790), 34, 48};
    case RemoteModel::Srp2401Eco:
        return {QRectF(10.5, 2.5, 216, 795), 30, 44};
    default:
        return {QRectF(1.5, 2.5, 198, 795), 30, 44};
    }
}

QPainterPath BodyPath(const BodyShape& body)
{
    const QRectF r = body.rect;
    const qreal t = body.topRadius;
    const qreal b = body.bottomRadius;
    QPainterPath path;
    // Goes clockwise from the end of the top left corner, each arc starting where the line before
    // it stopped.
    path.moveTo(r.left() + t, r.top());
    path.lineTo(r.right() - t, r.top());
    // arcTo takes whole degrees, counterclockwise, so -90 turns clockwise: from 90 at the top to 0
    // at the right side. Its box is that of the full circle, twice the radius wide.
    path.arcTo(QRectF(r.right() - 2 * t, r.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(r.right(), r.bottom() - b);
    path.arcTo(QRectF(r.right() - 2 * b, r.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(r.left() + b, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(r.left(), r.top() + t);
    path.arcTo(QRectF(r.left(), r.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

void DrawBody(QPainter& p, RemoteModel picture)
{
    const BodyShape body = BodyOf(picture);
    const QPainterPath path = BodyPath(body);
    const QRectF r = body.rect;

    // The matching restore also drops the clip set below, which would otherwise cut off whatever
    // is drawn later beyond the body.
    p.save();
    // Rounded sides: dark at the edges, a plain face in between.
    QLinearGradient shade(r.topLeft(), r.topRight());
    shade.setColorAt(0, QColor(0x14, 0x15, 0x18));
    // On a body 206 wide the dark edge takes 0.07 * 206, about 14 pixels, on each side.
    shade.setColorAt(0.07, kBodyColour);
    shade.setColorAt(0.93, kBodyColour);
    shade.setColorAt(1, QColor(0x10, 0x11, 0x14));
    p.setPen(QPen(QColor(0x0A, 0x0B, 0x0D), 1.2));
    p.setBrush(shade);
    p.drawPath(path);

    // A soft sheen along the left side and a lighter top cap.
    p.setClipPath(path);
    // The sheen and the cap are plain rectangles; the clip to the body's path keeps them out of
    // the rounded corners.
    QLinearGradient sheen(r.topLeft(), r.topLeft() + QPointF(r.width() * 0.12, 0));
    sheen.setColorAt(0, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 22));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.12, r.height()));

    QLinearGradient cap(r.topLeft(), r.topLeft() + QPointF(0, 26));
    cap.setColorAt(0, QColor(0x45, 0x4A, 0x52));
    // The same colour with alpha 0, so the cap fades into the body without a visible lower edge.
    cap.setColorAt(1, QColor(0x45, 0x4A, 0x52, 0));
    p.setBrush(cap);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 26));

    // The infrared window.
    const QRectF window(r.center().x() - 16, r.top() + 3, 32, 7);
    QLinearGradient glass(window.topLeft(), window.bottomLeft());
    glass.setColorAt(0, QColor(0x6A, 0x12, 0x18));
    glass.setColorAt(1, QColor(0x30, 0x06, 0x0A));
    p.setBrush(glass);
    p.drawRoundedRect(window, 3, 3);

    // The seam of the battery cover near the bottom.
    p.setPen(QPen(QColor(0x1C, 0x1E, 0x22), 1));
    p.setBrush(Qt::NoBrush);
    // Inset 22 on both sides, and its lower edge is 64 - 50 = 14 above the bottom of the body.
    p.drawRoundedRect(QRectF(r.left() + 22, r.bottom() - 64, r.width() - 44, 50), 14, 14);
    p.restore();
}

// Tells DrawRemotePicture which of two pads to paint: the silver ring with its arrows, or a dark
// plate with separate arrow keys on it.
struct RingShape {
    bool ring;   // a round pad rather than separate keys
    qreal outer; // radius of the pad or of the plate behind the keys
    // Where the seams begin, and with the outer radius the band that the arrows are centred in.
    // The plate does not use it.
    qreal inner;
};

RingShape RingOf(RemoteModel picture)
{
    switch (picture) {
    case RemoteModel::Tf5000:
        return {false, 63, 0};
    case RemoteModel::Srp2401Eco:
        return {true, 55, 21};
    default:
        return {true, 47, 20.5};
    }
}

// Where a lower-numbered key overlaps a key's rectangle, clicks there go to the lower key; the
// key is drawn in the part above or below the overlap, so that what is seen is what is hit.
QRectF OwnPart(RemoteModel picture, int key)
{
    const auto& keys = remote::Keys();
    // Shrinks as the loop goes, so each lower key is compared with what the earlier ones have
    // left.
    QRectF own = RectOf(keys[key].rects[int(picture)]);
    for (int lower = 0; lower < key; ++lower) {
        const remote::KeyRect& r = keys[lower].rects[int(picture)];
        // Keys that this picture lacks have no area to give way to.
        if (r.IsEmpty())
            continue;
        const QRectF overlap = own.intersected(RectOf(r));
        if (overlap.isEmpty())
            continue;
        // A key from 100 to 140 with a lower key starting at 120 has 20 free above, so it now ends
        // at 118, leaving a gap of 2. The part above wins if both are large enough. With less than
        // 12 on either side the key keeps its rectangle, and the two overlap in the picture.
        if (overlap.top() - own.top() >= 12)
            own.setBottom(overlap.top() - 2);
        else if (own.bottom() - overlap.bottom() >= 12)
            own.setTop(overlap.bottom() + 2);
    }
    return own;
}

} // namespace

// Returns the finished picture with a transparent background, or a null image when the model has
// no size.
QImage DrawRemotePicture(RemoteModel picture)
{
    const QSize size = remote::PictureSize(picture);
    // Premultiplied alpha is the format QPainter blends fastest in; the result is converted at the
    // end.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A painter cannot begin on a null image, so this check has to come first.
    if (size.isEmpty())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawBody(p, picture);

    const auto& keys = remote::Keys();
    const RingShape ring = RingOf(picture);
    // The pad and the OK key are drawn without an empty check, so key 22 needs a rectangle in each
    // picture.
    const QPointF padCentre = RectOf(keys[22].rects[int(picture)]).center();
    if (ring.ring) {
        DrawRing(p, picture, ring.outer, ring.inner);
    } else {
        p.save();
        p.setPen(QPen(QColor(0x1A, 0x1C, 0x20), 1));
        p.setBrush(QColor(0x24, 0x27, 0x2C));
        // The plate goes down before the loop, which then paints the arrow keys on top of it as
        // ordinary keys.
        p.drawEllipse(padCentre, ring.outer, ring.outer);
        p.restore();
    }
    for (int key = 0; key < remote::kKeyCount; ++key) {
        const remote::KeyRect& r = keys[key].rects[int(picture)];
        // OK is left for last, and a round pad already carries the arrows 18 to 21, which would
        // otherwise be drawn a second time as keys.
        if (r.IsEmpty() || key == 22 || (ring.ring && key >= 18 && key <= 21))
            continue;
        DrawKey(p, OwnPart(picture, key), ArtOf(key, picture));
    }
    // OK last, round, in the middle of the pad.
    const QRectF ok = RectOf(keys[22].rects[int(picture)]);
    // The largest circle in the rectangle, less one pixel: 40 x 36 gives 36 / 2 - 1 = 17.
    const qreal radius = qMin(ok.width(), ok.height()) / 2 - 1;
    const QRectF round(padCentre.x() - radius, padCentre.y() - radius, 2 * radius, 2 * radius);
    // Half the face's shorter side as corner radius turns the square into a circle, or nearly so,
    // as the face is half a pixel lower than it is wide.
    DrawKey(p, round, ArtOf(22, picture), 0.5);
    // Painting must be finished before the image is converted.
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Stops at the first picture that fails and keeps those already saved. The folder has to exist,
// since saving an image does not create it; main makes it beforehand.
bool GenerateRemoteArt(const QDir& folder, QString* error)
{
    const struct {
        RemoteModel picture;
        const char* file;
    } pictures[] = {
        {RemoteModel::Tms, "remote_tms.png"},
        {RemoteModel::Tf5000, "remote_tf5000.png"},
        {RemoteModel::Srp2401Eco, "remote_srp2401eco.png"},
    };
    for (const auto& entry : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(entry.file));
        // A null image cannot be saved either, so a model without a size ends here with the same
        // message.
        if (!DrawRemotePicture(entry.picture).save(path, "PNG")) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    return true;
}
