#include "hub/link_qr.h"

#include <gtest/gtest.h>

namespace {

const QString kLink =
    QStringLiteral("http://192.168.1.20:8413/?token=0123456789abcdef0123456789abcdef");

// A finder pattern at module (x, y) of a picture with `scale` pixels per module: dark ring,
// light ring, dark 3 x 3 centre.
bool FinderAt(const QImage& picture, int scale, int x, int y)
{
    auto dark = [&](int mx, int my) {
        return qGray(picture.pixel(mx * scale + scale / 2, my * scale + scale / 2)) < 128;
    };
    for (int i = 0; i < 7; ++i)
        if (!dark(x + i, y) || !dark(x + i, y + 6) || !dark(x, y + i) || !dark(x + 6, y + i))
            return false;
    for (int i = 1; i < 6; ++i)
        if (dark(x + i, y + 1) || dark(x + i, y + 5) || dark(x + 1, y + i) || dark(x + 5, y + i))
            return false;
    for (int dy = 2; dy < 5; ++dy)
        for (int dx = 2; dx < 5; ++dx)
            if (!dark(x + dx, y + dy))
                return false;
    return true;
}

} // namespace

// The picture: whole modules of `scale` pixels, a light quiet zone of four modules, and the
// three finder patterns in their corners (not the fourth), which a code drawn off by a module,
// mirrored or inverted would lack.
TEST(LinkQr, PictureHasTheCodesShapeAndTheTerminalTextTheSameModules)
{
    const int scale = 3;
    const QImage picture = linkqr::Picture(kLink, scale);
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(picture.width(), picture.height());
    ASSERT_EQ(picture.width() % scale, 0);
    const int size = picture.width() / scale;
    const int code = size - 8;
    ASSERT_EQ((code - 21) % 4, 0) << "a QR code is 21 + 4n modules wide";
    for (int i = 0; i < size; ++i)
        for (int edge : {0, 3, size - 4, size - 1}) {
            EXPECT_EQ(picture.pixel(i * scale, edge * scale), qRgb(255, 255, 255));
            EXPECT_EQ(picture.pixel(edge * scale, i * scale), qRgb(255, 255, 255));
        }
    EXPECT_TRUE(FinderAt(picture, scale, 4, 4));
    EXPECT_TRUE(FinderAt(picture, scale, 4 + code - 7, 4));
    EXPECT_TRUE(FinderAt(picture, scale, 4, 4 + code - 7));
    EXPECT_FALSE(FinderAt(picture, scale, 4 + code - 7, 4 + code - 7));

    // Two rows per line; a light module is drawn, a dark one left blank.
    const QStringList lines =
        linkqr::TerminalText(kLink).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), (size + 1) / 2);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QChar c = lines[y / 2][x];
            const bool lightTop = c == QChar(0x2588) || c == QChar(0x2580);
            const bool lightBottom = c == QChar(0x2588) || c == QChar(0x2584);
            const bool light = y % 2 == 0 ? lightTop : lightBottom;
            ASSERT_EQ(light, qGray(picture.pixel(x * scale, y * scale)) > 128) << x << "," << y;
        }
}

TEST(LinkQr, TextTooLongForAnyCodeGivesNothing)
{
    const QString tooLong(3000, QLatin1Char('x'));
    EXPECT_TRUE(linkqr::TerminalText(tooLong).isEmpty());
    EXPECT_TRUE(linkqr::Picture(tooLong, 2).isNull());
}
