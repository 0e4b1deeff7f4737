#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klgui
{

// A confirmation the desktop process asks the signed-in user for (control
// type 26), read from the command it serialised into parameter 2. Fields by
// the parameters of that command: 2 the image address, 3 a replacement text,
// 4 the message, 5 the title, 7 the sound, 9 the account ID.
struct QuickAccessBox
{
    std::wstring title;
    std::wstring message;
    klhelper::ByteArrayTuple imageAddress;
    std::uint32_t accountID = 0;
    std::uint32_t sound = 0;
    // In this order: the account ID in decimal, then the replacement text.
    std::vector<std::wstring> replacements;
    // A countdown ("MsgBoxDefaultTimeout"); 0 none.
    int countdownSeconds = 0;

    // Throws klhelper::CException when the bytes are not a command.
    static QuickAccessBox Read(const klhelper::ByteArrayTuple& serialised);
};

}  // namespace klgui
