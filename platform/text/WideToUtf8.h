#pragma once

#include <string>

namespace klplatform
{

// UTF-8 of wide text (4-byte characters, as on this system), for the
// platform layer's texts that callers hand over wide (a panel's prompt);
// the layers above have their own conversions in the core. A value that is
// no Unicode scalar (a surrogate, above U+10FFFF) becomes U+FFFD. Any
// thread.
std::string WideToUtf8(const std::wstring& text);

}  // namespace klplatform
