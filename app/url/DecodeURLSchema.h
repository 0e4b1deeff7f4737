#pragma once

#include <map>
#include <string>

// Splits a URL-scheme call of the embedded web pages into its decoded
// segments (the part before "?", without one trailing "/") and its decoded
// "&"-separated key "=" value parameters. Adjacent separators count as one;
// the first occurrence of a key wins; a part without "=" is a key with an
// empty value. Percent escapes are replaced by their bytes ("+" stays "+"),
// and a part whose bytes are then no UTF-8 is kept as written. A text with
// more than one "?"-separated query is refused (logged): both stay empty.
class DecodeURLSchema
{
public:
    explicit DecodeURLSchema(const std::wstring& text);

    const std::wstring& Segments() const { return m_segments; }
    const std::map<std::wstring, std::wstring>& Parameters() const { return m_parameters; }

    // One part decoded as above.
    static std::wstring DecodePart(const std::wstring& part);

private:
    std::wstring m_segments;
    std::map<std::wstring, std::wstring> m_parameters;
};
