#pragma once

#include "profiles/profile_store.h"

#include <QString>
#include <QStringList>

class TickClock;

// Where a program's window finds its command line, its own file, its stores, its one-instance
// name and its clock. The program takes them from its own file and the user's folders; tests
// point them at temporary ones.
struct ProgramEnvironment {
    QStringList parameters; // the command line without the program's path
    QString programPath;    // for the version caption and "New instance"
    QString profilesIniPath;
    QString sharedProfilesIniPath; // the installation's read-only profiles INI, if any
    QString registryFile;
    QString semaphoreName;
    const TickClock* clock = nullptr; // the system clock when null

    // Everything but the one-instance name, from the running program.
    void TakeFromThisProgram();
    // The profile store at these places.
    ProfileStore Profiles() const;
    const TickClock& Clock() const;
};
