#pragma once

#include <string>

#include "network/ipc/terminal/CTerminalServer.h"

namespace klnetwork
{

// How the terminal server starts this product's desktop program: the
// auxiliary executable beside the running program, launched as a process of
// the current user that is not left as a child of this one, with the
// edition word of its "-Module" option. Any thread.

// The desktop program, relative to the running executable's folder.
constexpr const char* kDesktopProgramBesideExecutable = "Helpers/Kolmarinth_Desktop";
// Its file name in the folder of the programs the application starts.
constexpr const char* kDesktopProgramFileName = "Kolmarinth_Desktop";

// The desktop program in the folder of the programs the running application
// starts (klplatform::ProgramFolders: "Helpers" beside the executable in a
// build folder, "libexec/kolmarinth" once installed); empty when the
// executable's folder is unknown.
std::string DesktopProgramPath();

// "PH" in the single-purpose support editions, "PM" in the meeting-join
// editions, "Host" in the unattended editions, "Full" otherwise.
std::wstring DesktopModuleWord();

// Fills the desktop path, the launch, the edition word and the check of the
// desktop program (HelperPrograms.h) of `environment`.
void InstallDesktopProgramLaunch(CTerminalServer::Environment& environment);

}  // namespace klnetwork
