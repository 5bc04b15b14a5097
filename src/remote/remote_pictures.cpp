/*
 * Maps a remote model to its embedded picture, registering the resource before a path is handed
 * out.
 */
#include "remote/remote_pictures.h"

// Outside any namespace, as the resource initialiser must be.
static void InitResources()
{
    // The static's initialiser runs once, on the first call.
    static const bool done = [] {
        Q_INIT_RESOURCE(remote);
        return true;
    }();
    Q_UNUSED(done);
}

QString RemotePicturePath(remote::RemoteModel picture)
{
    InitResources();
    switch (picture) {
    case remote::RemoteModel::Tms:
        return QStringLiteral(":/remote/remote_tms.png");
    case remote::RemoteModel::Tf5000:
        return QStringLiteral(":/remote/remote_tf5000.png");
    case remote::RemoteModel::Srp2401Eco:
        return QStringLiteral(":/remote/remote_srp2401eco.png");
    case remote::RemoteModel::None:
        break;
    }
    // Reached for None; the empty path makes RemotePicture return a null image.
    return QString();
}

QImage RemotePicture(remote::RemoteModel picture)
{
    const QString path = RemotePicturePath(picture);
    return path.isEmpty() ? QImage() : QImage(path);
}
