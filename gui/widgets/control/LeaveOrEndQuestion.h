#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gui/widgets/control/SCollabConfig.h"

namespace klgui
{

class CMessageBoxImpl;
class CServerClientBaseGUI;

// A session's leave-or-end question: an information box with the question,
// the first answer, Cancel and the second answer (when there is one). The
// answer is the chosen button's close mode (1 leave, 2 end for everybody)
// or 0 for Cancel and a box closed without answer. The box belongs to the
// session's message boxes, so it closes with the session.
//
// Threads: any thread asks; the answer runs on the main thread, once. While
// a question of a session is shown, a second one for it is not asked.
class LeaveOrEndQuestion
{
public:
    using Answer = std::function<void(int choice)>;
    static constexpr int kChoiceCancelled = 0;

    // False, and nothing shown, while the session's question is open or when
    // the dialog has no first answer.
    static bool Ask(CServerClientBaseGUI& session, const SCollabConfigCloseDialog& dialog,
                    Answer answer);
    // The same question, waited for: the answer, or 0 when nothing was asked
    // (a question of the session is open, the dialog has no first answer).
    // On the main thread the box's loop runs until it is answered.
    static int AskModal(CServerClientBaseGUI& session, const SCollabConfigCloseDialog& dialog);
    static bool IsAsking(std::uint32_t sessionID);
    // The box of the session's open question; empty when none is open.
    static std::shared_ptr<CMessageBoxImpl> GetQuestionBox(std::uint32_t sessionID);
};

}  // namespace klgui
