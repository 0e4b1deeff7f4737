#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// Small helpers over the operating system. None throws; all are stateless
// and may be called from any thread.

// "Mozilla/4.0 (compatible; MSIE 6.0; Quorlix)", the HTTP user agent.
const std::wstring& GetUserAgentString();

int GetUID();
// Owner uid of the console device; -1 when it cannot be examined.
int GetConsoleUserID();
bool IsConsoleUser(int uid);
// Short account name of the uid; "unknown" (and a log line) without one.
std::wstring GetUserName(int uid);
// "/" for the root user, else the user's home folder followed by "/".
std::wstring GetHomeDirectory();
// Folder of the running program followed by "/"; empty when unknown.
std::wstring GetBundlePath();
// Moves a file or folder; a leading "~" in either path stands for the home
// folder. Fails when the target exists.
bool MoveFile(const std::wstring& sourcePath, const std::wstring& targetPath);
// The processor's brand text; empty when the system does not say.
std::wstring GetCPUBrandString();

}  // namespace klhelper
