#include "gui/widgets/control/LeaveOrEndQuestion.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/records/IMessageBox.h"

namespace klgui
{
namespace
{

std::mutex g_askingMutex;
// The open question of each session that asks one.
std::map<std::uint32_t, std::weak_ptr<CMessageBoxImpl>> g_asking;

bool StartAsking(std::uint32_t sessionID, const std::shared_ptr<CMessageBoxImpl>& box)
{
    std::lock_guard<std::mutex> lock(g_askingMutex);
    auto& entry = g_asking[sessionID];
    if (!entry.expired())
    {
        return false;
    }
    entry = box;
    return true;
}

void StopAsking(std::uint32_t sessionID)
{
    std::lock_guard<std::mutex> lock(g_askingMutex);
    g_asking.erase(sessionID);
}

}  // namespace

bool LeaveOrEndQuestion::IsAsking(std::uint32_t sessionID)
{
    return GetQuestionBox(sessionID) != nullptr;
}

std::shared_ptr<CMessageBoxImpl> LeaveOrEndQuestion::GetQuestionBox(std::uint32_t sessionID)
{
    std::lock_guard<std::mutex> lock(g_askingMutex);
    const auto found = g_asking.find(sessionID);
    return found == g_asking.end() ? nullptr : found->second.lock();
}

namespace
{

// The session's question box, registered as its open question and with its
// message boxes; empty when nothing may be asked.
std::shared_ptr<CMessageBoxImpl> MakeQuestion(CServerClientBaseGUI& session,
                                              const SCollabConfigCloseDialog& dialog)
{
    if (dialog.firstButton == 0)
    {
        return nullptr;
    }
    auto box =
        std::make_shared<CMessageBoxImpl>(TranslateStringID(L"IDS_INFORMATION"),
                                          TranslateStringID(dialog.text.c_str()), 0, 0, 0, 0, 0, 0);
    if (!StartAsking(session.GetSessionID(), box))
    {
        return nullptr;
    }
    box->SetButton1ID(klshared::GetMessageBoxButtonText(dialog.firstButton, nullptr), nullptr);
    box->SetButton2ID(L"IDS_CANCEL", nullptr);
    if (dialog.secondButton != 0)
    {
        box->SetButton3ID(klshared::GetMessageBoxButtonText(dialog.secondButton, nullptr), nullptr);
    }
    session.AddMessageBox(box);
    return box;
}

// The first answer for button 0, the second (when the dialog has one) for
// button 2, Cancel for anything else.
int ChoiceOf(const SCollabConfigCloseDialog& dialog, int button)
{
    if (button == 0)
    {
        return dialog.firstMode;
    }
    if (button == 2 && dialog.secondButton != 0)
    {
        return dialog.secondMode;
    }
    return LeaveOrEndQuestion::kChoiceCancelled;
}

}  // namespace

bool LeaveOrEndQuestion::Ask(CServerClientBaseGUI& session, const SCollabConfigCloseDialog& dialog,
                             Answer answer)
{
    const auto box = MakeQuestion(session, dialog);
    if (!box)
    {
        return false;
    }
    const std::uint32_t sessionID = session.GetSessionID();
    box->ShowWithCallback(
        [sessionID, dialog, answer = std::move(answer)](int button, bool)
        {
            StopAsking(sessionID);
            if (answer)
            {
                answer(ChoiceOf(dialog, button));
            }
        });
    return true;
}

int LeaveOrEndQuestion::AskModal(CServerClientBaseGUI& session,
                                 const SCollabConfigCloseDialog& dialog)
{
    const auto box = MakeQuestion(session, dialog);
    if (!box)
    {
        return kChoiceCancelled;
    }
    const int button = box->ShowModal();
    StopAsking(session.GetSessionID());
    return ChoiceOf(dialog, button);
}

}  // namespace klgui
