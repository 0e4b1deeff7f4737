#pragma once

#include <cstdint>
#include <locale>
#include <string>

#include "core/text/SessionTypeName.h"

namespace klclientbase
{

// Texts of values for logs and the connection information, and the
// clean-up of typed input. None of these functions keeps state; any thread.

// GetSessionTypeName lives in the core (core/text/SessionTypeName.h).
// "9999 Bytes", "10 kB", "10 MB": units of 1,000, no digit grouping.
std::wstring FormatByteSize(std::int64_t byteCount);
// The time since `start` (milliseconds of the monotonic clock): "1:15",
// "1:02:05". The second form takes the clock's reading.
std::wstring FormatDuration(std::uint32_t start);
std::wstring FormatDuration(std::uint32_t start, std::uint32_t now);
// U+202A in front and U+202C behind, only in a right-to-left layout.
void WrapLeftToRightEmbedding(std::wstring& text);
// `out` is `text` with every ":" replaced by "_"; true when one was replaced.
bool ReplaceForbiddenFileNameChars(const std::wstring& text, std::wstring& out);
// No-break spaces become blanks; the embedding, override and digit-shape
// controls are removed.
void StripDirectionControls(std::wstring& text);
// Replaces `what` by `with` until none is left; `with` must not contain
// `what` (nothing is replaced then, so that the call cannot loop).
void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with);
// "DOMAIN\user" gives "user", "user@domain" gives "user".
std::wstring GetLoginUserPart(const std::wstring& name);
// "DOMAIN\user" gives "DOMAIN", "user@domain" gives "domain", else empty.
std::wstring GetLoginDomainPart(const std::wstring& name);
// The user's native locale; the classic locale (and a warning) when the
// system has none.
void getNativeLocale(std::locale& out);
// The product module's short code: "KLPH", "KLPM", … and "KL" for a module
// without one.
std::wstring GetModuleAbbreviation();
std::wstring FormatNumber(std::int32_t value);

}  // namespace klclientbase
