#pragma once

#include <QString>
#include <QStringList>

// Files the programs look for beside themselves (the keymap files, the profiles INI) may also
// come with an installation, in the share folder that sits beside the program's folder
// (<prefix>/bin and <prefix>/share/kavelo). A file beside the program always wins.
namespace datafolders {

// The installed share folder seen from the folder of a program.
QString InstalledDataFolder(const QString& programFolder);

// The folders searched for such a file, in order: the program's own, then the share folder.
QStringList SearchFolders(const QString& programFolder);

// The first existing file called name in those folders, or an empty text.
QString FindFile(const QStringList& folders, const QString& name);

} // namespace datafolders
