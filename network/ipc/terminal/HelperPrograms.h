#pragma once

#include <optional>
#include <string>

namespace klnetwork
{

// The helper programs that this product starts beside its executable (today
// the desktop program, which serves every incoming session: the partner's
// login, this screen, the keys and the pointer), and what the user learns
// when one of them cannot run.
//
// The interface checks them once at start and records the result; its main
// window's status, its standard error and the refusal of an incoming session
// tell it from that record. The network side asks again when a session comes
// in, since a program may have been built or removed meanwhile. Any thread.

// A helper program that cannot run: where it should lie, the build target
// that makes it and why it cannot run ("No such file or directory",
// "Permission denied", "not a regular file").
struct MissingHelperProgram
{
    std::string path;
    std::string buildTarget;
    std::string problem;
};

// Whether the program at `path` is a regular file that this process may
// execute; what is wrong with it otherwise.
std::optional<MissingHelperProgram> CheckHelperProgram(const std::string& path,
                                                       const std::string& buildTarget);
// The first helper program beside the running executable that cannot run.
std::optional<MissingHelperProgram> FindMissingHelperProgram();

// One sentence that names the program, why it cannot run and the two ways
// to build it: the run command, which builds every program, or the program's
// own target in the build folder that holds the running executable.
// `textId` names the sentence: by default the desktop program's; the window
// module of the application uses its own with the same placeholders.
std::wstring MissingHelperProgramText(const MissingHelperProgram& missing,
                                      const wchar_t* textId = L"IDS_HELPER_PROGRAM_MISSING");

// The interface's check at start: records the result, and when a program
// is missing says so on standard error and in the log (error level).
void CheckHelperProgramsAtStart();
// What the check at start found; none before it ran or when all is there.
std::optional<MissingHelperProgram> HelperProgramMissingAtStart();
// Replaces the recorded result (tests).
void SetHelperProgramMissingAtStart(std::optional<MissingHelperProgram> missing);

}  // namespace klnetwork
