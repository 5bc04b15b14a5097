#pragma once

#include "remote/remote_keys.h"

#include <QDir>
#include <QImage>
#include <QString>

// The pictures of the remote controls: a shaded body with every key of the model drawn inside
// its rectangle and labelled.
QImage DrawRemotePicture(remote::RemoteModel picture);
// Writes remote_tms.png, remote_tf5000.png and remote_srp2401eco.png into the folder.
bool GenerateRemoteArt(const QDir& folder, QString* error);
