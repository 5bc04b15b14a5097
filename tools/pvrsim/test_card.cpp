/*
 * Paints synthetic pictures pixel by pixel: a test card with a caption and a series of full-screen
 * pictures for load. Both functions depend only on their arguments, so the same channel and
 * caption, or the same frame number, give the same pixels as long as the same fonts are present.
 */
#include "test_card.h"

#include "protocol/protocol.h"

#include <QPainter>

using namespace kavelo;

QImage TestCard::Render(int channel, const QString& caption)
{
    QImage card(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    static const QRgb kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    // With a width of 720 each bar is 90 pixels, and the last pixel, 719, falls into bar 7. The
    // width must divide by 8, or the index could run past the table.
    const int barWidth = kScreenWidth / 8;
    for (int y = 0; y < 384; ++y) {
        auto* line = reinterpret_cast<QRgb*>(card.scanLine(y));
        for (int x = 0; x < kScreenWidth; ++x)
            line[x] = 0xFF000000 | kBars[x / barWidth];
    }
    // Grey ramp from black to white, then a band of hues shifted by the channel.
    for (int y = 384; y < 480; ++y) {
        auto* line = reinterpret_cast<QRgb*>(card.scanLine(y));
        for (int x = 0; x < kScreenWidth; ++x) {
            // Dividing by the width less one lets the ramp reach both ends: x = 0 gives 0 and x =
            // 719 gives 255.
            const int v = x * 255 / (kScreenWidth - 1);
            line[x] = qRgb(v, v, v);
        }
    }
    for (int y = 480; y < kScreenHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(card.scanLine(y));
        // The remainder keeps the hue below 360, so channel 15 shifts it by 375, in effect 15.
        // Brightness climbs from 40 at row 480 to 230 at row 575, within the limit of 255.
        for (int x = 0; x < kScreenWidth; ++x)
            line[x] = QColor::fromHsv((x / 2 + channel * 25) % 360, 200, 40 + (y - 480) * 2).rgb();
    }

    QPainter p(&card);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(kScreenWidth / 2.0, kScreenHeight / 2.0), 220, 220);
    p.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 2));
    p.drawLine(kScreenWidth / 2, 68, kScreenWidth / 2, kScreenHeight - 68);
    p.drawLine(140, kScreenHeight / 2, kScreenWidth - 140, kScreenHeight / 2);

    const QRect captionBox(210, 250, 300, 56);
    p.fillRect(captionBox, Qt::black);
    QFont font;
    font.setFamilies({QStringLiteral("Carlito"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(captionBox, Qt::AlignCenter, caption);
    return card;
}

QImage TestCard::FloodFrame(int frame)
{
    QImage picture(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    // A mix of the block kinds a real OSD produces: single-colour blocks, striped blocks and
    // blocks with one run per pixel. The frame number moves every colour, so no block repeats.
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kScreenWidth; ++x) {
            // Numbers the blocks row by row from the top left; the number modulo 4 then picks the
            // kind, so half of them are single-coloured.
            const int block = (y / kBlockSize) * kBlocksPerRow + x / kBlockSize;
            // Consecutive frames differ by 13 modulo 256 here, which is enough to survive the
            // forced low bit below. Block 1 in frame 2 gets 7 + 26 = 33.
            const int base = (block * 7 + frame * 13) & 0xFF;
            quint32 colour;
            switch (block % 4) {
            case 0:
            case 1:
                colour = qRgb(base, 255 - base, 0x40);
                break;
            case 2:
                colour = qRgb(0x20, base, ((y % kBlockSize) / 4) * 60);
                break;
            default:
                // Green moves by 16 from one pixel to the next, so neighbours in a row differ.
                colour = qRgb(base, (x * 16 + y) & 0xFF, frame & 0xFF);
                break;
            }
            // Setting the lowest bit of each channel keeps pure black out of these pictures.
            line[x] = 0xFF000000 | colour | 0x010101;
        }
    }
    return picture;
}
