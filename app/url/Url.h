#pragma once

#include <optional>
#include <string>

// A URL as the interface passes it around: its text, accepted only when it
// is made of the characters that may stand in a URL (RFC 3986 letters,
// digits and marks) and complete percent escapes. Relative references are
// URLs too; HasScheme() tells absolute ones apart. A plain value.
class Url
{
public:
    // Nothing for an empty text, a blank, a control or non-ASCII character,
    // or a "%" not followed by two hexadecimal digits.
    static std::optional<Url> FromString(const std::string& text);

    const std::string& AbsoluteString() const { return m_text; }
    // The scheme before the first ":" ("kolmarinth" of "kolmarinth:x"),
    // empty when the text does not start with one.
    std::string Scheme() const;
    bool HasScheme() const { return !Scheme().empty(); }

    bool operator==(const Url& other) const { return m_text == other.m_text; }
    bool operator!=(const Url& other) const { return !(*this == other); }

private:
    explicit Url(std::string text) : m_text(std::move(text)) {}

    std::string m_text;
};
