/*
 * Checks the key table of the remote controls against itself and against their pictures. Lookups
 * by point come first: a model and a position give a key code or an infrared code. Then the table
 * is walked for rules that its entries must keep, and the pictures are loaded to see that
 * something is drawn where each rectangle lies. Model numbers and pictures are different things
 * here, as two models share a picture but not all their codes.
 */
#include "remote/remote_keys.h"
#include "remote/remote_pictures.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace remote;

namespace {

// A point on a model's picture and the code expected there, 0 where no key lies.
struct HitCase {
    const char* name;
    int model;
    int x, y;
    quint32 code;
};

// Test names say enough; the bytes of the case would not.
void PrintTo(const HitCase& c, std::ostream* os)
{
    *os << c.name;
}

class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, FindsTheKeyOfTheSelectedModel)
{
    const HitCase& c = GetParam();
    EXPECT_EQ(KeyCodeAt(c.model, c.x, c.y), c.code) << std::hex << c.code;
}

// Rectangles include their corners: 58 still hits power and 59 does not. The TMS and the TF7100HD
// share a picture, yet the same point gives 0x10047 on one and 0x1003F on the other. On the TF5000
// the audio rectangle lies partly under two others, which win where they overlap. The origin is
// tried because keys that a picture lacks have empty rectangles, which must not be hit there.
INSTANTIATE_TEST_SUITE_P(
    Points, HitTest,
    ::testing::Values(HitCase{"TmsPower", kModelTms, 40, 50, 0x1000A},
                      HitCase{"PowerTopLeftCornerIncluded", kModelTms, 32, 37, 0x1000A},
                      HitCase{"PowerBottomRightCornerIncluded", kModelTms, 58, 63, 0x1000A},
                      HitCase{"JustRightOfPower", kModelTms, 59, 63, 0},
                      HitCase{"Tf7100VolumeUp", kModelTf7100Hd, 20, 280, 0x1003F},
                      HitCase{"Tf7100F1", kModelTf7100Hd, 30, 480, 0x10047},
                      HitCase{"TmsSamePointVolumeUp", kModelTms, 20, 280, 0x10047},
                      HitCase{"TmsSamePointF1", kModelTms, 30, 480, 0x1003F},
                      HitCase{"Tf5000RightOverAudio", kModelTf5000, 190, 340, 0x10015},
                      HitCase{"Tf5000SubtitleOverAudio", kModelTf5000, 190, 380, 0x10021},
                      HitCase{"Tf5000AudioAboveTheOverlaps", kModelTf5000, 190, 290, 0x10013},
                      HitCase{"TmsOriginHasNoKey", kModelTms, 0, 0, 0},
                      HitCase{"Tf5000Origin", kModelTf5000, 0, 0, 0},
                      HitCase{"SrpOrigin", kModelSrp2401Eco, 0, 0, 0},
                      HitCase{"NegativePoint", kModelTms, -40, -50, 0},
                      HitCase{"NoModel", kNoModel, 40, 50, 0},
                      HitCase{"ModelOutsideTheList", 4, 40, 50, 0},
                      HitCase{"SrpRedIsF1OfItsOwn", kModelSrp2401Eco, 50, 560, 0x10023},
                      HitCase{"SrpStar", kModelSrp2401Eco, 180, 610, 0x10050},
                      HitCase{"TmsM", kModelTms, 160, 600, 0x10022},
                      HitCase{"Tf5000HasNoVolumeKeys", kModelTf5000, 20, 280, 0},
                      HitCase{"Tf5000Antenna", kModelTf5000, 120, 80, 0x10022},
                      HitCase{"Tf7100VfIsItsOwn", kModelTf7100Hd, 30, 550, 0x10045}),
    [](const auto& p) { return std::string(p.param.name); });

// The points differ by picture, the code does not. A key without an infrared code and a point
// without a key give the same answer, so a caller cannot tell them apart.
TEST(RemoteKeys, InfraredCodesAreTheSameForEveryModel)
{
    EXPECT_EQ(IRCodeAt(kModelTms, 100, 327), 0xF807);    // OK LIST
    EXPECT_EQ(IRCodeAt(kModelTf5000, 119, 338), 0xF807); // OK
    EXPECT_EQ(IRCodeAt(kModelSrp2401Eco, 117, 381), 0xF807);
    EXPECT_EQ(IRCodeAt(kModelTms, 30, 550), kNoIRCode); // VF has none
    EXPECT_EQ(IRCodeAt(kModelTms, 0, 0), kNoIRCode);
    EXPECT_EQ(IRCodeAt(kNoModel, 100, 327), kNoIRCode);
}

TEST(RemoteKeys, TableIsConsistent)
{
    const auto& keys = Keys();
    for (int i = 0; i < kKeyCount; ++i) {
        const RemoteKey& k = keys[i];
        SCOPED_TRACE(i);
        // Models 0 and 1 share their codes; only the rectangles differ.
        EXPECT_EQ(CodeOf(k, kModelTms), CodeOf(k, kModelTf5000));
        // The upper half of a code is 1 throughout, which leaves the higher bits free for flags
        // such as that of a release.
        EXPECT_EQ(k.codeTms & 0xFFFF0000u, 0x10000u);
        if (k.irCode != kNoIRCode) {
            // The low byte is the complement of the high byte. In 0xF807, F8 inverted is 07.
            EXPECT_EQ(k.irCode & 0xFF, (~k.irCode >> 8) & 0xFF) << std::hex << k.irCode;
        }
        for (int p = 0; p < kPictureCount; ++p) {
            // Pictures and rectangles share one numbering, so p serves as an index here and as a
            // RemoteModel below.
            const KeyRect& r = k.rects[p];
            if (r.IsEmpty())
                continue;
            const QSize size = PictureSize(RemoteModel(p));
            // x2 and y2 still belong to the key, so they must be less than the size and not equal
            // to it.
            EXPECT_TRUE(r.x1 < r.x2 && r.y1 < r.y2 && r.x2 < size.width() && r.y2 < size.height());
        }
    }
    // Lists the indices of the keys without a rectangle in a picture.
    const auto missing = [&](int picture) {
        QList<int> list;
        for (int i = 0; i < kKeyCount; ++i) {
            if (keys[i].rects[picture].IsEmpty())
                list.append(i);
        }
        return list;
    };
    // The exact indices are pinned, so a key inserted into the table or moved within it shows up
    // here. 14 to 17 are the volume and channel keys, which the TF5000 lacks.
    EXPECT_EQ(missing(int(RemoteModel::Tms)), QList<int>({51, 52}));
    EXPECT_EQ(missing(int(RemoteModel::Tf5000)), QList<int>({14, 15, 16, 17, 35, 42, 49}));
    EXPECT_EQ(missing(int(RemoteModel::Srp2401Eco)), QList<int>());
    // Volume and channel keys share their infrared codes with the ring.
    EXPECT_EQ(keys[14].irCode, keys[21].irCode);
    EXPECT_EQ(keys[15].irCode, keys[20].irCode);
    EXPECT_EQ(keys[16].irCode, keys[18].irCode);
    EXPECT_EQ(keys[17].irCode, keys[19].irCode);
}

// The TF7100HD is drawn with the TMS picture. Numbers outside the list give None, and the names
// stand in the order of the model numbers.
TEST(RemoteKeys, ModelsChooseTheirPictures)
{
    EXPECT_EQ(PictureOf(kModelTms), RemoteModel::Tms);
    EXPECT_EQ(PictureOf(kModelTf5000), RemoteModel::Tf5000);
    EXPECT_EQ(PictureOf(kModelTf7100Hd), RemoteModel::Tms);
    EXPECT_EQ(PictureOf(kModelSrp2401Eco), RemoteModel::Srp2401Eco);
    EXPECT_EQ(PictureOf(kNoModel), RemoteModel::None);
    EXPECT_EQ(PictureOf(4), RemoteModel::None);
    EXPECT_EQ(ModelNames(), QStringList({"TMS", "TF5000", "TF7100HD", "SRP2401Eco"}));
}

// The sum over the three colours, from 0 to 765. Alpha is left out, so callers have to check it
// themselves.
int ColourDistance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The plain body colour is the one most of the picture shows.
QRgb MostFrequentColour(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Transparent pixels around the remote control could otherwise outnumber the body.
            if (qAlpha(c) == 255)
                ++counts[c];
        }
    }
    QRgb best = 0;
    int bestCount = 0;
    // The hash has no fixed order, so between equally frequent colours either may win. An image
    // without an opaque pixel gives 0.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// A rectangle that has slipped off its key tends to have its centre on the plain body or outside
// the remote control; the two checks on the centre catch these cases.
TEST(RemotePictures, HaveTheirSizesAndAKeyUnderEveryRectangle)
{
    for (int p = 0; p < kPictureCount; ++p) {
        const auto picture = RemoteModel(p);
        SCOPED_TRACE(p);
        const QImage image = RemotePicture(picture);
        // Must stop the test, since the pixels are read further down.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), PictureSize(picture));
        const QRgb body = MostFrequentColour(image);
        for (int i = 0; i < kKeyCount; ++i) {
            const KeyRect& r = Keys()[i].rects[p];
            if (r.IsEmpty())
                continue;
            // The corners (32, 37) and (58, 63) of the power key, for example, give (45, 50).
            const QRgb centre = image.pixel((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
            EXPECT_EQ(qAlpha(centre), 255) << "key " << i;
            // A difference of up to 30 still counts as body, which leaves room for shading.
            EXPECT_GT(ColourDistance(centre, body), 30) << "key " << i;
        }
    }
    EXPECT_TRUE(RemotePicture(RemoteModel::None).isNull());
}

} // namespace
