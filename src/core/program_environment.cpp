/*
 * Collects the running program's arguments, path and default store places, and builds the profile
 * store and clock from them.
 */
#include "core/program_environment.h"

#include "platform/registry_key.h"
#include "platform/tick_clock.h"

#include <QCoreApplication>

void ProgramEnvironment::TakeFromThisProgram()
{
    // Qt answers this and the file path only once the application object exists, so create that
    // first.
    parameters = QCoreApplication::arguments().mid(1);
    programPath = QCoreApplication::applicationFilePath();
    profilesIniPath = ProfileStore::DefaultProfilesIniPath();
    sharedProfilesIniPath = ProfileStore::DefaultSharedProfilesIniPath();
    registryFile = RegistryKey::DefaultFilePath();
}

ProfileStore ProgramEnvironment::Profiles() const
{
    return ProfileStore(profilesIniPath, registryFile, sharedProfilesIniPath);
}

const TickClock& ProgramEnvironment::Clock() const
{
    return clock != nullptr ? *clock : TickClock::System();
}
