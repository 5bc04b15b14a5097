#include "platform/large_buffer.h"

#include <QColor>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Sizes on both sides of the heap's limit and of huge-page multiples: each block is zeroed,
// can be written to its last byte without touching its neighbours, and is given back.
TEST(LargeBuffer, ZeroedBlocksOfEverySizeHoldTheirOwnBytes)
{
    const std::vector<std::size_t> sizes = {0,
                                            1,
                                            4096,
                                            (1u << 20) - 1,
                                            (1u << 20),
                                            (2u << 20),
                                            (2u << 20) + 1,
                                            1620 * 1040,
                                            720 * 576 * 4};
    std::vector<unsigned char*> blocks;
    for (std::size_t bytes : sizes) {
        auto* p = static_cast<unsigned char*>(largebuffer::AllocateZeroed(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        for (std::size_t i = 0; i < bytes; i += 997)
            ASSERT_EQ(p[i], 0) << bytes << " at " << i;
        if (bytes > 0) {
            ASSERT_EQ(p[bytes - 1], 0) << bytes;
        }
        blocks.push_back(p);
    }
    for (std::size_t k = 0; k < sizes.size(); ++k)
        std::memset(blocks[k], int(k + 1), sizes[k]);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (sizes[k] > 0) {
            EXPECT_EQ(blocks[k][0], k + 1) << sizes[k];
            EXPECT_EQ(blocks[k][sizes[k] - 1], k + 1) << sizes[k];
        }
        largebuffer::Free(blocks[k], sizes[k]);
    }
}

// A picture in such memory behaves as one of QImage's own: drawn into, filled, copied (the copy
// stays when the original goes), and the odd line length keeps its padding.
TEST(LargeBuffer, PictureInLargeMemoryActsAsAnOrdinaryPicture)
{
    QImage copy;
    {
        QImage picture = largebuffer::MakePicture(720, 576, QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(720, 576));
        EXPECT_EQ(picture.bytesPerLine(), 720 * 4);
        picture.fill(QColor(Qt::red));
        {
            QPainter painter(&picture);
            painter.fillRect(QRect(700, 560, 20, 16), Qt::blue);
        }
        EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(picture.pixel(719, 575), qRgb(0, 0, 255));
        copy = picture;
        picture.setPixel(0, 0, qRgb(0, 255, 0)); // detaches from the copy
        EXPECT_EQ(copy.pixel(0, 0), qRgb(255, 0, 0));
    }
    EXPECT_EQ(copy.pixel(719, 575), qRgb(0, 0, 255));

    QImage odd = largebuffer::MakePicture(3, 2, QImage::Format_RGB888);
    ASSERT_FALSE(odd.isNull());
    EXPECT_EQ(odd.bytesPerLine(), 12);
    odd.fill(QColor(Qt::white));
    EXPECT_EQ(odd.pixel(2, 1), qRgb(255, 255, 255));
    EXPECT_TRUE(largebuffer::MakePicture(0, 10, QImage::Format_RGB32).isNull());
}
