#pragma once

#include <string>

namespace klhelper
{

// The text in precomposed Unicode form (NFC). File names may arrive from the
// file system decomposed ("e" + combining acute); shown and sent names use
// the composed characters.
std::wstring ToPrecomposedText(const std::wstring& text);

}  // namespace klhelper
