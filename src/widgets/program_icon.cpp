#include "widgets/program_icon.h"

#include <QDir>

static void InitIconResources()
{
    Q_INIT_RESOURCE(icons);
}

QIcon ProgramIcon(const QString& name)
{
    InitIconResources();
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/hicolor"));
    for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file =
            sizes.filePath(size + QStringLiteral("/apps/") + name + QStringLiteral(".png"));
        if (QFile::exists(file))
            icon.addFile(file);
    }
    return icon;
}
