// The outgoing session's information boxes: the notice that the partner
// cannot send its computer's sound, and the question a session window asks
// before it closes.

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/system/SystemInformation.h"
#include "gui/client/controller/CClient.h"
#include "gui/widgets/control/LeaveOrEndQuestion.h"
#include "gui/widgets/control/SCollabConfig.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/connect/CConnectParam.h"
#include "session/media/SessionMedia.h"

namespace klgui
{
namespace
{

// The partner's capability bit that says it sends its computer's sound.
constexpr std::uint32_t kPartnerSendsRemoteAudio = 0x20;

}  // namespace

void CClient::ShowFeatureNotAvailable()
{
    const auto param = GetConnectParam();
    if (param && (param->incomingSession.partnerCapabilities & kPartnerSendsRemoteAudio) != 0)
    {
        if (GetRemoteAudioReceiver())
        {
            EnableRemoteAudio();
        }
        return;
    }
    auto box = klshared::CIPCMessageBox::Create(
        L"IDS_FEATURE_NOT_AVAILABLE", L"IDS_FEATURE_NOT_AVAILABLE_INFORMATION", 1, 0, 0, 0, 0, 1);
    box->SetButton1ID(L"IDS_OK", nullptr);
    box->SetButton2ID(
        L"IDS_MORE_INFORMATION",
        [] { klhelper::OpenURL(TranslateStringID(L"IDS_FEATURE_NOT_AVAILABLE_LINK_RC")); });
    // Shown without waiting for the answer: the window's main thread asks,
    // and the interface that shows the box answers on that same thread.
    // Nothing here depends on the answer; the buttons act themselves.
    box->ShowModalAsync(nullptr);
}

bool CClient::ShowCloseDialog(const SCollabConfigCloseDialog& dialog, CloseDialogResult result)
{
    return LeaveOrEndQuestion::Ask(*this, dialog, std::move(result));
}

int CClient::ShowCloseDialogModal(const SCollabConfigCloseDialog& dialog)
{
    return LeaveOrEndQuestion::AskModal(*this, dialog);
}

}  // namespace klgui
