// The session's classic file-transfer window: opening it under the
// session's access rules and showing it.
#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/AccessSubjects.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/mainwindow/session/CFileTransferWindowClient.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{
namespace
{
constexpr std::uint32_t kFileTransferOnlyMode = 5;
constexpr int kAccessAfterConfirmation = 1;
constexpr int kAccessDenied = 2;
constexpr std::uint8_t kAnswerSubject = 1;
constexpr std::uint8_t kAnswerGranted = 2;
// The session value that tells the network side a file transfer runs.
constexpr std::uint32_t kFileTransferSessionValue = 50;
}  // namespace

int CClient::OpenFileTransfer()
{
    const int access = GetAccessControl().GetFileTransfer();
    if (access == kAccessDenied)
    {
        // The refusal box, without any traffic.
        SetAccessPending(SubjectFileTransfer, true);
        klhelper::BCommand refusal(22, 4, nullptr);
        refusal.AddParamUInt(kAnswerSubject, SubjectFileTransfer);
        const std::uint8_t no = 0;
        refusal.AddParam(kAnswerGranted, &no, 1);
        ReceivedAskConfirmation(refusal);
        return 0;
    }
    const auto connectParam = GetConnectParam();
    if (access == kAccessAfterConfirmation &&
        GetClientRemoteState()->remoteAccessControlSupported().Get() && !m_fileTransferGranted)
    {
        RequestAccess(SubjectFileTransfer);
        if (connectParam && connectParam->GetConnectionMode() == kFileTransferOnlyMode)
        {
            auto box = klshared::CIPCMessageBox::Create(L"IDS_ACCESS_ACCESSCONTROL_CAPTION",
                                                        L"IDS_ACCESS_WAITFORCONFIRMATION", 0, 0, 0,
                                                        0, 0, 0);
            box->SetButton1ID(L"IDS_OK", nullptr);
            AddMessageBox(box);
            box->Show();
        }
        SetAccessPending(SubjectFileTransfer, true);
        return 0;
    }
    m_fileTransferGranted = false;
    if (const auto socket = GetPseudoSocket())
    {
        socket->SetSessionValue(kFileTransferSessionValue, 1);
    }
    ShowFiletransfer();
    return 1;
}

int CClient::ShowFiletransfer()
{
    std::shared_ptr<CFileTransferWindowClient> window;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        window = m_fileTransferWindow;
    }
    if (window && window->HasWindow())
    {
        window->ShowWindow();
        return 1;
    }
    window = CFileTransferWindowClient::CreateInstalled(GetSelfReference());
    SetFileTransferWindow(window);
    if (window &&
        window->InitiateSession(GetParticipantIdentifier(), GetDataTransceiverManagerPtr()))
    {
        window->ShowWindow();
        RefreshSessionListWidget();
    }
    else
    {
        klhelper::Log(L"CClient::ShowFiletransfer(): Call to InitiateSession failed! ",
                      klhelper::LogLevelError);
    }
    return 1;
}

void CClient::OpenFileTransferAfterConnectionInfo()
{
    if (const auto window = GetFileTransferWindow())
    {
        window->OnConnectionInfoReceived();
    }
    const auto connectParam = GetConnectParam();
    if (!connectParam || connectParam->GetConnectionMode() != kFileTransferOnlyMode ||
        GetClientRemoteState()->remoteAccessControlSupported().Get())
    {
        return;
    }
    PostShowFiletransfer();
}

void CClient::ShowFiletransferWindow()
{
    ShowFiletransfer();
}

void CClient::PostShowFiletransfer()
{
    PostStepToMainThread(&CClient::ShowFiletransferWindow, L"opens the file-transfer window");
}

std::shared_ptr<CFileTransferWindowClient> CClient::GetFileTransferWindow() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_fileTransferWindow;
}

}  // namespace klgui
