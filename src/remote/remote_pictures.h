#pragma once

#include "remote/remote_keys.h"

#include <QImage>

// The embedded pictures of the remote controls; a null image for None.
QImage RemotePicture(remote::RemoteModel picture);
// The resource path of a picture, for widgets that load it themselves.
QString RemotePicturePath(remote::RemoteModel picture);
