#pragma once

#include <cstdint>
#include <string>

#include "gui/widgets/shared/JoinRequestTexts.h"

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

// What a session's collaboration dialog offers when its panel closes it:
// the question, and two answers each with its caption (a button kind of
// the message boxes, IMessageBox.h) and the close mode it yields (1 leave,
// 2 end for everybody). The box puts Cancel between the two; a second
// caption of 0 means there is no second answer.
struct SCollabConfigCloseDialog
{
    bool show = false;
    std::wstring text;
    int firstButton = 0;
    int firstMode = 0;
    int secondButton = 0;
    int secondMode = 0;
};

// How closing one session goes (the close action of its control panel).
struct SCollabConfig
{
    // Up to this many participants, a session in all-capabilities mode is
    // ended for everybody; above it, left.
    std::uint32_t threshold = 0;
    // The close confirmation comes first.
    bool ask = false;
    SCollabConfigCloseDialog dialog;
    // The join-request texts of remote control or of meetings, for the
    // session window's other boxes.
    PocketmeetTextTable joinTexts;
};

// Fills `config` for remote control (mode 1) and meetings (mode 9) from the
// session's participant list and this end's roles; other modes keep the
// defaults. False, leaving `config` untouched, while the participant list
// is not synchronised. A session without a participant list keeps the
// defaults too: it never synchronises, and its close must not be refused
// for good. Any thread.
bool FillCollabConfig(const klshared::CConnectParam& param, SCollabConfig& config);

}  // namespace klgui
