#include "platform/desktop/VirtualKeySymbols.h"

#include <X11/keysym.h>

#include <map>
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
            {0x08, {{XK_BackSpace}, {}}},
            {0x09, {{XK_Tab}, {}}},
            {0x0C, {{XK_Clear, XK_KP_Begin}, {}}},
            {0x0D, {{XK_Return}, {XK_KP_Enter, XK_Return}}},
            {0x10, {{XK_Shift_L}, {}}},
            {0x11, {{XK_Control_L}, {XK_Control_R, XK_Control_L}}},
            {0x12, {{XK_Alt_L}, {XK_ISO_Level3_Shift, XK_Alt_R, XK_Alt_L}}},
            {0x13, {{XK_Pause}, {}}},
            {0x14, {{XK_Caps_Lock}, {}}},
            {0x1B, {{XK_Escape}, {}}},
            {0x20, {{XK_space}, {}}},
            {0x21, {{XK_Prior}, {}}},
            {0x22, {{XK_Next}, {}}},
            {0x23, {{XK_End}, {}}},
            {0x24, {{XK_Home}, {}}},
            {0x25, {{XK_Left}, {}}},
            {0x26, {{XK_Up}, {}}},
            {0x27, {{XK_Right}, {}}},
            {0x28, {{XK_Down}, {}}},
            {0x2C, {{XK_Print}, {}}},
            {0x2D, {{XK_Insert}, {}}},
            {0x2E, {{XK_Delete}, {}}},
            {0x5B, {{XK_Super_L}, {}}},
            {0x5C, {{XK_Super_R, XK_Super_L}, {}}},
            {0x5D, {{XK_Menu}, {}}},
            {0x6A, {{XK_KP_Multiply}, {}}},
            {0x6B, {{XK_KP_Add}, {}}},
            {0x6C, {{XK_KP_Separator}, {}}},
            {0x6D, {{XK_KP_Subtract}, {}}},
            {0x6E, {{XK_KP_Decimal}, {}}},
            {0x6F, {{XK_KP_Divide}, {}}},
            {0x90, {{XK_Num_Lock}, {}}},
            {0x91, {{XK_Scroll_Lock}, {}}},
            {0xA0, {{XK_Shift_L}, {}}},
            {0xA1, {{XK_Shift_R, XK_Shift_L}, {}}},
            {0xA2, {{XK_Control_L}, {}}},
            {0xA3, {{XK_Control_R, XK_Control_L}, {}}},
            {0xA4, {{XK_Alt_L}, {}}},
            {0xA5, {{XK_ISO_Level3_Shift, XK_Alt_R, XK_Alt_L}, {}}},
            // The punctuation keys by their US labels, as virtual-key codes
            // name them.
            {0xBA, {{XK_semicolon}, {}}},
            {0xBB, {{XK_equal}, {}}},
            {0xBC, {{XK_comma}, {}}},
            {0xBD, {{XK_minus}, {}}},
            {0xBE, {{XK_period}, {}}},
            {0xBF, {{XK_slash}, {}}},
            {0xC0, {{XK_grave}, {}}},
            {0xDB, {{XK_bracketleft}, {}}},
            {0xDC, {{XK_backslash}, {}}},
            {0xDD, {{XK_bracketright}, {}}},
            {0xDE, {{XK_apostrophe}, {}}},
            {0xE2, {{XK_less}, {}}},
        };
        for (std::uint32_t digit = 0; digit <= 9; ++digit)
        {
            table[0x30 + digit] = {{XK_0 + digit}, {}};
            table[0x60 + digit] = {{XK_KP_0 + digit}, {}};
        }
        for (std::uint32_t letter = 0; letter < 26; ++letter)
        {
            table[0x41 + letter] = {{XK_a + letter}, {}};
        }
        for (std::uint32_t function = 0; function < 24; ++function)
        {
            table[0x70 + function] = {{XK_F1 + function}, {}};
        }
        return table;
    }();
    return rows;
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

}  // namespace klplatform
