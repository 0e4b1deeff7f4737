#pragma once

#include <cstdint>
#include <string>

namespace klplatform
{
class MainLoop;
}

// Small operations on texts that the interface uses everywhere: line ends,
// binary renderings, the clipboard, opening a text as an address and the
// parts of a version text. No state; any thread unless said.
namespace klui
{

// Every "\r\n" becomes "\n".
std::wstring StringByReplacingWindowsNewlinesWithUnixNewlines(const std::wstring& text);
// Every line end becomes "\r\n": the conversion above first, so that line
// ends already written "\r\n" are not doubled.
std::wstring StringByReplacingUnixNewlinesWithWindowsNewLines(const std::wstring& text);
// The text followed by one U+0000 character.
std::wstring StringByAppendingNullCharacter(const std::wstring& text);

// The 32 binary digits of the value, most significant first, in four groups
// of eight separated by one blank (35 characters).
std::wstring BinaryStringWithInteger(std::uint32_t value);

// Puts the text on the general pasteboard. The pasteboard is written on the
// main loop (the work is posted and keeps its own copy of the text), so any
// thread may call it.
void CopyToClipboard(const std::wstring& text);
// The same through the given loop (tests run a loop of their own).
void CopyToClipboard(const std::wstring& text, klplatform::MainLoop& loop);

// Opens the text as an address with the desktop's default application
// (klhelper::OpenURL: escapes are normalised and malformed addresses refused).
// True when it was opened.
bool OpenAsURL(const std::wstring& text);

// The integer value of the first, second and third "."-separated part of a
// version text: its leading digits ("3b" gives 3, "b3" gives 0; a leading
// sign counts), 0 when the text has fewer parts. Values beyond 32 bits are
// cut to their low 32 bits.
std::uint32_t MajorVersion(const std::wstring& version);
std::uint32_t MinorVersion(const std::wstring& version);
std::uint32_t BuildNumber(const std::wstring& version);

}  // namespace klui
