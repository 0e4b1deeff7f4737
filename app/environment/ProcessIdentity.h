#pragma once

#include <optional>
#include <string>

#include "core/system/AdminUser.h"
#include "core/system/RootUser.h"

// Who runs the program and on what machine. Any thread; IsRootUser and
// IsAdminUser (core library) are worked out once and remembered.

// The process's real user ID.
int GetCurrentUserId();
// The user logged in at the screen: the owner of the console device; -1
// when it cannot be examined.
int GetConsoleUserId();

// The machine's model name; none when the system gives none.
std::optional<std::string> GetHardwareModel();

// Logs the identifier and its length (level 70); true for 6 or 36 characters.
bool IsValidOEMID(const std::wstring& oemId);
// Whether this installation carries a valid OEM identifier; it carries none
// on this platform.
bool HasValidOEMID();

// The machine's model name as the crash annotation shows it.
class KLHardwareInfo
{
public:
    static std::optional<std::string> Model() { return GetHardwareModel(); }
};
