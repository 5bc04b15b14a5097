/*
 * Holds the table of the remotes' keys and answers which key lies at a point of a picture and
 * which code it sends. PictureOf picks the column of rectangles for a model and CodeOf the column
 * of codes; the two are separate because the TF7100HD uses the TMS picture with some codes of its
 * own. KeyAt turns a point into a key number, and KeyCodeAt and IRCodeAt build on it. The table is
 * constant, so the lookups share no changing state.
 */
#include "remote/remote_keys.h"

namespace remote {

namespace {

// Codes shared by every model are written once; the TF7100HD and SRP2401Eco columns differ
// only where they are given.
constexpr RemoteKey Key(quint32 code, quint16 ir, KeyRect tms, KeyRect tf5000, KeyRect srp,
                        quint32 tf7100 = 0, quint32 srpCode = 0)
{
    // A 0 in the last two arguments means "same as the first code". Key 27 gives all three: 1003F,
    // 10047 for the TF7100HD and 10023 for the SRP2401Eco. Key 42 changes only the last, so it has
    // to pass 0 for the TF7100HD and keeps 10022 there. The rectangles must stay in this order, as
    // they are indexed by the value of RemoteModel.
    return RemoteKey{code, tf7100 ? tf7100 : code, srpCode ? srpCode : code, ir,
                     std::array<KeyRect, kPictureCount>{tms, tf5000, srp}};
}

// Stands for a key that a picture does not have, such as volume and channel on the TF5000. The row
// stays in the table, so a key has the same number on every picture, and the lookups skip the
// empty rectangle.
constexpr KeyRect kNone{0, 0, 0, 0};

// clang-format off
constexpr std::array<RemoteKey, kKeyCount> kKeys = {
    //   code      IR      TMS picture            TF5000 picture          SRP2401Eco picture      TF7100HD  SRP2401Eco
    Key(0x1000A, 0x50AF, {32, 37, 58, 63},     {64, 31, 104, 54},     {39, 19, 79, 59}),                          // 0 power
    Key(0x1000C, 0x30CF, {145, 37, 170, 65},   {133, 31, 174, 54},    {161, 23, 193, 55}),                        // 1 mute
    Key(0x10001, 0x8877, {21, 139, 67, 158},   {51, 108, 87, 131},    {42, 122, 85, 150}),                        // 2 "1"
    Key(0x10002, 0x48B7, {78, 139, 127, 158},  {101, 102, 137, 125},  {96, 122, 139, 150}),                       // 3 "2"
    Key(0x10003, 0xC837, {138, 139, 183, 158}, {151, 108, 187, 131},  {150, 122, 193, 150}),                      // 4 "3"
    Key(0x10004, 0x28D7, {21, 166, 67, 185},   {51, 133, 87, 162},    {42, 160, 85, 188}),                        // 5 "4"
    Key(0x10005, 0xA857, {78, 166, 127, 185},  {101, 133, 137, 156},  {96, 160, 139, 188}),                       // 6 "5"
    Key(0x10006, 0x6897, {138, 166, 183, 185}, {151, 139, 187, 162},  {150, 160, 193, 188}),                      // 7 "6"
    Key(0x10007, 0xE817, {21, 192, 67, 212},   {51, 169, 87, 192},    {42, 197, 85, 225}),                        // 8 "7"
    Key(0x10008, 0x18E7, {78, 192, 127, 212},  {101, 164, 137, 187},  {96, 197, 139, 225}),                       // 9 "8"
    Key(0x10009, 0x9867, {138, 192, 183, 212}, {151, 170, 187, 194},  {150, 197, 193, 225}),                      // 10 "9"
    Key(0x1000B, 0x7887, {21, 219, 67, 237},   {51, 201, 87, 224},    {42, 234, 85, 262}),                        // 11 recall
    Key(0x10000, 0x08F7, {78, 219, 127, 237},  {101, 195, 137, 218},  {96, 234, 139, 262}),                       // 12 "0"
    Key(0x10014, 0xB847, {138, 219, 183, 237}, {151, 201, 187, 224},  {150, 234, 193, 262}),                      // 13 info
    Key(0x10047, 0x40BF, {8, 258, 51, 302},    kNone,                 {38, 452, 84, 496},     0x1003F),           // 14 volume +
    Key(0x10048, 0xC03F, {8, 357, 52, 389},    kNone,                 {38, 497, 84, 541},     0x10024),           // 15 volume -
    Key(0x10045, 0x00FF, {145, 262, 197, 301}, kNone,                 {152, 452, 198, 496},   0x10025),           // 16 channel +
    Key(0x10046, 0x807F, {152, 364, 198, 397}, kNone,                 {152, 497, 198, 541},   0x10026),           // 17 channel -
    Key(0x10012, 0x00FF, {71, 272, 144, 304},  {100, 257, 138, 296},  {93, 322, 142, 356}),                       // 18 up
    Key(0x1001D, 0x807F, {76, 348, 133, 378},  {100, 380, 138, 419},  {93, 407, 142, 441}),                       // 19 down
    Key(0x1000F, 0xC03F, {53, 294, 81, 348},   {39, 318, 77, 357},    {59, 358, 93, 405}),                        // 20 left
    Key(0x10015, 0x40BF, {123, 304, 154, 377}, {161, 318, 199, 357},  {142, 358, 176, 405}),                      // 21 right
    Key(0x1001E, 0xF807, {84, 307, 122, 347},  {95, 314, 143, 362},   {98, 362, 137, 401}),                       // 22 OK
    Key(0x1001C, 0x58A7, {20, 418, 54, 440},   {31, 279, 57, 314},    {32, 406, 66, 440}),                        // 23 MENU
    Key(0x10016, 0xD827, {65, 418, 98, 440},   {59, 250, 95, 277},    {169, 323, 203, 357}),                      // 24 GUIDE
    Key(0x10042, 0xD02F, {108, 418, 141, 440}, {104, 520, 133, 539},  {98, 502, 138, 528}),                       // 25 list
    Key(0x10017, 0x38C7, {152, 418, 184, 440}, {59, 398, 95, 425},    {169, 406, 203, 440}),                      // 26 EXIT
    Key(0x1003F, 0xB24D, {20, 465, 54, 495},   {62, 551, 81, 570},    {35, 552, 72, 585},     0x10047, 0x10023),  // 27 F1 red
    Key(0x10024, 0xB04F, {65, 465, 98, 495},   {93, 553, 112, 572},   {78, 552, 115, 585},    0x10048),           // 28 F2 green
    Key(0x10025, 0x708F, {108, 465, 141, 495}, {126, 553, 145, 572},  {121, 552, 158, 585},   0x10049),           // 29 F3 yellow
    Key(0x10026, 0xF00F, {152, 465, 184, 495}, {157, 551, 176, 570},  {164, 552, 201, 585},   0x1004A),           // 30 F4 blue
    Key(0x10049, 0x32CD, {20, 504, 54, 532},   {128, 582, 151, 601},  {35, 279, 70, 304}),                        // 31 option
    Key(0x10021, 0xE01F, {65, 504, 98, 532},   {180, 361, 206, 396},  {79, 279, 114, 304}),                       // 32 subtitle
    Key(0x10037, 0xE21D, {108, 504, 141, 532}, {143, 398, 179, 425},  {123, 279, 158, 304}),                      // 33 teletext
    Key(0x10013, 0xA05F, {152, 504, 184, 532}, {180, 279, 206, 396},  {166, 279, 201, 304}),                      // 34 audio
    Key(0x10044, kNoIRCode, {20, 542, 54, 570}, kNone,                {35, 80, 70, 105},      0x10045),           // 35 VF
    Key(0x1000E, 0xC23D, {65, 542, 98, 570},   {46, 74, 87, 97},      {79, 80, 114, 105}),                        // 36 AR
    Key(0x10010, 0x22DD, {108, 542, 141, 570}, {150, 74, 191, 97},    {98, 464, 138, 490}),                       // 37 sleep
    Key(0x10018, 0x20DF, {152, 542, 184, 570}, {143, 250, 179, 277},  {166, 80, 201, 105}),                       // 38 TV/radio
    Key(0x1003D, 0xD22D, {20, 584, 54, 611},   {129, 488, 151, 507},  {43, 600, 71, 624}),                        // 39 record
    Key(0x1003C, 0x52AD, {65, 584, 98, 611},   {86, 488, 109, 507},   {84, 600, 112, 624}),                       // 40 stop
    Key(0x10040, 0x7A85, {108, 584, 141, 611}, {86, 583, 109, 602},   {125, 600, 153, 624}),                      // 41 SAT
    Key(0x10022, kNoIRCode, {152, 584, 184, 611}, kNone,              {166, 600, 194, 624},   0, 0x10050),        // 42 M
    Key(0x10038, 0xA25D, {20, 621, 54, 649},   {53, 456, 81, 474},    {43, 637, 71, 661}),                        // 43 rewind
    Key(0x1001A, 0x609F, {65, 621, 98, 649},   {163, 484, 186, 503},  {84, 637, 112, 661}),                       // 44 pause
    Key(0x10039, 0x629D, {108, 621, 141, 649}, {105, 460, 133, 478},  {125, 637, 153, 661}),                      // 45 play
    Key(0x1003A, 0x12ED, {152, 621, 184, 649}, {157, 456, 185, 474},  {166, 637, 194, 661}),                      // 46 forward
    Key(0x10041, 0x0AF5, {20, 658, 54, 686},   {59, 520, 82, 539},    {43, 675, 71, 699}),                        // 47 previous
    Key(0x1003B, 0x926D, {65, 658, 98, 686},   {52, 484, 74, 503},    {84, 675, 112, 699}),                       // 48 next
    Key(0x1003E, kNoIRCode, {108, 658, 141, 686}, kNone,              {125, 675, 153, 699}),                      // 49 slow
    Key(0x10043, 0x4AB5, {152, 658, 184, 686}, {155, 520, 178, 539},  {166, 675, 194, 699}),                      // 50 jump
    Key(0x10020, 0x906F, kNone,                {32, 360, 58, 395},    {32, 323, 66, 357}),                        // 51 FAV
    Key(0x10022, 0x10EF, kNone,                {99, 69, 140, 92},     {122, 80, 157, 105}),                       // 52 AUX
};
// clang-format on

} // namespace

// The position in this array is the key number used throughout: KeyAt returns it and
// KeymapGuide::KeyLabel names it. A row put in the middle would shift the labels of all rows after
// it.
const std::array<RemoteKey, kKeyCount>& Keys()
{
    return kKeys;
}

// The position in the list is the model number, so the order must agree with the kModel constants
// that PictureOf and CodeOf switch on. The names are also part of file names: model 1 makes
// Keymaps::FileFor look for "Kavelo_TF5000.ini", so changing a name here changes which file is
// found.
const QStringList& ModelNames()
{
    // Built once, at the first call, so the returned reference stays valid for later callers.
    static const QStringList names = {QStringLiteral("TMS"), QStringLiteral("TF5000"),
                                      QStringLiteral("TF7100HD"), QStringLiteral("SRP2401Eco")};
    return names;
}

// Four models share three pictures. The result is enough to choose rectangles and labels, but not
// codes: whoever needs a code must keep the model number and ask CodeOf.
RemoteModel PictureOf(int model)
{
    switch (model) {
    case kModelTms:
    case kModelTf7100Hd:
        return RemoteModel::Tms;
    case kModelTf5000:
        return RemoteModel::Tf5000;
    case kModelSrp2401Eco:
        return RemoteModel::Srp2401Eco;
    default:
        // A number outside the list, such as -1, ends here. Callers must test for None before they
        // use the picture as an index.
        return RemoteModel::None;
    }
}

// The size is in the same coordinates as the rectangles of the table, so a new picture needs both
// changed together. On the TF5000, for example, the rightmost key edge is 206 in a width of 230.
QSize PictureSize(RemoteModel picture)
{
    switch (picture) {
    case RemoteModel::Tms:
        return QSize(201, 800);
    case RemoteModel::Tf5000:
        return QSize(230, 797);
    case RemoteModel::Srp2401Eco:
        return QSize(236, 800);
    case RemoteModel::None:
        break;
    }
    // A default QSize is -1 by -1, so isValid() tells a missing picture from a real one.
    return QSize();
}

// The TMS and the TF5000 share one column. The choice matters most where models swap codes: 1003F
// is the red key on the TMS but volume + on the TF7100HD.
quint32 CodeOf(const RemoteKey& key, int model)
{
    switch (model) {
    case kModelTms:
    case kModelTf5000:
        return key.codeTms;
    case kModelTf7100Hd:
        return key.codeTf7100;
    case kModelSrp2401Eco:
        return key.codeSrp;
    default:
        // The maps use 0 for an unmapped key, so an unknown model's keys match no keyboard key.
        return 0;
    }
}

// The point is in the picture's own coordinates; a view that draws the picture at another size has
// to convert first. The result is -1 between the keys and for a model without a picture.
int KeyAt(int model, int x, int y)
{
    const RemoteModel picture = PictureOf(model);
    if (picture == RemoteModel::None)
        return -1;
    // The first match wins, so the order of the table settles overlaps. On the TMS picture the
    // point 75, 300 lies in the rectangles of both up and left, and gives key 18, up.
    for (int i = 0; i < kKeyCount; ++i) {
        const KeyRect& r = kKeys[i].rects[int(picture)];
        if (!r.IsEmpty() && r.Contains(x, y))
            return i;
    }
    return -1;
}

// The model is used twice, for the rectangle and for the code. The point 30, 280 is key 14 on the
// TMS and on the TF7100HD, but gives 10047 for the first and 1003F for the second. A point on no
// key gives 0.
quint32 KeyCodeAt(int model, int x, int y)
{
    const int key = KeyAt(model, x, y);
    // The test for -1 has to come before the table is indexed.
    return key < 0 ? 0 : CodeOf(kKeys[key], model);
}

// A key has one infrared code for all models. kNoIRCode is returned for a point on no key and also
// for a key that has none, such as key 42, so the caller cannot tell the two apart. The codes are
// not unique either: channel + and up share 00FF, so a code does not lead back to one key.
quint16 IRCodeAt(int model, int x, int y)
{
    const int key = KeyAt(model, x, y);
    return key < 0 ? kNoIRCode : kKeys[key].irCode;
}

} // namespace remote
