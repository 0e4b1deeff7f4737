#include "codec/keyboard/KeyCodeMap.h"

#include <algorithm>

namespace klshared
{
namespace
{
constexpr bool kExt = true;
constexpr bool kNot = false;

const KeyCodeMapping kKeyCodeRows[] = {
    // Editing and navigation; num lock on keypad clear, scroll lock on F14,
    // insert on help.
    {36, 0x0D, kNot},
    {76, 0x0D, kExt},
    {117, 0x2E, kExt},
    {48, 0x09, kNot},
    {53, 0x1B, kNot},
    {57, 0x14, kNot},
    {71, 0x90, kExt},
    {107, 0x91, kNot},
    {51, 0x08, kNot},
    {114, 0x2D, kExt},
    {126, 0x26, kExt},
    {125, 0x28, kExt},
    {123, 0x25, kExt},
    {124, 0x27, kExt},
    {116, 0x21, kExt},
    {121, 0x22, kExt},
    {115, 0x24, kExt},
    {119, 0x23, kExt},
    // Numeric keypad.
    {82, 0x60, kNot},
    {83, 0x61, kNot},
    {84, 0x62, kNot},
    {85, 0x63, kNot},
    {86, 0x64, kNot},
    {87, 0x65, kNot},
    {88, 0x66, kNot},
    {89, 0x67, kNot},
    {91, 0x68, kNot},
    {92, 0x69, kNot},
    {65, 0x6E, kNot},
    {69, 0x6B, kNot},
    {78, 0x6D, kNot},
    {67, 0x6A, kNot},
    {75, 0x6F, kExt},
    // Function keys (F14 carries scroll lock, so it has no row itself).
    {122, 0x70, kNot},
    {120, 0x71, kNot},
    {99, 0x72, kNot},
    {118, 0x73, kNot},
    {96, 0x74, kNot},
    {97, 0x75, kNot},
    {98, 0x76, kNot},
    {100, 0x77, kNot},
    {101, 0x78, kNot},
    {109, 0x79, kNot},
    {103, 0x7A, kNot},
    {111, 0x7B, kNot},
    {105, 0x7C, kNot},
    {113, 0x7E, kNot},
    {106, 0x7F, kNot},
    {64, 0x80, kNot},
    {79, 0x81, kNot},
    {80, 0x82, kNot},
    {90, 0x83, kNot},
    // Modifiers; the Windows keys on the Command keys.
    {56, 0x10, kNot},
    {56, 0xA0, kNot},
    {60, 0xA1, kNot},
    {59, 0x11, kNot},
    {59, 0xA2, kNot},
    {62, 0xA2, kExt},
    {62, 0xA3, kNot},
    {58, 0x12, kNot},
    {58, 0xA4, kNot},
    {61, 0xA4, kExt},
    {61, 0xA5, kNot},
    {55, 0x5B, kExt},
    {54, 0x5C, kExt},
    // Digits.
    {29, 0x30, kNot},
    {18, 0x31, kNot},
    {19, 0x32, kNot},
    {20, 0x33, kNot},
    {21, 0x34, kNot},
    {23, 0x35, kNot},
    {22, 0x36, kNot},
    {26, 0x37, kNot},
    {28, 0x38, kNot},
    {25, 0x39, kNot},
    // Letters.
    {0, 0x41, kNot},
    {11, 0x42, kNot},
    {8, 0x43, kNot},
    {2, 0x44, kNot},
    {14, 0x45, kNot},
    {3, 0x46, kNot},
    {5, 0x47, kNot},
    {4, 0x48, kNot},
    {34, 0x49, kNot},
    {38, 0x4A, kNot},
    {40, 0x4B, kNot},
    {37, 0x4C, kNot},
    {46, 0x4D, kNot},
    {45, 0x4E, kNot},
    {31, 0x4F, kNot},
    {35, 0x50, kNot},
    {12, 0x51, kNot},
    {15, 0x52, kNot},
    {1, 0x53, kNot},
    {17, 0x54, kNot},
    {32, 0x55, kNot},
    {9, 0x56, kNot},
    {13, 0x57, kNot},
    {7, 0x58, kNot},
    {16, 0x59, kNot},
    {6, 0x5A, kNot},
};

template <typename T>
T Smallest(const std::vector<T>& values)
{
    return values.empty() ? T{} : *std::min_element(values.begin(), values.end());
}
}  // namespace

KeyCodeMap::KeyCodeMap() : m_rows(std::begin(kKeyCodeRows), std::end(kKeyCodeRows)) {}

const KeyCodeMap& KeyCodeMap::Instance()
{
    static const KeyCodeMap map;
    return map;
}

std::vector<std::uint16_t> KeyCodeMap::KeyCodesForVirtualKey(std::uint32_t virtualKey,
                                                             bool extendedFlag) const
{
    std::vector<std::uint16_t> found;
    for (const KeyCodeMapping& row : m_rows)
    {
        if (row.virtualKey == virtualKey && row.extendedFlag == extendedFlag)
        {
            found.push_back(row.keyCode);
        }
    }
    return found;
}

std::uint16_t KeyCodeMap::KeyCodeForVirtualKey(std::uint32_t virtualKey, bool extendedFlag) const
{
    return Smallest(KeyCodesForVirtualKey(virtualKey, extendedFlag));
}

bool KeyCodeMap::HasVirtualKey(std::uint32_t virtualKey, bool extendedFlag) const
{
    return !KeyCodesForVirtualKey(virtualKey, extendedFlag).empty();
}

std::vector<std::uint32_t> KeyCodeMap::VirtualKeysForKeyCode(std::uint16_t keyCode) const
{
    std::vector<std::uint32_t> found;
    for (const KeyCodeMapping& row : m_rows)
    {
        if (row.keyCode == keyCode)
        {
            found.push_back(row.virtualKey);
        }
    }
    return found;
}

std::uint32_t KeyCodeMap::VirtualKeyForKeyCode(std::uint16_t keyCode) const
{
    return Smallest(VirtualKeysForKeyCode(keyCode));
}

std::vector<bool> KeyCodeMap::ExtendedFlagsForKeyCode(std::uint16_t keyCode) const
{
    std::vector<bool> found;
    for (const KeyCodeMapping& row : m_rows)
    {
        if (row.keyCode == keyCode)
        {
            found.push_back(row.extendedFlag);
        }
    }
    return found;
}

bool KeyCodeMap::ExtendedFlagForKeyCode(std::uint16_t keyCode) const
{
    return Smallest(ExtendedFlagsForKeyCode(keyCode));
}

namespace KeyboardDefinitions
{
const std::set<std::uint16_t>& VirtualKeysToSend()
{
    static const std::set<std::uint16_t> keys = {51, 53, 36, 48, 76};
    return keys;
}

const std::map<std::uint16_t, std::string>& VirtualKeyCodeNameMap()
{
    static const std::map<std::uint16_t, std::string> names = {
        {0, "A"},
        {1, "S"},
        {2, "D"},
        {3, "F"},
        {4, "H"},
        {5, "G"},
        {6, "Z"},
        {7, "X"},
        {8, "C"},
        {9, "V"},
        {10, "ISO Key"},
        {11, "B"},
        {12, "Q"},
        {13, "W"},
        {14, "E"},
        {15, "R"},
        {16, "Y"},
        {17, "T"},
        {18, "1"},
        {19, "2"},
        {20, "3"},
        {21, "4"},
        {22, "6"},
        {23, "5"},
        {24, "="},
        {25, "9"},
        {26, "7"},
        {27, "-"},
        {28, "8"},
        {29, "0"},
        {30, "]"},
        {31, "O"},
        {32, "U"},
        {33, "["},
        {34, "I"},
        {35, "P"},
        {37, "L"},
        {38, "J"},
        {39, "'"},
        {40, "K"},
        {41, ";"},
        {42, "\\"},
        {43, ","},
        {44, "/"},
        {45, "n"},
        {46, "m"},
        {47, "."},
        {49, "Space"},
        {50, "`"},
        {65, ".(KP)"},
        {67, "*(KP)"},
        {69, "+(KP)"},
        {71, "Clear(KP)"},
        {75, "/(KP)"},
        {76, "Enter(KP)"},
        {78, "-(KP)"},
        {81, "=(KP)"},
        {82, "0(KP)"},
        {83, "1(KP)"},
        {84, "2(KP)"},
        {85, "3(KP)"},
        {86, "4(KP)"},
        {87, "5(KP)"},
        {88, "6(KP)"},
        {89, "7(KP)"},
        {91, "8(KP)"},
        {92, "9(KP)"},
        {56, "Shift (Left)"},
        {60, "Shift (Right)"},
        {59, "Control (Left)"},
        {62, "Control (Right)"},
        {55, "Command (Left)"},
        {54, "Command (Right)"},
        {58, "Option (Left)"},
        {61, "Option (Right)"},
    };
    return names;
}

const std::vector<std::uint16_t>& UnicodeVirtualKeysANSI()
{
    static const std::vector<std::uint16_t> keys = []
    {
        std::vector<std::uint16_t> list;
        auto range = [&list](std::uint16_t from, std::uint16_t to)
        {
            for (std::uint16_t key = from; key <= to; ++key)
            {
                list.push_back(key);
            }
        };
        range(0, 9);
        range(11, 35);
        range(37, 47);
        list.insert(list.end(), {49, 50, 65, 67, 69, 71, 75, 76, 78});
        range(81, 89);
        list.insert(list.end(), {91, 92});
        return list;
    }();
    return keys;
}

const std::vector<std::uint16_t>& UnicodeVirtualKeysISO()
{
    static const std::vector<std::uint16_t> keys = []
    {
        std::vector<std::uint16_t> list = UnicodeVirtualKeysANSI();
        list.insert(std::upper_bound(list.begin(), list.end(), std::uint16_t{10}), 10);
        return list;
    }();
    return keys;
}
}  // namespace KeyboardDefinitions

}  // namespace klshared
