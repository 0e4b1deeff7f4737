#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace klshared
{

// One row between a Windows virtual key (with its extended flag), as key
// commands name keys, and a Mac key code, as this computer posts them.
struct KeyCodeMapping
{
    std::uint16_t keyCode;
    std::uint32_t virtualKey;
    bool extendedFlag;
};

// The fixed table between virtual keys and key codes, answering in both
// directions. A virtual key or a key code may occur in several rows; the
// single-value look-ups answer the smallest value found, 0 (or false) when
// there is none. Immutable: any thread.
class KeyCodeMap
{
public:
    static const KeyCodeMap& Instance();

    const std::vector<KeyCodeMapping>& Rows() const { return m_rows; }

    std::vector<std::uint16_t> KeyCodesForVirtualKey(std::uint32_t virtualKey,
                                                     bool extendedFlag) const;
    std::uint16_t KeyCodeForVirtualKey(std::uint32_t virtualKey, bool extendedFlag) const;
    // Whether any row has this virtual key and flag (the look-up above
    // cannot tell a missing row from key code 0).
    bool HasVirtualKey(std::uint32_t virtualKey, bool extendedFlag) const;

    std::vector<std::uint32_t> VirtualKeysForKeyCode(std::uint16_t keyCode) const;
    std::uint32_t VirtualKeyForKeyCode(std::uint16_t keyCode) const;
    std::vector<bool> ExtendedFlagsForKeyCode(std::uint16_t keyCode) const;
    bool ExtendedFlagForKeyCode(std::uint16_t keyCode) const;

private:
    KeyCodeMap();

    std::vector<KeyCodeMapping> m_rows;
};

// Fixed key lists and names.
namespace KeyboardDefinitions
{
// The editing keys always sent as keys: delete, escape, return, tab, keypad
// enter.
const std::set<std::uint16_t>& VirtualKeysToSend();
// Names of the character and modifier key codes, for log texts.
const std::map<std::uint16_t, std::string>& VirtualKeyCodeNameMap();
// The character keys of each keyboard kind, ascending.
const std::vector<std::uint16_t>& UnicodeVirtualKeysANSI();
const std::vector<std::uint16_t>& UnicodeVirtualKeysISO();
}  // namespace KeyboardDefinitions

}  // namespace klshared
