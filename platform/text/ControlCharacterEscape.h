#pragma once

#include <string>

namespace klplatform
{

// `text` with each control character (below 0x20, and 0x7f) written as an
// escape: "\n", "\r", "\t", else "\xHH". Other characters stay as they are.
// For texts that come from outside (a partner's file names, window titles)
// before they reach a log line or the terminal, where a line break or an
// escape sequence would forge a line of its own. Any thread.
std::string EscapeControlCharacters(const std::string& text);
std::wstring EscapeControlCharacters(const std::wstring& text);

// Whether a name or path that comes from outside holds a character below 0x20
// (a NUL among them). Such a name is refused wherever this side would make,
// write or list what it names: a NUL would cut the name short at the system
// call, a line break would go into the file system and every listing of it.
bool HasControlCharacter(const std::string& name);
bool HasControlCharacter(const std::wstring& name);

}  // namespace klplatform
