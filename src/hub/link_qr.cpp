#include "hub/link_qr.h"

#include <QColor>
#include <memory>
#include <qrencode.h>
#include <vector>

namespace linkqr {

namespace {

// The four modules of white around the code that readers need.
constexpr int kQuietZone = 4;

// The modules, true for dark, quiet zone included; empty when the text does not fit.
std::vector<std::vector<bool>> Modules(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    const int size = code->width + 2 * kQuietZone;
    std::vector<std::vector<bool>> modules(size, std::vector<bool>(size, false));
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            modules[y + kQuietZone][x + kQuietZone] = code->data[y * code->width + x] & 1;
    return modules;
}

} // namespace

QString TerminalText(const QString& text)
{
    const auto modules = Modules(text);
    if (modules.empty())
        return {};
    // Light modules are drawn, dark ones left to the terminal's background: most terminals are
    // dark, and a reader wants dark modules on light.
    const int size = int(modules.size());
    QString out;
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; ++x) {
            const bool top = !modules[y][x];
            const bool bottom = y + 1 < size ? !modules[y + 1][x] : true;
            out += top && bottom ? QChar(0x2588)
                   : top         ? QChar(0x2580)
                   : bottom      ? QChar(0x2584)
                                 : QChar(' ');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QImage Picture(const QString& text, int scale)
{
    const auto modules = Modules(text);
    if (modules.empty() || scale < 1)
        return {};
    const int size = int(modules.size());
    QImage picture(size * scale, size * scale, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (modules[y][x])
                for (int dy = 0; dy < scale; ++dy) {
                    QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y * scale + dy));
                    std::fill(line + x * scale, line + (x + 1) * scale, qRgb(0, 0, 0));
                }
    return picture;
}

} // namespace linkqr
