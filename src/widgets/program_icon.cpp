/*
 * Builds one icon from the compiled-in size folders that hold a picture of the given name; with
 * none it is null.
 */
#include "widgets/program_icon.h"

#include <QDir>

// Q_INIT_RESOURCE declares an outside function, so it must stay out of any namespace.
static void InitIconResources()
{
    Q_INIT_RESOURCE(icons);
}

QIcon ProgramIcon(const QString& name, int largest)
{
    InitIconResources();
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/hicolor"));
    for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The folders are named "<pixels>x<pixels>".
        if (largest > 0 && size.section(QLatin1Char('x'), 0, 0).toInt() > largest)
            continue;
        const QString file =
            sizes.filePath(size + QStringLiteral("/apps/") + name + QStringLiteral(".png"));
        if (QFile::exists(file))
            icon.addFile(file);
    }
    return icon;
}
