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

bool LeaveOrEndQuestion::Ask(CServerClientBaseGUI& session, const SCollabConfigCloseDialog& dialog,
                             Answer answer)
{
    if (dialog.firstButton == 0)
    {
        return false;
    }
    const std::uint32_t sessionID = session.GetSessionID();
    auto box =
        std::make_shared<CMessageBoxImpl>(TranslateStringID(L"IDS_INFORMATION"),
                                          TranslateStringID(dialog.text.c_str()), 0, 0, 0, 0, 0, 0);
    if (!StartAsking(sessionID, box))
    {
        return false;
    }
    box->SetButton1ID(klshared::GetMessageBoxButtonText(dialog.firstButton, nullptr), nullptr);
    box->SetButton2ID(L"IDS_CANCEL", nullptr);
    int second = kChoiceCancelled;
    if (dialog.secondButton != 0)
    {
        box->SetButton3ID(klshared::GetMessageBoxButtonText(dialog.secondButton, nullptr), nullptr);
        second = dialog.secondMode;
    }
    const int first = dialog.firstMode;
    session.AddMessageBox(box);
    box->ShowWithCallback(
        [sessionID, first, second, answer = std::move(answer)](int button, bool)
        {
            StopAsking(sessionID);
            const int choice = button == 0 ? first : button == 2 ? second : kChoiceCancelled;
            if (answer)
            {
                answer(choice);
            }
        });
    return true;
}

}  // namespace klgui
