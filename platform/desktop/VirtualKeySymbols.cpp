#include "platform/desktop/VirtualKeySymbols.h"

#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>

#include <map>
#include <optional>
#include <utility>

namespace klplatform
{
namespace
{

struct KeyRow
{
    std::vector<std::uint32_t> plain;
    // The extended key where it is another one (the keypad's Enter, the
    // right-hand Control and Alt); empty: as plain.
    std::vector<std::uint32_t> extended;
};

const std::map<std::uint32_t, KeyRow>& Rows()
{
    static const std::map<std::uint32_t, KeyRow> rows = []
    {
        std::map<std::uint32_t, KeyRow> table = {
            {0x08, {{XKB_KEY_BackSpace}, {}}},
            {0x09, {{XKB_KEY_Tab}, {}}},
            {0x0C, {{XKB_KEY_Clear, XKB_KEY_KP_Begin}, {}}},
            {0x0D, {{XKB_KEY_Return}, {XKB_KEY_KP_Enter, XKB_KEY_Return}}},
            {0x10, {{XKB_KEY_Shift_L}, {}}},
            {0x11, {{XKB_KEY_Control_L}, {XKB_KEY_Control_R, XKB_KEY_Control_L}}},
            {0x12, {{XKB_KEY_Alt_L}, {XKB_KEY_ISO_Level3_Shift, XKB_KEY_Alt_R, XKB_KEY_Alt_L}}},
            {0x13, {{XKB_KEY_Pause}, {}}},
            {0x14, {{XKB_KEY_Caps_Lock}, {}}},
            {0x1B, {{XKB_KEY_Escape}, {}}},
            {0x20, {{XKB_KEY_space}, {}}},
            {0x21, {{XKB_KEY_Prior}, {}}},
            {0x22, {{XKB_KEY_Next}, {}}},
            {0x23, {{XKB_KEY_End}, {}}},
            {0x24, {{XKB_KEY_Home}, {}}},
            {0x25, {{XKB_KEY_Left}, {}}},
            {0x26, {{XKB_KEY_Up}, {}}},
            {0x27, {{XKB_KEY_Right}, {}}},
            {0x28, {{XKB_KEY_Down}, {}}},
            {0x2C, {{XKB_KEY_Print}, {}}},
            {0x2D, {{XKB_KEY_Insert}, {}}},
            {0x2E, {{XKB_KEY_Delete}, {}}},
            {0x5B, {{XKB_KEY_Super_L}, {}}},
            {0x5C, {{XKB_KEY_Super_R, XKB_KEY_Super_L}, {}}},
            {0x5D, {{XKB_KEY_Menu}, {}}},
            {0x6A, {{XKB_KEY_KP_Multiply}, {}}},
            {0x6B, {{XKB_KEY_KP_Add}, {}}},
            {0x6C, {{XKB_KEY_KP_Separator}, {}}},
            {0x6D, {{XKB_KEY_KP_Subtract}, {}}},
            {0x6E, {{XKB_KEY_KP_Decimal}, {}}},
            {0x6F, {{XKB_KEY_KP_Divide}, {}}},
            {0x90, {{XKB_KEY_Num_Lock}, {}}},
            {0x91, {{XKB_KEY_Scroll_Lock}, {}}},
            {0xA0, {{XKB_KEY_Shift_L}, {}}},
            {0xA1, {{XKB_KEY_Shift_R, XKB_KEY_Shift_L}, {}}},
            {0xA2, {{XKB_KEY_Control_L}, {}}},
            {0xA3, {{XKB_KEY_Control_R, XKB_KEY_Control_L}, {}}},
            {0xA4, {{XKB_KEY_Alt_L}, {}}},
            {0xA5, {{XKB_KEY_ISO_Level3_Shift, XKB_KEY_Alt_R, XKB_KEY_Alt_L}, {}}},
            // The punctuation keys by their US labels, as virtual-key codes
            // name them.
            {0xBA, {{XKB_KEY_semicolon}, {}}},
            {0xBB, {{XKB_KEY_equal}, {}}},
            {0xBC, {{XKB_KEY_comma}, {}}},
            {0xBD, {{XKB_KEY_minus}, {}}},
            {0xBE, {{XKB_KEY_period}, {}}},
            {0xBF, {{XKB_KEY_slash}, {}}},
            {0xC0, {{XKB_KEY_grave}, {}}},
            {0xDB, {{XKB_KEY_bracketleft}, {}}},
            {0xDC, {{XKB_KEY_backslash}, {}}},
            {0xDD, {{XKB_KEY_bracketright}, {}}},
            {0xDE, {{XKB_KEY_apostrophe}, {}}},
            {0xE2, {{XKB_KEY_less}, {}}},
        };
        for (std::uint32_t digit = 0; digit <= 9; ++digit)
        {
            table[0x30 + digit] = {{XKB_KEY_0 + digit}, {}};
            table[0x60 + digit] = {{XKB_KEY_KP_0 + digit}, {}};
        }
        for (std::uint32_t letter = 0; letter < 26; ++letter)
        {
            table[0x41 + letter] = {{XKB_KEY_a + letter}, {}};
        }
        for (std::uint32_t function = 0; function < 24; ++function)
        {
            table[0x70 + function] = {{XKB_KEY_F1 + function}, {}};
        }
        return table;
    }();
    return rows;
}

// The keys without a character by their place on a PC keyboard: the same
// key on every layout, so the compositor is told the key itself.
const std::map<std::uint32_t, std::uint32_t>& EvdevKeys()
{
    static const std::map<std::uint32_t, std::uint32_t> keys = []
    {
        std::map<std::uint32_t, std::uint32_t> table = {
            {XKB_KEY_BackSpace, KEY_BACKSPACE},
            {XKB_KEY_Tab, KEY_TAB},
            {XKB_KEY_Clear, KEY_KP5},
            {XKB_KEY_KP_Begin, KEY_KP5},
            {XKB_KEY_Return, KEY_ENTER},
            {XKB_KEY_KP_Enter, KEY_KPENTER},
            {XKB_KEY_Shift_L, KEY_LEFTSHIFT},
            {XKB_KEY_Shift_R, KEY_RIGHTSHIFT},
            {XKB_KEY_Control_L, KEY_LEFTCTRL},
            {XKB_KEY_Control_R, KEY_RIGHTCTRL},
            {XKB_KEY_Alt_L, KEY_LEFTALT},
            {XKB_KEY_Alt_R, KEY_RIGHTALT},
            {XKB_KEY_ISO_Level3_Shift, KEY_RIGHTALT},
            {XKB_KEY_Pause, KEY_PAUSE},
            {XKB_KEY_Caps_Lock, KEY_CAPSLOCK},
            {XKB_KEY_Escape, KEY_ESC},
            {XKB_KEY_Prior, KEY_PAGEUP},
            {XKB_KEY_Next, KEY_PAGEDOWN},
            {XKB_KEY_End, KEY_END},
            {XKB_KEY_Home, KEY_HOME},
            {XKB_KEY_Left, KEY_LEFT},
            {XKB_KEY_Up, KEY_UP},
            {XKB_KEY_Right, KEY_RIGHT},
            {XKB_KEY_Down, KEY_DOWN},
            {XKB_KEY_Print, KEY_SYSRQ},
            {XKB_KEY_Insert, KEY_INSERT},
            {XKB_KEY_Delete, KEY_DELETE},
            {XKB_KEY_Super_L, KEY_LEFTMETA},
            {XKB_KEY_Super_R, KEY_RIGHTMETA},
            {XKB_KEY_Menu, KEY_COMPOSE},
            {XKB_KEY_Num_Lock, KEY_NUMLOCK},
            {XKB_KEY_Scroll_Lock, KEY_SCROLLLOCK},
            {XKB_KEY_KP_Multiply, KEY_KPASTERISK},
            {XKB_KEY_KP_Add, KEY_KPPLUS},
            {XKB_KEY_KP_Separator, KEY_KPCOMMA},
            {XKB_KEY_KP_Subtract, KEY_KPMINUS},
            {XKB_KEY_KP_Decimal, KEY_KPDOT},
            {XKB_KEY_KP_Divide, KEY_KPSLASH},
        };
        constexpr std::uint32_t kKeypadDigits[] = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                                                   KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
        for (std::uint32_t digit = 0; digit <= 9; ++digit)
        {
            table[XKB_KEY_KP_0 + digit] = kKeypadDigits[digit];
        }
        constexpr std::uint32_t kFunctionKeys[] = {
            KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,  KEY_F7,  KEY_F8,
            KEY_F9,  KEY_F10, KEY_F11, KEY_F12, KEY_F13, KEY_F14, KEY_F15, KEY_F16,
            KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24};
        for (std::uint32_t function = 0; function < 24; ++function)
        {
            table[XKB_KEY_F1 + function] = kFunctionKeys[function];
        }
        return table;
    }();
    return keys;
}

}  // namespace

std::vector<std::uint32_t> KeySymsForVirtualKey(std::uint32_t virtualKey, bool extended)
{
    const auto row = Rows().find(virtualKey);
    if (row == Rows().end())
    {
        return {};
    }
    if (extended && !row->second.extended.empty())
    {
        return row->second.extended;
    }
    return row->second.plain;
}

std::uint32_t KeySymForCharacter(char32_t character)
{
    return xkb_utf32_to_keysym(static_cast<std::uint32_t>(character));
}

std::optional<std::uint32_t> EvdevKeyForKeySym(std::uint32_t keysym)
{
    const auto key = EvdevKeys().find(keysym);
    if (key == EvdevKeys().end())
    {
        return std::nullopt;
    }
    return key->second;
}

}  // namespace klplatform
