#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

// One answer of the leave-or-end question: its button title (string id),
// button kind and the choice it stands for (1 leave, 2 end for everybody).
struct CollaborationAction
{
    std::wstring titleId;
    int buttonKind = 0;
    int result = 0;
};

// The leave-or-end question a session asks when its panel closes it.
struct CollaborationQuestion
{
    std::wstring textId;
    std::vector<CollaborationAction> actions;
};

// What a panel needs to decide how closing a session goes.
struct CloseDialogInfo
{
    // Up to this many participants, ending the session ends it for everybody
    // without asking.
    std::int32_t participantLimit = 0;
    // Show the close confirmation.
    bool ask = false;
    // More participants than the two ends of a session take part.
    bool severalParticipants = false;
    CollaborationQuestion question;
};

// Fills the record for connection modes 1 (remote control) and 9 (meeting)
// from the session's participant list; other modes, and a session without a
// participant manager, leave it empty and succeed. False while the list is
// not yet synchronised. Any thread.
bool GetCloseDialogInfo(const klshared::CConnectParam& param, CloseDialogInfo& info);

}  // namespace klgui
