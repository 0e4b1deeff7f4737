#include "gui/widgets/whiteboard/CKLWidgetWhiteboardMac.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/ICommandRenderer.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"
#include "gui/widgets/whiteboard/WhiteboardLocalRenderer.h"
#include "gui/widgets/whiteboard/WhiteboardServices.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

CKLWidgetWhiteboardMac::CKLWidgetWhiteboardMac(std::weak_ptr<IControl> control, bool collapsed)
    : MacWidget(kWidgetTypeWhiteboard, std::move(control), kResizeMode, collapsed)
{
    IKLWidgetView::SetViewMode(kViewModeHidden);
}

CKLWidgetWhiteboardMac::~CKLWidgetWhiteboardMac() = default;

std::shared_ptr<KLWidgetWhiteboardMediator> CKLWidgetWhiteboardMac::WhiteboardMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetWhiteboardMediator>(GetMediator());
}

void CKLWidgetWhiteboardMac::Hide(bool remember)
{
    MacWidget::Hide(remember);
    if (remember && GetViewMode() == kViewModeActive)
    {
        SetViewMode(kViewModeHidden);
    }
}

void CKLWidgetWhiteboardMac::Unhide(bool onlyIfShownBefore)
{
    MacWidget::Unhide(onlyIfShownBefore);
    if (onlyIfShownBefore && IsWhiteboardRemoteControl())
    {
        SetViewMode(kViewModeHidden);
        InitContent();
    }
}

void CKLWidgetWhiteboardMac::SetViewMode(int mode)
{
    IKLWidgetView::SetViewMode(AdmittedViewMode(mode));
}

void CKLWidgetWhiteboardMac::OnViewModeChanged()
{
    const int mode = GetViewMode();
    if (mode == kViewModeActive && !IsContentInitialised() && IsCollapsed())
    {
        SetCollapsed(false);
    }
    const bool mayCreateOverlay = HasRightToCreateOverlay();
    const bool drawingAllowed =
        mode == kViewModeActive || (mode == kViewModeNoOverlay && !mayCreateOverlay);
    SetWhiteboardActive(drawingAllowed);
    // While drawing is allowed here, every other participant holds the
    // activated right.
    if (const auto manager = GetParticipantManager())
    {
        const klhelper::ParticipantIdentifier own = GetMyParticipantIdentifier();
        for (const auto& participant : manager->GetParticipantIdentifiers())
        {
            if (participant == own)
            {
                continue;
            }
            if (drawingAllowed)
            {
                manager->AddRights(participant, kActivatedRight, kRightBits);
            }
            else
            {
                manager->RemoveRights(participant, kActivatedRight, kRightBits);
            }
        }
    }
    if (drawingAllowed && !GetRenderCommandGenerator() && !mayCreateOverlay)
    {
        CreateRenderCommandGenerator();
    }
    const auto mediator = WhiteboardMediator();
    if (m_renderer && mayCreateOverlay && mediator)
    {
        mediator->SetWhiteboardOverlayVisible(drawingAllowed);
    }
    if (const auto generator = GetRenderCommandGenerator(); generator && HasRightToDraw())
    {
        generator->SetEnabled(drawingAllowed);
    }
    if (mediator)
    {
        mediator->UpdateState();
    }
}

void CKLWidgetWhiteboardMac::OnWidgetMenuItem(std::uint32_t identifier)
{
    klhelper::Log(
        klhelper::LogFormat(L"CKLWidgetWhiteboardMac::OnWidgetMenuItem(): Unknown cmdID %1%") %
            identifier,
        klhelper::LogLevelWarning);
}

void CKLWidgetWhiteboardMac::InitContent()
{
    const std::optional<bool> overlay = GetOverlayState();
    SetOverlayEnabled(overlay ? *overlay : HasRightToCreateOverlay());
    SetToolType(Whiteboard::kCursor);
    const auto mediator = WhiteboardMediator();
    if (mediator)
    {
        mediator->SetWhiteboardOverlayVisible(false);
        mediator->UpdateState();
    }
    MacWidget::InitContent();
}

void CKLWidgetWhiteboardMac::SetSessionKind(int kind)
{
    if (kind != GetSessionKind())
    {
        // The side whose screen is shown (kind 1) draws into its own
        // overlay; the viewing side (kind 2) sends its strokes. While this
        // process holds an incoming meeting, the overlay belongs to the
        // participant with the right to create one, which the session's
        // direction does not change.
        const WhiteboardServices services = GetWhiteboardServices();
        const bool inIncomingMeeting =
            services.hasIncomingMeetingSession && services.hasIncomingMeetingSession();
        if ((kind == 1 || kind == 2) && !inIncomingMeeting)
        {
            const bool overlay = kind == 1;
            PostToMain<CKLWidgetWhiteboardMac>([overlay](CKLWidgetWhiteboardMac& self)
                                               { self.SetOverlayEnabled(overlay); });
        }
    }
    MacWidget::SetSessionKind(kind);
}

void CKLWidgetWhiteboardMac::HandleEvent(klshared::eEventType type,
                                         std::shared_ptr<klshared::CEventProperties> properties)
{
    IKLWidgetWhiteboard::HandleEvent(type, properties);
    if (type != klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT || !properties ||
        properties->GetInt(klshared::PROPERTY_STREAM_TYPE) !=
            static_cast<std::int32_t>(kActivatedRight))
    {
        return;
    }
    const klhelper::ParticipantIdentifier participant(
        properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
    if (participant == GetMyParticipantIdentifier() && !IsWhiteboardActivated())
    {
        PostToMain<CKLWidgetWhiteboardMac>([](CKLWidgetWhiteboardMac& self)
                                           { self.SetToolType(Whiteboard::kCursor); });
    }
}

void CKLWidgetWhiteboardMac::ReceivedDrawCommand(const klhelper::BCommand& command)
{
    auto copy = std::make_shared<klhelper::BCommand>(command);
    PostToMain<CKLWidgetWhiteboardMac>([copy](CKLWidgetWhiteboardMac& self)
                                       { self.DrawReceivedCommand(*copy); });
}

void CKLWidgetWhiteboardMac::ExpandForFirstDrawing()
{
    if (IsCollapsed() && !IsContentInitialised())
    {
        SetCollapsed(false);
    }
}

void CKLWidgetWhiteboardMac::DrawReceivedCommand(const klhelper::BCommand& command)
{
    if (!AcceptsPartnerCommand(command))
    {
        return;
    }
    if (command.HasParam(whiteboard_command::kParamKind))
    {
        const auto drawing = ParseWhiteboardDrawCommand(command);
        if (IsCollapsed() && !IsContentInitialised())
        {
            ExpandForFirstDrawing();
            SetViewMode(kViewModeActive);
        }
        if (m_renderer && drawing)
        {
            m_renderer->Render(drawing);
        }
        return;
    }
    const WhiteboardControl control = ReadPartnerControl(command);
    switch (control.action)
    {
        case WhiteboardControl::Action::kTakeState:
            ExpandForFirstDrawing();
            SetViewMode(control.state);
            break;
        case WhiteboardControl::Action::kDeselectTool:
            SetToolType(Whiteboard::kCursor);
            break;
        case WhiteboardControl::Action::kNone:
            break;
    }
}

void CKLWidgetWhiteboardMac::SetOverlayEnabled(bool enabled)
{
    const std::optional<bool> current = GetOverlayState();
    if (current && *current == enabled)
    {
        return;
    }
    const auto mediator = WhiteboardMediator();
    if (enabled)
    {
        m_renderer = MakeWhiteboardLocalRenderer(mediator.get());
        if (m_renderer)
        {
            SetRenderCommandGenerator(std::make_shared<CRenderCommandGenerator>(
                std::weak_ptr<ICommandRenderer>(m_renderer)));
            if (GetViewMode() == kViewModeNoOverlay)
            {
                SetViewMode(kViewModeActive);
            }
        }
    }
    else
    {
        CreateRenderCommandGenerator();
        m_renderer.reset();
        if (mediator)
        {
            mediator->SetWhiteboardOverlayVisible(false);
        }
        SetViewMode(IsWhiteboardRemoteControl() ? kViewModeActive : kViewModeNoOverlay);
    }
    StoreOverlayState(enabled);
}

std::shared_ptr<ICommandRenderer> CKLWidgetWhiteboardMac::GetLocalRenderer() const
{
    return m_renderer;
}

void CKLWidgetWhiteboardMac::ShowRefusal(const wchar_t* textId)
{
    if (const auto mediator = WhiteboardMediator())
    {
        mediator->UpdateState();
    }
    ShowMessageBox(TranslateStringID(textId), TranslateStringID(L"IDS_WHITEBOARD_REFUSED_CAPTION"));
}

void CKLWidgetWhiteboardMac::SetToolType(int tool)
{
    const auto mediator = WhiteboardMediator();
    if (mediator && mediator->IsVideoChat())
    {
        ShowRefusal(L"IDS_WHITEBOARD_DISABLED_VIDEOCHAT");
        return;
    }
    if (tool != Whiteboard::kCursor)
    {
        if (IsWhiteboardRemoteControl() && HasRightToDraw())
        {
            SetViewMode(kViewModeActive);
            SendWhiteboardState(kViewModeActive);
            if (mediator)
            {
                mediator->UpdateState();
            }
        }
        else if (!HasRightToCreateOverlay() && (!HasRightToDraw() || !IsWhiteboardActivated()))
        {
            ShowRefusal(L"IDS_WHITEBOARD_DRAWING_NOT_POSSIBLE");
            return;
        }
        if (GetViewMode() != kViewModeActive)
        {
            SetViewMode(kViewModeActive);
        }
        if (tool == Whiteboard::kClearOverlay)
        {
            if (mediator)
            {
                mediator->ClearOverlay();
            }
            return;
        }
    }
    const int selected = tool == Whiteboard::kSaveOverlay ? Whiteboard::kCursor : tool;
    const bool drawingBefore = IsToolSelected();
    SetToolNumber(selected);
    if (drawingBefore != IsToolSelected())
    {
        if (const auto hub = klshared::CEventHub::GetInstance())
        {
            hub->RaiseEvent(klshared::EVENT_WHITEBOARD_MODE_CHANGED,
                            std::make_shared<klshared::CEventProperties>());
        }
    }
    if (const auto generator = GetRenderCommandGenerator())
    {
        generator->SetTool(selected, GetToolProperties(selected));
    }
    if (tool == Whiteboard::kSaveOverlay && mediator)
    {
        mediator->SaveOverlay();
    }
}

void CKLWidgetWhiteboardMac::SaveScreenshot(const ScreenshotPicture& picture)
{
    auto copy = std::make_shared<ScreenshotPicture>(picture);
    PostToMain<CKLWidgetWhiteboardMac>(
        [copy](CKLWidgetWhiteboardMac& self)
        {
            if (const auto mediator = self.WhiteboardMediator())
            {
                mediator->SaveScreenshot(*copy);
                mediator->UpdateState();
            }
        });
}

}  // namespace klgui
