/*
 * Paints the Kavelo icon at every listed size and saves it, with the VFD icon, into a hicolor
 * folder tree. GenerateIconArt loops over the sizes and notes each saved file in a Qt resource
 * list. The list is written last, so it names just pictures that were saved; the first failure
 * ends the run with a message.
 */
#include "icon_art.h"

#include "vfd_panel_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

const QList<int>& IconSizes()
{
    static const QList<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

// The painting order is the layering: the bezel, for example, covers the top two units of the
// stand.
QImage RenderKaveloIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64 x 64 grid, scaled to the size asked for. Small sizes leave out the detail
    // that would only blur.
    painter.scale(size / 64.0, size / 64.0);
    // Measured in output pixels, not grid units: 16, 22 and 24 go without the sun and menu bar, 32
    // and up have them.
    const bool small = size < 32;

    // The tile.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(38, 62, 112));
    tile.setColorAt(1, QColor(18, 30, 62));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);

    // The monitor's stand and foot.
    painter.setBrush(QColor(200, 206, 214));
    painter.drawRect(QRectF(28, 46, 8, 7));
    painter.drawRoundedRect(QRectF(19, 51, 26, 5), 2, 2);

    // The bezel and the screen.
    painter.setBrush(QColor(226, 231, 238));
    painter.drawRoundedRect(QRectF(7, 11, 50, 37), 3, 3);
    const QRectF screen(10, 14, 44, 31);
    QLinearGradient sky(0, screen.top(), 0, screen.bottom());
    sky.setColorAt(0, QColor(40, 120, 220));
    sky.setColorAt(1, QColor(120, 190, 250));
    painter.setBrush(sky);
    painter.drawRect(screen);

    // Green hills on the screen.
    QPainterPath hills;
    // The hilltop runs from (10, 34) to (54, 31) on the grid, then closes along the screen's lower
    // edge.
    hills.moveTo(screen.left(), screen.top() + 20);
    hills.cubicTo(screen.left() + 12, screen.top() + 13, screen.left() + 24, screen.top() + 24,
                  screen.right(), screen.top() + 17);
    hills.lineTo(screen.bottomRight());
    hills.lineTo(screen.bottomLeft());
    hills.closeSubpath();
    painter.setBrush(QColor(46, 160, 70));
    painter.drawPath(hills);

    if (!small) {
        // A sun, and an on-screen menu bar: it is the PVR's display that the program shows.
        painter.setBrush(QColor(255, 214, 90));
        painter.drawEllipse(QPointF(screen.right() - 9, screen.top() + 8), 4, 4);
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawRoundedRect(QRectF(screen.left() + 4, screen.top() + 4, 18, 4), 1.5, 1.5);
    }
    painter.end();
    return icon;
}

bool GenerateIconArt(const QDir& folder, QString* error)
{
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n";
    for (const int size : IconSizes()) {
        // arg() replaces both %1, so 16 gives "hicolor/16x16/apps".
        const QString sub = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (!folder.mkpath(sub)) {
            *error = QStringLiteral("cannot make %1").arg(folder.filePath(sub));
            return false;
        }
        const std::pair<QString, QImage> icons[] = {
            {QStringLiteral("kavelo.png"), RenderKaveloIcon(size)},
            {QStringLiteral("kavelo-vfd.png"), RenderVfdIcon(size)},
        };
        for (const auto& [name, image] : icons) {
            // Kept relative to the folder, because a resource list names its files relative to
            // itself.
            const QString file = sub + QLatin1Char('/') + name;
            if (!image.save(folder.filePath(file), "PNG")) {
                *error = QStringLiteral("cannot write %1").arg(folder.filePath(file));
                return false;
            }
            qrc += "  <file>" + file.toUtf8() + "</file>\n";
        }
    }
    qrc += "</qresource>\n</RCC>\n";
    QSaveFile out(folder.filePath(QStringLiteral("icons.qrc")));
    // QSaveFile replaces the target at commit(), so a failed write leaves an earlier icons.qrc as
    // it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(qrc) != qrc.size() || !out.commit()) {
        *error = QStringLiteral("cannot write %1").arg(out.fileName());
        return false;
    }
    return true;
}
