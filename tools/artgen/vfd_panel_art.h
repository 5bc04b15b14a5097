#pragma once

#include <QDir>
#include <QHash>
#include <QImage>
#include <QString>

// The front-panel bitmaps of the display viewer: for every base name of the element table an
// "_On" and an "_Off" picture and, for masked elements, a "_Mask"; and the background "VFD_Off",
// which is the panel with every element unlit. Keys are the names in upper case.
//
// Shapes are drawn at the table's sizes, then trimmed so that no drawing order and no sequence
// of frames can leave a trace of one element on another: a masked shape keeps out of every
// rectangle that another element copies whole, and masked shapes never share a pixel.
QHash<QString, QImage> RenderVfdPanelArt();

// The viewer's window and tray icon, size x size pixels.
QImage RenderVfdIcon(int size = 64);

// Writes every picture as "<NAME>.bmp" (24 bits), the icon as "ICON.png" and the resource list
// "vfd.qrc".
bool GenerateVfdPanelArt(const QDir& folder, QString* error);
