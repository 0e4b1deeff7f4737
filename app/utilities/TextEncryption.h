#pragma once

#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klgui
{

// The text as four-byte characters with its terminating zero character,
// encrypted with the program's built-in stored-value key (zero-padded to a
// multiple of 16 bytes). Any thread.
klhelper::ByteArrayTuple EncryptedData(const std::wstring& text);

}  // namespace klgui
