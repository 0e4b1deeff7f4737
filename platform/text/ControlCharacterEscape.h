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

}  // namespace klplatform
