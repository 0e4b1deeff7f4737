// Partner commands that the controller hands on to the neighbours of the
// session: the chat and audio-conference widgets, the data transceiver, the
// remote-audio receiver, the incoming side, and the partner's notices that
// only need a box.
#include <mutex>
#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/client/controller/CClient.h"
#include "gui/widgets/WidgetCommands.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/connect/CConnectParam.h"
#include "session/media/SessionMedia.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

namespace
{
constexpr std::uint32_t kForwardFileTransferMode = 5;
constexpr std::uint32_t kForwardVpnMode = 6;
constexpr std::uint8_t kForwardChatText = 0;
constexpr std::uint8_t kForwardClientControlValue = 1;
constexpr std::uint8_t kForwardFileSharingReady = 2;
constexpr std::uint8_t kForwardRemoteAudioData = 73;
// How the session's chat and audio-conference widgets are shown: flashed
// when expanded or hidden.
constexpr int kForwardShowFlags =
    CWidgetManager::kShowFlashIfExpanded | CWidgetManager::kShowFlashIfHidden;

std::mutex g_clientControlMutex;
CClient::ClientControlHandler g_clientControl;

}  // namespace

void CClient::SetClientControlHandler(ClientControlHandler handler)
{
    std::lock_guard<std::mutex> lock(g_clientControlMutex);
    g_clientControl = std::move(handler);
}

void CClient::ReceivedChatMessage(const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto connectParam = GetConnectParam();
    if (!connectParam || connectParam->GetConnectionMode() == kForwardFileTransferMode ||
        connectParam->GetConnectionMode() == kForwardVpnMode)
    {
        return;
    }
    const std::wstring text = command->GetParamString(kForwardChatText).second;
    const auto self = GetSelfReference().lock();
    if (!self)
    {
        return;
    }
    const auto manager = CWidgetManager::GetInstance();
    std::shared_ptr<IKLWidget> chat = manager->GetWidget(kWidgetTypeChat, self);
    if (!chat)
    {
        chat = manager->CreateClientWidget(kWidgetTypeChat, self, false, true, true, false);
        if (!chat)
        {
            klhelper::Log(
                L"CClient: no chat widget could be made, the partner's chat message "
                L"is dropped",
                klhelper::LogLevelWarning);
            return;
        }
    }
    if (!text.empty())
    {
        DeliverChatMessage(*chat, *command);
        manager->ShowWidget(chat, kForwardShowFlags);
    }
}

void CClient::ForwardToDataTransceiver(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!ForwardDataTransceiverCommand(command))
    {
        klhelper::Log(klhelper::LogFormat(L"CClient::Received_KLCommand %1%: "
                                          L"GetDataTransceiverManagerPtr returned null") %
                          static_cast<int>(command->GetCommandType()),
                      klhelper::LogLevelError);
    }
}

void CClient::OnDataTransceiverInit(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple ready = command.GetParam(kForwardFileSharingReady);
    if (ready.Length() == 0 || ready.Data()[0] != 1)
    {
        return;
    }
    CompleteFileSharingSetup();
}

void CClient::ShowPartnerNotice(const wchar_t* captionId, const wchar_t* textId)
{
    auto box = klshared::CIPCMessageBox::Create(captionId, textId, 0, 0, 0, 0, 0,
                                                klshared::IMessageBox::kNoAnswer);
    box->SetButton1ID(L"IDS_OK", nullptr);
    // The session's handler closes the box when the session ends.
    AddMessageBox(box);
    box->Show();
}

void CClient::ShowMediaWidget()
{
    const auto connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    const auto widget = GetAudioConferenceWidget();
    if (!widget)
    {
        klhelper::Log(L"CClient: no audio-conference widget could be made for the partner's voice",
                      klhelper::LogLevelWarning);
        return;
    }
    CWidgetManager::GetInstance()->ShowWidget(widget, kForwardShowFlags);
    // The partner learns that this side can speak.
    widget->SendVoiceCapability();
}

void CClient::ShowVoiceWidget()
{
    if (const auto widget = GetAudioConferenceWidget())
    {
        CWidgetManager::GetInstance()->ShowWidget(widget, kForwardShowFlags);
    }
}

std::shared_ptr<KLWidgetAudioConference> CClient::GetAudioConferenceWidget()
{
    const auto self = GetSelfReference().lock();
    if (!self)
    {
        return nullptr;
    }
    const auto manager = CWidgetManager::GetInstance();
    std::shared_ptr<IKLWidget> widget = manager->GetWidget(kWidgetTypeAudioConference, self);
    if (!widget)
    {
        widget =
            manager->CreateClientWidget(kWidgetTypeAudioConference, self, false, true, true, false);
    }
    return std::dynamic_pointer_cast<KLWidgetAudioConference>(widget);
}

void CClient::HandleNewRemoteFileInFileShareWidget()
{
    const auto participants = GetParticipantManager();
    if (!participants ||
        !participants->CanParticipantRight11(participants->GetMyParticipantIdentifier()))
    {
        return;
    }
    const auto self = GetSelfReference().lock();
    if (!self)
    {
        return;
    }
    const auto manager = CWidgetManager::GetInstance();
    if (!manager->GetWidget(kWidgetTypeFileShare, self) &&
        !manager->CreateClientWidget(kWidgetTypeFileShare, self, false, true, true, false))
    {
        klhelper::Log(L"CClient: no file-share widget could be made for the partner's file",
                      klhelper::LogLevelWarning);
    }
}

void CClient::ForwardClientControl(const klhelper::BCommand& command)
{
    ClientControlHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_clientControlMutex);
        handler = g_clientControl;
    }
    if (!handler)
    {
        klhelper::Log(L"CClient: no incoming side takes the partner's client-control command",
                      klhelper::LogLevelWarning);
        return;
    }
    // The command acts on the incoming side's session that it names: only
    // this session's own, so that a partner cannot reach another session.
    const std::uint32_t named = command.GetParamUInt(klhelper::ipclink::ParamSessionId).second;
    if (named != GetSessionID())
    {
        klhelper::Log(klhelper::LogFormat(L"CClient: client-control command for session %1% "
                                          L"ignored in session %2%") %
                          named % GetSessionID(),
                      klhelper::LogLevelWarning);
        return;
    }
    handler(named, command.GetParamUInt(kForwardClientControlValue).second);
}

void CClient::ForwardRemoteAudio(const klhelper::BCommand& command)
{
    const auto receiver = GetRemoteAudioReceiver();
    if (!receiver)
    {
        return;
    }
    if (command.GetCommandType() == kForwardRemoteAudioData)
    {
        receiver->HandleAudioData(command);
    }
    else
    {
        receiver->HandleInitCommand(command);
    }
}

}  // namespace klgui
