#include "vfd/vfd_bitmap_store.h"

#include "vfd/vfd_log.h"

// The resources live in a static library; this pulls them into every program that uses it.
static void InitVfdResources()
{
    Q_INIT_RESOURCE(vfd);
}

VfdBitmapStore::VfdBitmapStore()
{
    InitVfdResources();
}

QString VfdBitmapStore::ResourcePath(const QString& name)
{
    return QStringLiteral(":/vfd/%1.bmp").arg(name.toUpper());
}

const QImage& VfdBitmapStore::Bitmap(const QString& name)
{
    const QString key = name.toUpper();
    auto it = cache.find(key);
    if (it == cache.end()) {
        QImage image(ResourcePath(key));
        if (image.isNull())
            qCWarning(lcVfd) << "no panel bitmap" << key;
        else
            image = image.convertToFormat(QImage::Format_RGB32);
        it = cache.emplace(key, image).first;
    }
    return it->second;
}
