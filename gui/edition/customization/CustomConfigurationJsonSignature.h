#pragma once

#include <map>
#include <string>

namespace klcustomizable
{

// The signature record "Kolmarinth.sig" of a configuration: Base64 text of
// a u32 entry count followed by that many key/value entries, each a u32 byte
// length and UTF-16LE text (all integers little-endian). The record comes
// from outside (a download or the bundle): every length is checked against
// the bytes at hand. Main thread.
class CustomConfigurationJsonSignature
{
public:
    bool ReadFromFile(const std::string& path);
    // False (entries unchanged) for an empty text, text that decodes to
    // nothing, or a record that is cut short.
    bool DeserializeFromString(const std::string& text);

    const std::map<std::wstring, std::wstring>& Entries() const { return m_entries; }

private:
    std::map<std::wstring, std::wstring> m_entries;
};

}  // namespace klcustomizable
