#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"

#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"
#include "gui/widgets/whiteboard/WhiteboardServices.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

// The screenshot request's parameters: 1 the request itself, 5 whether
// exactly the Control key was held.
constexpr std::uint8_t kScreenshotRequestParam = 1;
constexpr std::uint8_t kScreenshotControlOnlyParam = 5;
constexpr std::uint8_t kServiceCommandClass = 1;
constexpr klshared::eEventType kWhiteboardEvents[] = {klshared::EVENT_MEETING_NEW_PARTICIPANT,
                                                      klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT};

std::map<int, ToolProperties> DefaultToolProperties()
{
    // tool, thickness, font, font size, primary, secondary, no fill
    return {
        {Whiteboard::kCursor, {-1, -1, -1, -1, -1, -1, false}},
        {Whiteboard::kPencil, {1, 1, -1, -1, 5, -1, false}},
        {Whiteboard::kMarker, {2, 3, -1, -1, 6, -1, false}},
        {Whiteboard::kEraser, {3, 4, -1, -1, -1, -1, false}},
        {Whiteboard::kRectangle, {4, 0, -1, -1, 7, 0, true}},
        {Whiteboard::kEllipse, {5, 0, -1, -1, 4, 0, true}},
        {Whiteboard::kText, {6, -1, 0, 1, 7, -1, false}},
        {Whiteboard::kTextBubble, {7, -1, 3, 1, 7, -1, false}},
    };
}

}  // namespace

IKLWidgetWhiteboard::IKLWidgetWhiteboard()
    : IKLWidget(), IEventHandler(), m_toolProperties(DefaultToolProperties())
{
}

IKLWidgetWhiteboard::~IKLWidgetWhiteboard() = default;

void IKLWidgetWhiteboard::RegisterWhiteboardEvents()
{
    const auto self = std::dynamic_pointer_cast<IKLWidgetWhiteboard>(GetSelfWeak().lock());
    if (!self)
    {
        return;
    }
    for (const klshared::eEventType type : kWhiteboardEvents)
    {
        GetHub()->RegisterEvent(type, self);
    }
}

void IKLWidgetWhiteboard::UnregisterEvents(bool /*unregister*/)
{
    for (const klshared::eEventType type : kWhiteboardEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
}

void IKLWidgetWhiteboard::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    if (!live)
    {
        return;
    }
    const auto parameters = live->GetConnectParam();
    m_remoteControl =
        parameters && parameters->GetConnectionMode() == klshared::kRemoteControlConnection;
}

void IKLWidgetWhiteboard::HandleEvent(klshared::eEventType type,
                                      std::shared_ptr<klshared::CEventProperties> properties)
{
    const klhelper::ParticipantIdentifier participant(
        properties ? properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID) : 0);
    if (type == klshared::EVENT_MEETING_NEW_PARTICIPANT)
    {
        const auto manager = GetParticipantManager();
        if (!manager)
        {
            return;
        }
        if (m_whiteboardActive)
        {
            manager->AddRights(participant, kActivatedRight, kRightBits);
        }
        else
        {
            manager->RemoveRights(participant, kActivatedRight, kRightBits);
        }
        return;
    }
    const int subject = properties ? properties->GetInt(klshared::PROPERTY_STREAM_TYPE) : 0;
    const int bits = properties ? properties->GetInt(klshared::PROPERTY_RIGHT_TYPE) : 0;
    const klhelper::ParticipantIdentifier own = GetMyParticipantIdentifier();
    if (own == klhelper::InvalidParticipantIdentifier || participant.GetHigh() != own.GetHigh())
    {
        return;
    }
    const bool granted = (static_cast<std::uint32_t>(bits) & kRightBits) != 0;
    if (subject == static_cast<int>(kDrawRight))
    {
        if (const auto generator = GetRenderCommandGenerator())
        {
            generator->SetEnabled(granted);
        }
    }
    else if (subject == static_cast<int>(kOverlayRight))
    {
        const std::weak_ptr<IKLWidget> weak = GetSelfWeak();
        PostToWidgetMainThread(
            [weak, granted]
            {
                if (const auto self = std::dynamic_pointer_cast<IKLWidgetWhiteboard>(weak.lock()))
                {
                    self->SetOverlayEnabled(granted);
                }
            });
    }
}

ToolProperties* IKLWidgetWhiteboard::GetToolProperties(int tool)
{
    const auto found = m_toolProperties.find(tool);
    return found == m_toolProperties.end() ? nullptr : &found->second;
}

const ToolProperties* IKLWidgetWhiteboard::GetToolProperties(int tool) const
{
    const auto found = m_toolProperties.find(tool);
    return found == m_toolProperties.end() ? nullptr : &found->second;
}

CRect IKLWidgetWhiteboard::GetMonitorRect() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_monitorRect;
}

void IKLWidgetWhiteboard::SetMonitorRect(const CRect& rect)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_monitorRect = rect;
}

CPoint IKLWidgetWhiteboard::GetMonitorOffset() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_monitorOffset;
}

void IKLWidgetWhiteboard::SetMonitorOffset(const CPoint& offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_monitorOffset = offset;
}

std::optional<bool> IKLWidgetWhiteboard::GetOverlayState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overlayState;
}

void IKLWidgetWhiteboard::StoreOverlayState(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overlayState = enabled;
}

std::shared_ptr<CRenderCommandGenerator> IKLWidgetWhiteboard::GetRenderCommandGenerator() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generator;
}

void IKLWidgetWhiteboard::SetRenderCommandGenerator(
    std::shared_ptr<CRenderCommandGenerator> generator)
{
    std::shared_ptr<CRenderCommandGenerator> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::exchange(m_generator, std::move(generator));
    }
}

void IKLWidgetWhiteboard::CreateRenderCommandGenerator()
{
    const auto session = GetSession();
    const WhiteboardServices services = GetWhiteboardServices();
    auto generator = session ? std::make_shared<CRenderCommandGenerator>(
                                   std::weak_ptr<CServerClientBaseGUI>(session))
                             : nullptr;
    if (!generator || !services.installGenerator || !services.installGenerator(session, generator))
    {
        klhelper::Log(L"IKLWidgetWhiteboard: RenderCommandGenerator not set",
                      klhelper::LogLevelError);
        return;
    }
    SetRenderCommandGenerator(std::move(generator));
}

bool IKLWidgetWhiteboard::HasRight(std::uint32_t subject, std::uint32_t bits) const
{
    const auto manager = GetParticipantManager();
    const klhelper::ParticipantIdentifier own = GetMyParticipantIdentifier();
    if (manager && manager->HasParticipant(own))
    {
        return manager->HasRights(own, subject, bits);
    }
    return GetSessionKind() == kSessionKindOwnScreen;
}

bool IKLWidgetWhiteboard::AcceptsPartnerCommand(const klhelper::BCommand& command)
{
    const auto manager = GetParticipantManager();
    const klhelper::ParticipantIdentifier own = GetMyParticipantIdentifier();
    if (!manager || !manager->HasParticipant(own))
    {
        return true;
    }
    const klhelper::ParticipantIdentifier sender = command.GetParticipantIdentifier();
    if (manager->HasParticipant(sender) && manager->HasRights(sender, kDrawRight, kRightBits))
    {
        return true;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        first = m_refusedSenders.insert(sender.ToInt64()).second;
    }
    if (first)
    {
        klhelper::Log(
            klhelper::LogFormat(L"IKLWidgetWhiteboard: whiteboard commands of participant "
                                L"%1% without the right to draw dropped") %
                sender.ToInt64(),
            klhelper::LogLevelWarning);
    }
    return false;
}

int IKLWidgetWhiteboard::AdmittedViewMode(int requested) const
{
    if (!HasRightToCreateOverlay() && !m_remoteControl)
    {
        return kViewModeNoOverlay;
    }
    return requested;
}

void IKLWidgetWhiteboard::SendToOtherParticipants(
    const std::function<
        std::shared_ptr<klhelper::BCommand>(const klhelper::ParticipantIdentifier&)>& build)
{
    if (!m_remoteControl)
    {
        return;
    }
    const auto session = GetSession();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    const auto socket = session ? session->GetPseudoSocket() : nullptr;
    if (!manager || !socket)
    {
        return;
    }
    const klhelper::ParticipantIdentifier own = manager->GetMyParticipantIdentifier();
    for (const auto& participant : manager->GetParticipantIdentifiers())
    {
        if (participant == own)
        {
            continue;
        }
        const auto command = build(participant);
        socket->Send(*command, CRenderCommandGenerator::kSendFlags,
                     CRenderCommandGenerator::kSendMode, nullptr, 0);
    }
}

void IKLWidgetWhiteboard::SendWhiteboardState(int state)
{
    SendToOtherParticipants([state](const klhelper::ParticipantIdentifier& target)
                            { return BuildWhiteboardStateCommand(target, state); });
}

void IKLWidgetWhiteboard::NotifyToolChanged(int tool)
{
    if (tool != Whiteboard::kCursor)
    {
        return;
    }
    SendToOtherParticipants([](const klhelper::ParticipantIdentifier& target)
                            { return BuildWhiteboardDeselectToolCommand(target); });
}

WhiteboardControl IKLWidgetWhiteboard::ReadPartnerControl(const klhelper::BCommand& command) const
{
    if (!m_remoteControl)
    {
        return {};
    }
    return ReadWhiteboardControlCommand(command);
}

bool IKLWidgetWhiteboard::RequestScreenshot(bool controlOnly)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"IKLWidgetWhiteboard: no IPC link, screenshot not requested",
                      klhelper::LogLevelWarning);
        return false;
    }
    klhelper::BCommand request(kScreenshotCommandType);
    const std::uint8_t commandClass = kServiceCommandClass;
    const std::uint8_t asked = 1;
    const std::uint8_t controlFlag = controlOnly ? 1 : 0;
    request.AddParam(klhelper::BCommand::kParamCommandClass, &commandClass, 1);
    request.AddParam(kScreenshotRequestParam, &asked, 1);
    request.AddParam(kScreenshotControlOnlyParam, &controlFlag, 1);
    m_screenshotOutstanding = true;
    endpoint->SendCommand(request, kDesktopProcessMask);
    return true;
}

void IKLWidgetWhiteboard::ReceivedScreenshotCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return;
    }
    // Only the answer to this widget's own request opens the save panel.
    if (!m_screenshotOutstanding.exchange(false))
    {
        klhelper::Log(L"IKLWidgetWhiteboard: screenshot answer without a request ignored",
                      klhelper::LogLevelWarning);
        return;
    }
    ScreenshotPicture picture;
    if (ReadScreenshotAnswer(*command, picture) != ScreenshotAnswerResult::kOk)
    {
        return;
    }
    SaveScreenshot(picture);
}

}  // namespace klgui
