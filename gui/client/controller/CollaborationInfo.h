#pragma once

#include "gui/widgets/control/SCollabConfig.h"

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

class CServerClientBaseGUI;

// How closing an outgoing session's window goes, by its participants.
struct CollaborationInfo
{
    static constexpr int kNoCollaboration = 0;
    static constexpr int kMeeting = 2;
    static constexpr int kRemoteControl = 3;

    int kind = kNoCollaboration;
    // Ask the user whether to leave or to end for everybody.
    bool ask = false;
    // A remote control of two whose window closes without a question.
    bool closeWithoutQuestion = false;
    // The leave-or-end question, as the panel's close configuration has it.
    SCollabConfigCloseDialog question;
};

// Fills the record for connection modes 1 (remote control) and 9 (meeting)
// from the session's participant list, as the panel's close configuration
// (FillCollabConfig) decides. False, the record empty, while that list is
// not synchronised (or the session has none); other modes answer true with
// the record empty. Any thread.
bool GetCollaborationInfo(const klshared::CConnectParam& param, CollaborationInfo& info);

// Asks the question in an information box with its first action, Cancel
// and its second action, and waits for the answer: the chosen action's
// result (1 leave, 2 end for everybody) or 0 for Cancel, a box closed
// without an answer and a question that could not be asked (one of the
// session is open already, or it has no action). The box is one of the
// session's boxes, so it closes with the session. The main thread (the wait
// serves the main loop).
int AskEndCollaboration(CServerClientBaseGUI& session, const SCollabConfigCloseDialog& question);

}  // namespace klgui
