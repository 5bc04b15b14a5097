/*
 * Builds the list of folders for data files and picks the first one that holds a given file.
 */
#include "platform/data_folders.h"

#include <QDir>
#include <QFileInfo>

#ifndef KAVELO_DATA_FROM_BIN
// Relative to the program's folder: "/opt/k/bin" leads to "/opt/k/share/kavelo".
#define KAVELO_DATA_FROM_BIN "../share/kavelo"
#endif

namespace datafolders {

QString InstalledDataFolder(const QString& programFolder)
{
    return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(KAVELO_DATA_FROM_BIN)));
}

QStringList SearchFolders(const QString& programFolder)
{
    return {QDir::cleanPath(programFolder), InstalledDataFolder(programFolder)};
}

QString FindFile(const QStringList& folders, const QString& name)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        // A folder of that name does not count, so the search goes on.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace datafolders
