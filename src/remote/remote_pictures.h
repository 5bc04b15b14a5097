#pragma once

#include "remote_keys.h"

#include <QImage>

// The embedded pictures of the remote controls; a null image for RP_None.
QImage RemotePicture(remote::tRemotePicture picture);
// The resource path of a picture, for widgets that load it themselves.
QString RemotePicturePath(remote::tRemotePicture picture);
