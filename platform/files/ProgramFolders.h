#pragma once

#include <string>

namespace klplatform
{

// Where the running program finds its parts. In a build folder they lie
// beside the executable: the resources in "Resources", the programs it
// starts in "Helpers" and the window module in the executable's own folder.
// Installed (the executable in "<prefix>/bin" beside
// "<prefix>/share/kolmarinth"), they lie where the FHS puts them: the
// resources in "<prefix>/share/kolmarinth", the programs it starts in
// "<prefix>/libexec/kolmarinth" and the window module, a loadable library,
// in "<prefix>/lib/kolmarinth". Nothing is looked up in the build tree then.
struct ProgramFolders
{
    bool installed = false;
    std::string resources;
    std::string helpers;
    std::string modules;
};

// The folders for an executable in `executableFolder` (UTF-8, no trailing
// slash); empty folders when it is empty. Reads whether the share folder
// exists. Any thread.
ProgramFolders ProgramFoldersFor(const std::string& executableFolder);

// ProgramFoldersFor(ExecutableDirectory()). Any thread.
ProgramFolders RunningProgramFolders();

}  // namespace klplatform
