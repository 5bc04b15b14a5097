/*
 * Draws the bitmaps of a VFD panel from vector shapes instead of ready-made pictures. Each element
 * name is turned into a painter path, the path into a grey coverage image, and the coverage is
 * trimmed where elements overlap. Only then is it coloured into the lit, unlit and mask pictures,
 * which share that one coverage and so line up pixel for pixel. The panel code itself then draws
 * the background from these pictures. The last function writes the whole set as BMP files, with an
 * icon and a Qt resource list naming them.
 */
#include "vfd_panel_art.h"

#include "protocol/vfd_elements.h"
#include "vfd/vfd_bitmap_source.h"
#include "vfd/vfd_panel.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QSaveFile>
#include <QtMath>
#include <algorithm>

using namespace vfd;

namespace {

// These are the colours at full coverage. Colour() scales them towards black at smoothed edges.
const QRgb kLight = qRgb(180, 235, 235);
const QRgb kRed = qRgb(190, 5, 20);
const QRgb kUnlit = qRgb(40, 40, 40);
const QRgb kPrint = qRgb(28, 28, 28); // the fixed print on the glass

// Horizontal shift per pixel row of the italic segment cells (taken from the top and bottom
// bars' positions in the element table).
constexpr double kSlant14 = 11.0 / 42.0;
constexpr double kSlant17 = 13.0 / 59.0;

// Expects the name in its original mixed case, so it has to be asked before the name is made upper
// case for a picture key. Of the twelve wedges every second one is red, from CDB to CDL; the
// others and CDCenter stay light.
bool IsRed(const QString& name)
{
    static const QStringList red = {
        QStringLiteral("REC"),     QStringLiteral("RecSlot1"),  QStringLiteral("RecSlot2"),
        QStringLiteral("HDDFull"), QStringLiteral("Attention"), QStringLiteral("CDB"),
        QStringLiteral("CDD"),     QStringLiteral("CDF"),       QStringLiteral("CDH"),
        QStringLiteral("CDJ"),     QStringLiteral("CDL")};
    return red.contains(name);
}

QPainterPath Polygon(const QList<QPointF>& points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // Filling a path closes it anyway, but stroking does not: without this the outline of the
    // Attention triangle would lack its third side.
    path.closeSubpath();
    return path;
}

// Returns the area the pen would cover, not a line, so that the result can be united with, cut
// from or filled like the other shapes. A flat cap ends at the end point; a round one reaches half
// the width beyond it.
QPainterPath Stroke(const QPainterPath& line, double width, Qt::PenCapStyle cap = Qt::FlatCap,
                    Qt::PenJoinStyle join = Qt::MiterJoin)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    return stroker.createStroke(line);
}

QPainterPath Line(QPointF a, QPointF b, double width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPainterPath line(a);
    line.lineTo(b);
    return Stroke(line, width, cap);
}

QPainterPath RectPath(const QRectF& r)
{
    QPainterPath path;
    path.addRect(r);
    return path;
}

QPainterPath EllipsePath(const QRectF& r)
{
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

// The outline of a rectangle, as a ring of the given width centred on its edges.
QPainterPath Frame(const QRectF& r, double width)
{
    // Half the width goes outwards, so a frame has to be inset by at least that much to stay
    // inside its picture: width 1.5 on a rectangle inset by 1 leaves 0.25 free.
    const double h = width / 2;
    return RectPath(r.adjusted(-h, -h, h, h)).subtracted(RectPath(r.adjusted(h, h, -h, -h)));
}

// Text scaled to fill the box, kept in its proportions unless stretch is allowed.
QPainterPath Text(const QString& text, const QRectF& box, bool stretch = true)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setBold(true);
    // The pixel size is only a working size. The text is measured by its ink and scaled to the box
    // afterwards, so it must contain something visible, or the divisions below have nothing to
    // divide by.
    font.setPixelSize(40);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    double sx = box.width() / bounds.width();
    double sy = box.height() / bounds.height();
    if (!stretch)
        sx = sy = qMin(sx, sy);
    // Qt applies the last call first: the ink's centre moves to the origin, is scaled there, then
    // moves to the centre of the box. In another order the scaling would shift the text as well.
    QTransform t;
    t.translate(box.center().x(), box.center().y());
    t.scale(sx, sy);
    t.translate(-bounds.center().x(), -bounds.center().y());
    return t.map(path);
}

// A straight segment with pointed ends, slanted by `slant` per row, filling a w x h box.
QPainterPath VerticalSegment(double w, double h, double slant, double thickness)
{
    // The lean is shared between both ends, so the middle stays at w / 2. With w = 10, h = 22 and
    // a slant of 11/42, each end moves by 11/42 * 21 / 2 = 2.75: the top tip is at 7.75, the
    // bottom one at 2.25.
    const double top = w / 2 + slant * (h - 1) / 2;
    const double bottom = w / 2 - slant * (h - 1) / 2;
    const double t = thickness / 2;
    return Polygon({{top, 0},
                    {top + t, t},
                    {bottom + t, h - t},
                    {bottom, h},
                    {bottom - t, h - t},
                    {top - t, t}});
}

QPainterPath HorizontalSegment(double w, double h)
{
    // Half the height serves as the length of the points too, which makes their edges 45 degrees.
    // A 20 x 4 box gives tips at x = 0 and 20 and a full-height bar from 2 to 18.
    const double t = h / 2;
    return Polygon({{0, t}, {t, 0}, {w - t, 0}, {w, t}, {w - t, h}, {t, h}});
}

// A diagonal from the top-left to the bottom-right corner ("\"), or the other way ("/").
QPainterPath DiagonalSegment(double w, double h, bool falling, double thickness)
{
    // The margin leaves room for the round caps, which reach half the thickness past the end
    // points: 1.2 for a thickness of 2.4 and 1.4 for 2.8. A thickness above 3 would be cut off at
    // the picture's edge.
    const double m = 1.5;
    if (falling)
        return Line({m, m}, {w - m, h - m}, thickness, Qt::RoundCap);
    return Line({w - m, m}, {m, h - m}, thickness, Qt::RoundCap);
}

// Sine for x and minus cosine for y put 0 degrees at the top and 90 at the right, since y grows
// downwards. With unequal radii the degrees are the ellipse's parameter, not the true angle seen
// from the centre.
QPointF OnEllipse(QPointF centre, double rx, double ry, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return {centre.x() + rx * std::sin(a), centre.y() - ry * std::cos(a)};
}

// A piece of an elliptic ring between two angles, counted clockwise from the top.
QPainterPath RingPiece(QSizeF size, double from, double to, double outer, double inner)
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double rx = size.width() / 2, ry = size.height() / 2;
    // The outer edge is walked forwards and the inner edge backwards, so the outline goes round
    // the piece without crossing itself. Outer and inner are fractions of the half width and half
    // height; each edge gets 25 points.
    QList<QPointF> points;
    const int steps = 24;
    for (int i = 0; i <= steps; ++i)
        points.append(OnEllipse(c, rx * outer, ry * outer, from + (to - from) * i / steps));
    for (int i = steps; i >= 0; --i)
        points.append(OnEllipse(c, rx * inner, ry * inner, from + (to - from) * i / steps));
    return Polygon(points);
}

QPainterPath Wedge(const QString& name, QSizeF size)
{
    // Centres of the twelve wedges, clockwise from the top; each reaches halfway to its
    // neighbours, less a small gap.
    static const double centres[] = {10, 27, 46, 73, 124, 164, 195, 213, 229, 255, 304, 341};
    // This test has to come before the letter is read: the third character of CDCenter is a C,
    // which would otherwise give the wedge of CDC. A full turn from 0 to 360 makes a closed ring,
    // whose two seam edges fall on each other.
    if (name == QLatin1String("CDCenter")) {
        QPainterPath ring = RingPiece(size, 0, 360, 0.5, 0.34);
        return ring;
    }
    // CDA gives 0 and CDL gives 11. The letter must lie in that range, as it indexes the table
    // directly.
    const int i = name.at(2).unicode() - 'A';
    // The first and last wedge are neighbours across the top, so one centre is shifted by a full
    // turn. For CDA the previous centre is 341 - 360 = -19 and the next 27, so it runs from (-19 +
    // 10) / 2 + 2.5 = -2 to (10 + 27) / 2 - 2.5 = 16 degrees. CDL ends at 353, which leaves 5
    // degrees between them.
    const double previous = i == 0 ? centres[11] - 360 : centres[i - 1];
    const double next = i == 11 ? centres[0] + 360 : centres[i + 1];
    const double gap = 2.5;
    return RingPiece(size, (previous + centres[i]) / 2 + gap, (centres[i] + next) / 2 - gap, 0.97,
                     0.6);
}

QPainterPath Triangle(QRectF r, bool pointsRight)
{
    if (pointsRight)
        return Polygon({r.topLeft(), {r.right(), r.center().y()}, r.bottomLeft()});
    return Polygon({r.topRight(), {r.left(), r.center().y()}, r.bottomRight()});
}

// The repeat symbol spans both repeat elements; each draws its own half.
QPainterPath RepeatLoop(bool leftHalf)
{
    // The symbol is laid out in panel columns and moved into the picture of the half being drawn:
    // the loop's left edge at 626 becomes 3 in the left picture and -12 in the right one. Both
    // origins must agree with where the elements stand on the panel, or the halves will not meet.
    const double originX = leftHalf ? 623 : 638;
    QPainterPath loop;
    loop.addRoundedRect(QRectF(626 - originX, 4.5, 37, 11), 5.5, 5.5);
    // The arrowheads added next are centred on the loop's long sides: the left one points left on
    // the lower side at y = 15.5, the right one points right on the upper side at y = 4.5.
    QPainterPath shape = Stroke(loop, 2.2);
    if (leftHalf)
        shape = shape.united(Triangle(QRectF(629 - originX, 12, 7, 7), false));
    else
        shape = shape.united(Triangle(QRectF(653 - originX, 1, 7, 7), true));
    // Each half is cut at its own side of column 645, at 644.5 and 645.5, so the two never draw
    // into each other and a one pixel gap stays between them.
    QPainterPath half;
    half.addRect(leftHalf ? QRectF(0, 0, 644.5 - originX, 20) : QRectF(645.5 - originX, 0, 29, 20));
    return shape.intersected(half);
}

// Picks the drawing by name, in coordinates local to the element's picture. The families with a
// common prefix are handled first, single names after that. Many offsets are fixed pixel counts,
// so a changed element size needs its drawing looked at again.
QPainterPath Shape(const QString& name, QSize size)
{
    const double w = size.width(), h = size.height();
    const QRectF box(0, 0, w, h);
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    QPainterPath p;

    if (name.startsWith(QLatin1String("14Seg")) || name.startsWith(QLatin1String("17Seg"))) {
        const bool cell14 = name.startsWith(QLatin1String("14"));
        const double slant = cell14 ? kSlant14 : kSlant17;
        // Both prefixes are five characters long, so 17SegA1 leaves A1.
        const QString piece = name.mid(5);
        if (piece == QLatin1String("A") || piece == QLatin1String("D") ||
            piece == QLatin1String("A1") || piece.startsWith(QLatin1Char('G')))
            return HorizontalSegment(w, h);
        if (piece == QLatin1String("H") || piece == QLatin1String("K"))
            return DiagonalSegment(w, h, true, cell14 ? 2.4 : 2.8);
        if (piece == QLatin1String("J") || piece == QLatin1String("M"))
            return DiagonalSegment(w, h, false, cell14 ? 2.4 : 2.8);
        // Any piece not picked out above ends here, so a new horizontal or diagonal piece must be
        // added to the tests before this line.
        return VerticalSegment(w, h, slant, cell14 ? 3.4 : 3.6);
    }
    if (name.startsWith(QLatin1String("CD")))
        return Wedge(name, size);

    if (name == QLatin1String("AC3"))
        return Text(QStringLiteral("AC-3"), inner);
    if (name == QLatin1String("AM") || name == QLatin1String("PM") ||
        name == QLatin1String("MP3") || name == QLatin1String("REC"))
        return Text(name, inner);
    if (name == QLatin1String("TimeShift"))
        return Text(name, inner);
    if (name == QLatin1String("Dollar"))
        return Text(QStringLiteral("$"), inner, false);
    if (name == QLatin1String("Attention")) {
        p = Stroke(Polygon({{w / 2, 1.5}, {w - 1.5, h - 1.5}, {1.5, h - 1.5}}), 2.0);
        p = p.united(Text(QStringLiteral("!"), QRectF(w / 2 - 2, 7, 4, h - 11), true));
        return p;
    }
    if (name == QLatin1String("Clock")) {
        QPainterPath face;
        face.addEllipse(QRectF(2, 1, h - 2, h - 2).translated((w - h) / 2, 0));
        p = Stroke(face, 1.8);
        // The hands start at the centre of the same shifted circle, one pixel right of the
        // picture's middle. The long one points up and the short one right: three o'clock.
        const QPointF c = QRectF(2, 1, h - 2, h - 2).translated((w - h) / 2, 0).center();
        p = p.united(Line(c, c + QPointF(0, -6), 1.6, Qt::RoundCap));
        p = p.united(Line(c, c + QPointF(4.5, 0), 1.6, Qt::RoundCap));
        return p;
    }
    if (name == QLatin1String("Colon")) {
        // The upper dot stands 4 pixels further right than the lower one, 14 rows below it, which
        // comes close to the lean of the italic digits.
        p = p.united(EllipsePath(QRectF(5.5, 4, 5, 5)));
        p = p.united(EllipsePath(QRectF(1.5, 18, 5, 5)));
        return p;
    }
    if (name == QLatin1String("Dolby")) {
        p = Frame(inner, 1.5);
        QPainterPath d;
        const double dh = h - 8;
        d.moveTo(w / 2 - 2, 4);
        d.arcTo(QRectF(4, 4, dh, dh), 90, 180);
        d.closeSubpath();
        p = p.united(d);
        QPainterPath e;
        e.moveTo(w / 2 + 2, 4);
        e.arcTo(QRectF(w - 4 - dh, 4, dh, dh), 90, -180);
        e.closeSubpath();
        p = p.united(e);
        return p;
    }
    if (name == QLatin1String("FFWD") || name == QLatin1String("RWD")) {
        const bool right = name == QLatin1String("FFWD");
        p = p.united(Triangle(QRectF(2, 2, w / 2 - 2, h - 4), right));
        p = p.united(Triangle(QRectF(w / 2, 2, w / 2 - 2, h - 4), right));
        return p;
    }
    if (name == QLatin1String("Play"))
        return Triangle(QRectF(3, 1.5, w - 5, h - 3), true);
    if (name == QLatin1String("Next")) {
        p = p.united(Triangle(QRectF(2, 2, w - 9, h - 4), true));
        p = p.united(RectPath(QRectF(w - 6, 2, 3.5, h - 4)));
        return p;
    }
    // The mirror image of Next: bar from 2.5 to 6, then the triangle from 7 to w - 2, with one
    // pixel between them.
    if (name == QLatin1String("Prev")) {
        p = p.united(RectPath(QRectF(2.5, 2, 3.5, h - 4)));
        p = p.united(Triangle(QRectF(7, 2, w - 9, h - 4), false));
        return p;
    }
    if (name == QLatin1String("Pause")) {
        p = p.united(RectPath(QRectF(2, 2, 4, h - 4)));
        p = p.united(RectPath(QRectF(w - 6, 2, 4, h - 4)));
        return p;
    }
    if (name == QLatin1String("HDD") || name == QLatin1String("HDDFull") ||
        name == QLatin1String("RecSlot1") || name == QLatin1String("RecSlot2")) {
        const QString text = name == QLatin1String("HDD")       ? QStringLiteral("HDD")
                             : name == QLatin1String("HDDFull") ? QStringLiteral("FULL")
                             : name.endsWith(QLatin1Char('1'))  ? QStringLiteral("1")
                                                                : QStringLiteral("2");
        p = Frame(box.adjusted(1, 1, -1, -1), 1.6);
        // Words are stretched to fill the frame, but a single digit keeps its proportions; a
        // stretched 1 would become a broad block.
        p = p.united(Text(text, box.adjusted(4, 4, -4, -4), text.size() > 1));
        return p;
    }
    if (name == QLatin1String("HDDBar")) {
        // The frame and one empty cell around each level dot; the dots' own rectangles stay
        // clear (they are cut out again when the shapes are trimmed).
        p = Frame(box.adjusted(0.5, 0.5, -0.5, -0.5), 1.0);
        // Left edges of the eight level dots within the bar. The loop puts a divider midway
        // between the end of one dot, 6 pixels on, and the start of the next: for the first pair
        // floor((6 + 6 + 17) / 2) = 14. Eight dots need seven dividers, and the offsets must
        // follow the dots' places on the panel.
        static const int dots[] = {6, 17, 29, 40, 51, 62, 73, 84};
        for (int i = 0; i + 1 < 8; ++i) {
            const double x = std::floor((dots[i] + 6 + dots[i + 1]) / 2.0);
            p = p.united(RectPath(QRectF(x, 2, 1, h - 4)));
        }
        return p;
    }
    if (name == QLatin1String("HDDDot")) {
        p = p.united(RectPath(box));
        return p;
    }
    if (name == QLatin1String("Mute")) {
        p = Polygon({{2, 7}, {6, 7}, {11, 2}, {11, h - 2}, {6, h - 7}, {2, h - 7}});
        p = p.united(Line({13.5, 6}, {w - 1.5, h - 6}, 1.8));
        p = p.united(Line({w - 1.5, 6}, {13.5, h - 6}, 1.8));
        return p;
    }
    if (name == QLatin1String("Network")) {
        // The front screen hides the back one's lines behind it.
        const QRectF back(1.5, 1.5, 17, 12), front(w - 18.5, 8.5, 17, 12);
        QPainterPath hidden;
        hidden.addRect(front);
        return Frame(back, 1.5).subtracted(hidden).united(Frame(front, 1.5));
    }
    if (name == QLatin1String("Power")) {
        QPainterPath arc;
        const QRectF r(3, 3, w - 6, h - 6);
        // Qt counts angles anticlockwise from three o'clock; the gap is at the top.
        arc.arcMoveTo(r, 125);
        // 290 degrees from 125 end at 415, which is 55, so the open part runs from 55 to 125 and
        // is centred on 90, the top. The arcMoveTo before it keeps the path from starting with a
        // line from the origin.
        arc.arcTo(r, 125, 290);
        p = Stroke(arc, 2.2);
        p = p.united(Line({w / 2, 1}, {w / 2, h / 2}, 2.2));
        return p;
    }
    if (name == QLatin1String("Radio")) {
        p = p.united(EllipsePath(QRectF(1, h - 6.5, 7, 5)));
        p = p.united(RectPath(QRectF(6.2, 2, 1.8, h - 6)));
        p = p.united(Polygon({{6.2, 1.5}, {w - 1.5, 4}, {w - 1.5, 8}, {8, 5.5}}));
        return p;
    }
    if (name == QLatin1String("Remote")) {
        p = p.united(EllipsePath(QRectF(2, 1.5, w - 4, h - 3)));
        return p;
    }
    if (name == QLatin1String("RepeatLeft"))
        return RepeatLoop(true);
    if (name == QLatin1String("RepeatRight"))
        return RepeatLoop(false);
    if (name == QLatin1String("Satellite")) {
        QPainterPath dish;
        dish.moveTo(3, 2);
        dish.quadTo(4, 14, 18, 15);
        p = Stroke(dish, 2.2, Qt::RoundCap);
        p = p.united(Line({5, 4}, {14, 11}, 1.4));
        p = p.united(EllipsePath(QRectF(13, 8.5, 4, 4)));
        p = p.united(Line({11, 15}, {w - 3, h - 1.5}, 1.6));
        return p;
    }
    if (name == QLatin1String("TV")) {
        p = Frame(QRectF(1.5, 1.5, w - 3, h - 6), 1.6);
        p = p.united(RectPath(QRectF(w / 2 - 4, h - 2.5, 8, 1.5)));
        p = p.united(RectPath(QRectF(w / 2 - 0.75, h - 4.5, 1.5, 2)));
        return p;
    }
    // A name that matches nothing yields an empty path. That is not reported: its lit and unlit
    // pictures simply come out black, and a mask all white.
    return p;
}

// Coverage of a shape in a w x h picture: 0 outside, 255 inside; masked shapes are drawn without
// smoothing so that they are exactly a set of pixels.
QImage Coverage(const QPainterPath& shape, QSize size, bool smooth)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the alpha left after painting is what gets read as
    // coverage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.fillPath(shape, Qt::white);
    painter.end();
    QImage coverage(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* dst = coverage.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int a = qAlpha(src[x]);
            // Mask() and ClearShape() count every value other than 0 as set, so a masked shape
            // must hold nothing but 0 and 255.
            dst[x] = uchar(smooth ? a : (a >= 128 ? 255 : 0));
        }
    }
    return coverage;
}

// Clears the coverage where `area` (in panel coordinates) lies over the element at `at`.
void ClearRect(QImage& coverage, QPoint at, const QRect& area)
{
    // Moves the area into the picture's own coordinates and cuts it to the picture. With the
    // element at (100, 10), an area starting at (104, 12) begins at column 4, row 2. Without an
    // overlap the rectangle is empty and the loop does not run.
    const QRect local = area.translated(-at).intersected(coverage.rect());
    for (int y = local.top(); y <= local.bottom(); ++y)
        std::fill_n(coverage.scanLine(y) + local.left(), local.width(), uchar(0));
}

// Clears the coverage where the other coverage (at `otherAt`) is set.
void ClearShape(QImage& coverage, QPoint at, const QImage& other, QPoint otherAt)
{
    // The overlap is found in panel coordinates, and each picture is then read at the panel
    // position less its own origin. Only the first coverage changes; the other one is just read.
    const QRect area = QRect(otherAt, other.size()).intersected(QRect(at, coverage.size()));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (other.constScanLine(y - otherAt.y())[x - otherAt.x()] != 0)
                coverage.scanLine(y - at.y())[x - at.x()] = 0;
}

// Mixes the colour with black in proportion to the coverage. At 128 a red part of 180 becomes 180
// * 128 / 255 = 90; multiplying first keeps the whole-number division from dropping everything to
// 0.
QImage Colour(const QImage& coverage, QRgb colour)
{
    QImage image(coverage.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* c = coverage.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            dst[x] = qRgb(qRed(colour) * c[x] / 255, qGreen(colour) * c[x] / 255,
                          qBlue(colour) * c[x] / 255);
    }
    return image;
}

// Black marks the element's pixels and white everything outside them, in the same size as its lit
// and unlit pictures.
QImage Mask(const QImage& coverage)
{
    QImage image(coverage.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* c = coverage.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            dst[x] = c[x] ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

// Lets the panel code read pictures straight from a hash in memory. It keeps a reference, not a
// copy, so the hash must outlive it, and pictures inserted later are found too. Keys have to be
// stored in upper case, as the lookup converts the name it is given.
class MapSource : public VfdBitmapSource {
public:
    explicit MapSource(const QHash<QString, QImage>& images) : map(images) {}
    const QImage& Bitmap(const QString& name) override
    {
        // The function returns a reference, so the empty picture for an unknown name must outlive
        // the call.
        static const QImage none;
        const auto it = map.constFind(name.toUpper());
        return it == map.constEnd() ? none : it.value();
    }

private:
    const QHash<QString, QImage>& map;
};

// What is printed on the glass and never lights: a thin frame round the display window.
QImage PrintedBackground()
{
    QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(kPrint), 1.0));
    // The half-pixel offsets centre the one pixel wide pen on a row or column of pixels, so the
    // straight sides stay sharp despite the smoothing.
    painter.drawRoundedRect(QRectF(2.5, 2.5, kPanelWidth - 5, kPanelHeight - 5), 6, 6);
    painter.end();
    return image;
}

} // namespace

// Works in strict order: all coverages are drawn, then trimmed against each other, then coloured,
// and the background comes last because it is made from the finished pictures. Every element must
// have a bitmap entry, since its size is taken from there without a test.
QHash<QString, QImage> RenderVfdPanelArt()
{
    QHash<QString, QImage> coverage;
    // Every entry must exist before the trimming starts. It holds a reference into this hash while
    // looking up others, and adding a new key then could move the entry.
    for (const VfdBitmapInfo& info : BitmapInfos())
        coverage.insert(info.baseName,
                        Coverage(Shape(info.baseName, info.size), info.size, !info.masked));

    // Trim the shapes: whatever another element copies whole must stay clear, and of two masked
    // shapes that meet, the later one in drawing order gives way.
    const QList<VfdElement>& elements = Elements();
    auto rectOf = [&](const VfdElement& e) {
        return QRect(QPoint(e.x, e.y), FindBitmapInfo(e.baseName)->size);
    };
    for (int i = 0; i < elements.size(); ++i) {
        const VfdElement& e = elements[i];
        // Elements with the same base name share one coverage, so a part trimmed away at one
        // position is missing at all the others too.
        QImage& mine = coverage[e.baseName];
        const QPoint at(e.x, e.y);
        for (int j = 0; j < elements.size(); ++j) {
            const VfdElement& other = elements[j];
            if (j == i || !rectOf(e).intersects(rectOf(other)))
                continue;
            // An unmasked element copies its whole rectangle, so this one gives way there whatever
            // the drawing order; two unmasked ones that overlap both lose the shared area. Between
            // two masked shapes only the later one is cut, by an earlier one that has already had
            // its own turn. The same base name is left out because the shape would be cut by its
            // own picture.
            if (!other.masked)
                ClearRect(mine, at, rectOf(other));
            else if (e.masked && j < i && other.baseName != e.baseName)
                ClearShape(mine, at, coverage[other.baseName], QPoint(other.x, other.y));
        }
    }

    QHash<QString, QImage> images;
    for (const VfdBitmapInfo& info : BitmapInfos()) {
        const QImage& c = coverage[info.baseName];
        // Keys are upper case to suit MapSource, so HDDFull is stored as HDDFULL_ON, while the
        // colour is still chosen by the original spelling.
        const QString name = info.baseName.toUpper();
        images.insert(name + QStringLiteral("_ON"),
                      Colour(c, IsRed(info.baseName) ? kRed : kLight));
        images.insert(name + QStringLiteral("_OFF"), Colour(c, kUnlit));
        if (info.masked)
            images.insert(name + QStringLiteral("_MASK"), Mask(c));
    }

    // The background is exactly what drawing every element unlit over the print gives, so the
    // start of the viewer changes nothing on it.
    images.insert(BackgroundName().toUpper(), PrintedBackground());
    // The bare print had to be stored first, under the name the panel loads. The finished picture
    // then takes the same key and replaces it.
    MapSource source(images);
    VfdPanel panel(source);
    panel.LoadBackground();
    panel.FillLastFrame(0xFF);
    panel.ShowAllOff();
    images.insert(BackgroundName().toUpper(), panel.Picture());
    return images;
}

QImage RenderVfdIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64 x 64 grid, scaled to the size asked for.
    painter.scale(size / 64.0, size / 64.0);
    // The pen width and corner radius scale along with the rest: at size 32 the factor is 0.5, so
    // the 60 x 44 body becomes 30 x 22 with a one pixel outline.
    painter.setPen(QPen(QColor(70, 70, 70), 2));
    painter.setBrush(QColor(12, 12, 12));
    painter.drawRoundedRect(QRectF(2, 10, 60, 44), 8, 8);
    painter.fillPath(Text(QStringLiteral("VFD"), QRectF(9, 20, 46, 24)), QColor(kLight));
    painter.end();
    return icon;
}

// The folder must already exist, and error must point to a string, which is set only on failure.
// The first failure ends the run and leaves the files written so far in place. The resource list
// comes last, so it is not replaced unless every picture was saved.
bool GenerateVfdPanelArt(const QDir& folder, QString* error)
{
    const QHash<QString, QImage> images = RenderVfdPanelArt();
    QStringList names = images.keys();
    // A QHash has no fixed order; sorting keeps the resource list the same from run to run.
    std::sort(names.begin(), names.end());
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/vfd\">\n";
    for (const QString& name : names) {
        const QString file = name + QStringLiteral(".bmp");
        if (!images[name].save(folder.filePath(file), "BMP")) {
            *error = QStringLiteral("cannot write %1").arg(folder.filePath(file));
            return false;
        }
        // Only the bare file name is listed, because paths in a qrc file are relative to its own
        // folder. It goes in unescaped, so a name must not contain characters special to XML.
        qrc += "  <file>" + file.toUtf8() + "</file>\n";
    }
    if (!RenderVfdIcon().save(folder.filePath(QStringLiteral("ICON.png")), "PNG")) {
        *error = QStringLiteral("cannot write the icon");
        return false;
    }
    qrc += "  <file>ICON.png</file>\n</qresource>\n</RCC>\n";
    QSaveFile out(folder.filePath(QStringLiteral("vfd.qrc")));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves an earlier vfd.qrc as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(qrc) != qrc.size() || !out.commit()) {
        *error = QStringLiteral("cannot write %1").arg(out.fileName());
        return false;
    }
    return true;
}
