#pragma once

#include <string>

namespace klclientbase
{

// Partner and meeting IDs as the user types, pastes and reads them. None of
// these functions keeps state; any thread.

// The text between the last `close` and the last `open` in front of it
// ("Office PC (123 456 789)" with "(" and ")" gives "123 456 789"), or the
// whole text when either is missing; white space trimmed at both ends.
std::wstring ExtractBetween(const std::wstring& text, const std::wstring& open,
                            const std::wstring& close);
// The ID part of a typed or pasted ID (inside parentheses when there are
// any) without blanks, tabs and no-break spaces.
std::wstring NormalizeIDText(const std::wstring& text);
// The ID as a number; -1 when the text holds no decimal number.
int IDValueFromText(const std::wstring& text);
// Groups of three digits from the right: "1234567" becomes "1 234 567".
void FormatIDWithSpaces(std::wstring& text);
// FormatIDWithSpaces when `group` is set.
void FormatID(std::wstring& text, bool group);
// "m" or "M", then 8 to 10 digits and fewer than 4 dashes, nothing else.
bool IsMeetingID(const std::wstring& text);

}  // namespace klclientbase
