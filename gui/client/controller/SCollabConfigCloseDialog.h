#pragma once

#include <string>

namespace klgui
{

// What a session window's close question shows: the message (a string id)
// and two answers, each a button kind of the message boxes (1 OK, 2 Cancel,
// 31 end meeting, 32 leave meeting, 38 end remote control, 39 leave remote
// control...) with the close mode it yields (0 nothing, 1 leave, 2 end for
// everybody). The first answer is the box's first button, Cancel the second,
// the third answer (kind 0: none) the third. A plain value.
struct SCollabConfigCloseDialog
{
    std::wstring messageId;
    int firstButtonKind = 0;
    int firstValue = 0;
    int thirdButtonKind = 0;
    int thirdValue = 0;
};

}  // namespace klgui
