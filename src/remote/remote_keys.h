#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>

// The remote-control models of the selector, their pictures, and the 53 logical keys with their
// codes, infrared codes and rectangles on each picture.
namespace remote {

// Model indexes as the selector lists them; -1 is "no model".
constexpr int kNoModel = -1;
constexpr int kModelTms = 0;
constexpr int kModelTf5000 = 1;
constexpr int kModelTf7100Hd = 2;
constexpr int kModelSrp2401Eco = 3;
constexpr int kModelCount = 4;

enum class RemoteModel { None = -1, Tms = 0, Tf5000 = 1, Srp2401Eco = 2 };
constexpr int kPictureCount = 3;

constexpr int kKeyCount = 53;
constexpr quint16 kNoIRCode = 0;

// Corners as the tables give them, both included; all zero where the picture lacks the key.
struct KeyRect {
    int x1, y1, x2, y2;

    bool IsEmpty() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }
    // Compared as unsigned numbers, so a negative coordinate never lies inside.
    bool Contains(int x, int y) const
    {
        return unsigned(x) >= unsigned(x1) && unsigned(x) <= unsigned(x2) &&
               unsigned(y) >= unsigned(y1) && unsigned(y) <= unsigned(y2);
    }
    QRect ToQRect() const { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }
};

struct RemoteKey {
    quint32 codeTms;                          // models TMS and TF5000
    quint32 codeTf7100;                       // model TF7100HD
    quint32 codeSrp;                          // model SRP2401Eco
    quint16 irCode;                           // kNoIRCode where the key has none
    std::array<KeyRect, kPictureCount> rects; // indexed by RemoteModel
};

const std::array<RemoteKey, kKeyCount>& Keys();

// The selector's entry texts in index order; they also name the keymap files.
const QStringList& ModelNames();
// kNoModel and indexes outside 0..3 give RemoteModel::None.
RemoteModel PictureOf(int model);
QSize PictureSize(RemoteModel picture);
quint32 CodeOf(const RemoteKey& key, int model);

// The key under the point on the model's picture: the lowest-numbered key whose rectangle holds
// the point, or -1.
int KeyAt(int model, int x, int y);
// 0 when no key is there or no model is selected.
quint32 KeyCodeAt(int model, int x, int y);
quint16 IRCodeAt(int model, int x, int y);

} // namespace remote
