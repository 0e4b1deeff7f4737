#pragma once

#include <optional>
#include <string>

namespace klhelper
{

// The characters of URLs (RFC 3986) and percent escapes ("%" and two
// hexadecimal digits standing for one byte). Texts are bytes (UTF-8); any
// thread.

// The marks that, next to ASCII letters and digits, may stand unescaped
// anywhere in a URL: the unreserved "-._~" and the reserved ones.
constexpr const char* kUrlMarks = "-._~:/?#[]@!$&'()*+,;=";

// Whether the code is an ASCII letter or digit or one of the `marks`.
bool IsAsciiAlphanumericOr(unsigned code, const char* marks);
// An ASCII letter, digit or one of kUrlMarks.
bool IsUrlCharacter(unsigned char byte);

// Every byte that is not an ASCII letter, digit or one of `keptMarks`
// becomes "%" and two upper-case hexadecimal digits.
std::string PercentEncode(const std::string& bytes, const char* keptMarks);

// Whether the text is made only of URL characters and complete escapes.
bool IsUrlText(const std::string& text);
// The scheme before the first ":" ("kolmarinth" of "kolmarinth:x"): a letter
// followed by letters, digits, "+", "-" and "."; empty when the text does not
// start with one.
std::string UrlScheme(const std::string& text);

// Replaces each complete escape by its byte (a zero byte included); a "%"
// that starts none stays as written.
std::string PercentDecode(const std::string& text);
// The same, but nothing when a "%" starts no complete escape or stands for a
// zero byte.
std::optional<std::string> PercentDecodeStrict(const std::string& text);

}  // namespace klhelper
