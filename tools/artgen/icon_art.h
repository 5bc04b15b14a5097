#pragma once

#include <QDir>
#include <QImage>
#include <QList>
#include <QString>

// The programs' icons at the sizes desktops look for in the hicolor theme.
const QList<int>& IconSizes();

// Kavelo's icon: a monitor showing a picture, on a dark blue tile; size x size pixels.
QImage RenderKaveloIcon(int size);

// Writes "hicolor/<N>x<N>/apps/kavelo.png" and ".../kavelo-vfd.png" for every size, and the
// resource list "icons.qrc" that embeds them in the programs.
bool GenerateIconArt(const QDir& folder, QString* error);
