#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/widgets/WidgetCommands.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"
#include "gui/widgets/whiteboard/WhiteboardServices.h"
#include "gui/widgets/whiteboard/commands/IWhiteboardCommand.h"
#include "gui/widgets/whiteboard/commands/WhiteboardControlCommand.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWhiteboard.h"
#include "tests/support/gui/SideSession.h"

namespace whiteboard_core_test
{

using klgui::IKLWidgetWhiteboard;
using klgui::ToolProperties;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
namespace Whiteboard = klgui::Whiteboard;

constexpr std::uint32_t kWhiteboardSessionID = 420;

std::shared_ptr<klshared::CEventHub> GetHubForWhiteboardTest()
{
    return klshared::CEventHub::GetInstance();
}

// A whiteboard attached to a session of the given mode with two
// participants: the own one and a partner.
class WhiteboardCoreTest : public ::testing::Test
{
protected:
    void Attach(klshared::TConnectionMode mode, int side = klgui::kSessionKindOutgoing)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kWhiteboardSessionID;
        param->connectionMode = mode;
        session = kltest::SideSession::MakeWithChannel(param, side);
        const auto manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(own);
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(kltest::ScriptedNetworkSide::SynchronizationComplete());
        for (const auto& participant : {own, partner})
        {
            manager->AddOrUpdateParticipant(*kltest::ScriptedNetworkSide::Participant(
                participant, klhelper::RolePresenter | klhelper::RoleSpectator, L"Someone"));
        }
        widget->AddSession(session);
        endpoint->TakeSent();
    }

    std::vector<BCommand> SentWhiteboardCommands()
    {
        std::vector<BCommand> sent;
        for (const auto& entry : endpoint->TakeSent())
        {
            if (entry.command.GetCommandType() == klgui::whiteboard_command::kCommandType)
            {
                sent.push_back(entry.command);
            }
        }
        return sent;
    }

    std::shared_ptr<klshared::CEventProperties> RightEvent(const ParticipantIdentifier& who,
                                                           int subject, int bits)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, who.ToInt64());
        properties->SetInt(klshared::PROPERTY_STREAM_TYPE, subject);
        properties->SetInt(klshared::PROPERTY_RIGHT_TYPE, bits);
        return properties;
    }

    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    kltest::ManualMainThread mainThread;
    const ParticipantIdentifier own{7, kWhiteboardSessionID};
    const ParticipantIdentifier partner{1000001, 11};
    std::shared_ptr<kltest::SideSession> session;
    const std::shared_ptr<kltest::RecordingWhiteboard> widget = []
    {
        auto made = std::make_shared<kltest::RecordingWhiteboard>();
        made->SetSelf(made);
        return made;
    }();
};

// Every tool's record as the widget starts, and none for the actions.
TEST_F(WhiteboardCoreTest, TheToolsStartWithTheirPropertiesAndNothingIsSelected)
{
    struct Case
    {
        int tool;
        ToolProperties expected;
    };
    const Case cases[] = {
        {Whiteboard::kCursor, {-1, -1, -1, -1, -1, -1, false}},
        {Whiteboard::kPencil, {1, 1, -1, -1, 5, -1, false}},
        {Whiteboard::kMarker, {2, 3, -1, -1, 6, -1, false}},
        {Whiteboard::kEraser, {3, 4, -1, -1, -1, -1, false}},
        {Whiteboard::kRectangle, {4, 0, -1, -1, 7, 0, true}},
        {Whiteboard::kEllipse, {5, 0, -1, -1, 4, 0, true}},
        {Whiteboard::kText, {6, -1, 0, 1, 7, -1, false}},
        {Whiteboard::kTextBubble, {7, -1, 3, 1, 7, -1, false}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.tool);
        const ToolProperties* stored = widget->GetToolProperties(entry.tool);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, entry.expected);
    }
    EXPECT_EQ(widget->GetToolProperties(Whiteboard::kClearOverlay), nullptr);
    EXPECT_EQ(widget->GetToolProperties(Whiteboard::kSaveOverlay), nullptr);
    // Changed in place, as the tools' settings change them.
    widget->GetToolProperties(Whiteboard::kPencil)->primaryColor = 2;
    EXPECT_EQ(widget->GetToolProperties(Whiteboard::kPencil)->primaryColor, 2);

    EXPECT_FALSE(widget->IsToolSelected());
    widget->SetToolNumber(Whiteboard::kTextBubble);
    EXPECT_TRUE(widget->IsToolSelected());
    widget->SetToolNumber(Whiteboard::kCursor);
    EXPECT_FALSE(widget->IsToolSelected());
}

// The control commands go to every other participant of a remote-control
// session, each on its own; the tool reset only after the cursor.
TEST_F(WhiteboardCoreTest, ControlCommandsGoToThePartnersOfARemoteControlSessionOnly)
{
    Attach(klshared::kRemoteControlConnection);
    EXPECT_TRUE(widget->IsWhiteboardRemoteControl());

    widget->NotifyToolChanged(Whiteboard::kEraser);
    EXPECT_TRUE(SentWhiteboardCommands().empty());

    widget->NotifyToolChanged(Whiteboard::kCursor);
    auto sent = SentWhiteboardCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].HasParam(klgui::whiteboard_command::kParamKind));
    EXPECT_EQ(sent[0].GetParamBool(klgui::whiteboard_command::kParamDeselectTool),
              std::make_pair(1u, true));
    EXPECT_EQ(sent[0].GetParamUInt(251).second, klgui::CRenderCommandGenerator::kSendFlags);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(sent[0].GetParam(247)), partner);

    widget->SendWhiteboardState(klgui::whiteboard_control::kStateOff);
    sent = SentWhiteboardCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetParamUInt(klgui::whiteboard_command::kParamWhiteboardState),
              std::make_pair(4u, 2u));
}

TEST_F(WhiteboardCoreTest, AMeetingSendsNoControlCommandAndTakesNone)
{
    Attach(klshared::kMeetingConnection);
    EXPECT_FALSE(widget->IsWhiteboardRemoteControl());
    widget->NotifyToolChanged(Whiteboard::kCursor);
    widget->SendWhiteboardState(klgui::whiteboard_control::kStateOn);
    EXPECT_TRUE(SentWhiteboardCommands().empty());

    const auto state = klgui::BuildWhiteboardStateCommand(own, 1);
    EXPECT_EQ(widget->ReadPartnerControl(*state).action, klgui::WhiteboardControl::Action::kNone);
}

// The partner's view mode comes before its tool reset; in remote control.
TEST_F(WhiteboardCoreTest, APartnersControlCommandIsReadInRemoteControl)
{
    Attach(klshared::kRemoteControlConnection);
    using Action = klgui::WhiteboardControl::Action;
    auto both = klgui::BuildWhiteboardDeselectToolCommand(own);
    both->AddParamUInt(klgui::whiteboard_command::kParamWhiteboardState, 2);
    const auto read = widget->ReadPartnerControl(*both);
    EXPECT_EQ(read.action, Action::kTakeState);
    EXPECT_EQ(read.state, 2);
    EXPECT_EQ(widget->ReadPartnerControl(*klgui::BuildWhiteboardDeselectToolCommand(own)).action,
              Action::kDeselectTool);
}

// Rights events: only the own participant's count; the draw right switches
// the generator at once, the overlay right switches the overlay on the main
// thread.
TEST_F(WhiteboardCoreTest, RightsEventsOfTheOwnParticipantSwitchDrawingAndTheOverlay)
{
    Attach(klshared::kRemoteControlConnection);
    const auto generator =
        std::make_shared<klgui::CRenderCommandGenerator>(std::weak_ptr<klgui::ICommandRenderer>());
    widget->SetRenderCommandGenerator(generator);

    widget->HandleEvent(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
                        RightEvent(partner, IKLWidgetWhiteboard::kDrawRight, 0x2));
    EXPECT_FALSE(generator->IsEnabled());
    // Through the hub the widget registered with.
    widget->InitWidget();
    GetHubForWhiteboardTest()->RaiseEvent(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
                                          RightEvent(own, IKLWidgetWhiteboard::kDrawRight, 0x2));
    EXPECT_TRUE(generator->IsEnabled());
    widget->HandleEvent(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
                        RightEvent(own, IKLWidgetWhiteboard::kDrawRight, 0x4));
    EXPECT_FALSE(generator->IsEnabled());

    widget->HandleEvent(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
                        RightEvent(own, IKLWidgetWhiteboard::kOverlayRight, 0x2));
    widget->HandleEvent(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
                        RightEvent(own, IKLWidgetWhiteboard::kOverlayRight, 0));
    EXPECT_TRUE(widget->overlaySwitches.empty());
    mainThread.RunPending();
    EXPECT_EQ(widget->overlaySwitches, (std::vector<bool>{true, false}));
    EXPECT_EQ(widget->GetOverlayState(), std::optional<bool>(false));
}

// A participant who joins gets the activated right exactly while the
// whiteboard is active here.
TEST_F(WhiteboardCoreTest, AJoiningParticipantGetsTheActivatedRightWhileTheWhiteboardIsActive)
{
    Attach(klshared::kMeetingConnection);
    const auto manager = session->GetParticipantManager();
    auto joined = std::make_shared<klshared::CEventProperties>();
    joined->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, partner.ToInt64());

    widget->SetWhiteboardActive(true);
    widget->HandleEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, joined);
    EXPECT_TRUE(manager->HasRights(partner, IKLWidgetWhiteboard::kActivatedRight, 0x2));
    widget->SetWhiteboardActive(false);
    widget->HandleEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, joined);
    EXPECT_FALSE(manager->HasRights(partner, IKLWidgetWhiteboard::kActivatedRight, 0x2));
}

// Without the own participant in a list the session kind decides the
// rights; a participant without the overlay right outside remote control
// is held at view mode 0.
TEST_F(WhiteboardCoreTest, RightsFallBackToTheSessionKindAndHoldTheViewMode)
{
    struct Case
    {
        int kind;
        bool rights;
        int admittedActive;
    };
    const Case cases[] = {
        {klgui::kSessionKindIncoming, true, IKLWidgetWhiteboard::kViewModeActive},
        {klgui::kSessionKindOutgoing, false, IKLWidgetWhiteboard::kViewModeNoOverlay},
        {klgui::kSessionKindUnset, false, IKLWidgetWhiteboard::kViewModeNoOverlay},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.kind);
        widget->StoreSessionKind(entry.kind);
        EXPECT_EQ(widget->HasRightToCreateOverlay(), entry.rights);
        EXPECT_EQ(widget->HasRightToDraw(), entry.rights);
        EXPECT_EQ(widget->IsWhiteboardActivated(), entry.rights);
        EXPECT_EQ(widget->AdmittedViewMode(IKLWidgetWhiteboard::kViewModeActive),
                  entry.admittedActive);
    }

    // In a session the own participant's rights count, whatever the kind.
    Attach(klshared::kMeetingConnection);
    widget->StoreSessionKind(klgui::kSessionKindIncoming);
    const auto manager = session->GetParticipantManager();
    manager->RemoveRights(own, IKLWidgetWhiteboard::kOverlayRight, 0x2);
    EXPECT_FALSE(widget->HasRightToCreateOverlay());
    EXPECT_EQ(widget->AdmittedViewMode(IKLWidgetWhiteboard::kViewModeHidden),
              IKLWidgetWhiteboard::kViewModeNoOverlay);
    manager->AddRights(own, IKLWidgetWhiteboard::kOverlayRight, 0x2);
    EXPECT_EQ(widget->AdmittedViewMode(IKLWidgetWhiteboard::kViewModeHidden),
              IKLWidgetWhiteboard::kViewModeHidden);
}

// A session form generator goes only to an outgoing session; otherwise the
// widget logs and keeps the generator it had.
TEST_F(WhiteboardCoreTest, ASessionFormGeneratorIsHandedOnlyToAnOutgoingSession)
{
    std::shared_ptr<klgui::CRenderCommandGenerator> handed;
    klgui::WhiteboardServices services;
    services.installGenerator = [&handed](const std::shared_ptr<klgui::CServerClientBaseGUI>& s,
                                          std::shared_ptr<klgui::CRenderCommandGenerator> g)
    {
        if (s->GetEndpointSide() != klgui::kSessionKindOutgoing)
        {
            return false;
        }
        handed = std::move(g);
        return true;
    };
    klgui::SetWhiteboardServices(services);
    const auto previous =
        std::make_shared<klgui::CRenderCommandGenerator>(std::weak_ptr<klgui::ICommandRenderer>());
    widget->SetRenderCommandGenerator(previous);

    kltest::LogFileCapture log;
    widget->CreateRenderCommandGenerator();
    EXPECT_EQ(widget->GetRenderCommandGenerator(), previous);
    Attach(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming);
    widget->CreateRenderCommandGenerator();
    EXPECT_EQ(widget->GetRenderCommandGenerator(), previous);
    EXPECT_EQ(log.CountContaining("IKLWidgetWhiteboard: RenderCommandGenerator not set"), 2u);
    EXPECT_EQ(handed, nullptr);

    widget->RemoveSession(session);
    Attach(klshared::kRemoteControlConnection, klgui::kSessionKindOutgoing);
    widget->CreateRenderCommandGenerator();
    EXPECT_NE(widget->GetRenderCommandGenerator(), previous);
    EXPECT_EQ(widget->GetRenderCommandGenerator(), handed);
    klgui::SetWhiteboardServices({});
}

std::shared_ptr<BCommand> ScreenshotAnswer(std::int32_t width, std::int32_t height,
                                           std::size_t bytes)
{
    auto answer = std::make_shared<BCommand>(IKLWidgetWhiteboard::kScreenshotCommandType);
    answer->AddParamUInt(2, static_cast<std::uint32_t>(width));
    answer->AddParamUInt(3, static_cast<std::uint32_t>(height));
    std::vector<std::uint8_t> pixels(bytes);
    for (std::size_t index = 0; index < bytes; ++index)
    {
        pixels[index] = static_cast<std::uint8_t>(index);
    }
    answer->AddParam(4, pixels.data(), static_cast<std::int32_t>(pixels.size()));
    return answer;
}

// The request goes to the desktop process with whether Control alone was
// held; one answer per request reaches the save, delivered as the incoming
// side's command handler delivers it.
TEST_F(WhiteboardCoreTest, OneScreenshotAnswerIsTakenPerRequest)
{
    for (const bool controlOnly : {true, false})
    {
        ASSERT_TRUE(widget->RequestScreenshot(controlOnly));
        const auto sent = endpoint->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].mask, IKLWidgetWhiteboard::kDesktopProcessMask);
        EXPECT_FALSE(sent[0].withCallback);
        const BCommand& request = sent[0].command;
        EXPECT_EQ(request.GetCommandType(), 18);
        EXPECT_EQ(request.GetParamUChar(BCommand::kParamCommandClass),
                  std::make_pair(1u, uint8_t{1}));
        EXPECT_EQ(request.GetParamUChar(1), std::make_pair(1u, std::uint8_t{1}));
        EXPECT_EQ(request.GetParamUChar(5),
                  std::make_pair(1u, static_cast<std::uint8_t>(controlOnly ? 1 : 0)));
    }
    klgui::DeliverScreenshotCommand(*widget, ScreenshotAnswer(2, 1, 8));
    klgui::DeliverScreenshotCommand(*widget, ScreenshotAnswer(2, 1, 8));
    ASSERT_EQ(widget->saved.size(), 1u);
    EXPECT_EQ(widget->saved[0].width, 2);
    EXPECT_EQ(widget->saved[0].height, 1);
    EXPECT_EQ(widget->saved[0].pixels, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(widget->IsScreenshotOutstanding());
}

// Answers whose pixels do not fill width × height × 4 bytes exactly, or
// whose sides are not positive, are refused and logged; so is an answer
// that no request of this widget waits for.
TEST_F(WhiteboardCoreTest, ShortOversizedAndUnaskedScreenshotAnswersAreRefused)
{
    struct Case
    {
        std::int32_t width;
        std::int32_t height;
        std::size_t bytes;
        klgui::ScreenshotAnswerResult expected;
        const char* logged;
    };
    const Case cases[] = {
        {2, 2, 15, klgui::ScreenshotAnswerResult::kWrongSize, "Screenshot answer refused"},
        {1, 1, 8, klgui::ScreenshotAnswerResult::kWrongSize, "Screenshot answer refused"},
        // The product overflows 32 bits: 0x40000000 × 1 × 4 wraps to 0.
        {0x40000000, 1, 4, klgui::ScreenshotAnswerResult::kWrongSize, "Screenshot answer refused"},
        {0x7fffffff, 0x7fffffff, 4, klgui::ScreenshotAnswerResult::kWrongSize,
         "Screenshot answer refused"},
        {0, 4, 16, klgui::ScreenshotAnswerResult::kInvalidDimensions,
         "Buffer dimensions invalid when getting buffer from desktop."},
        {-1, 4, 16, klgui::ScreenshotAnswerResult::kInvalidDimensions,
         "Buffer dimensions invalid when getting buffer from desktop."},
        {1, 1, 0, klgui::ScreenshotAnswerResult::kNoData, nullptr},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.width) + "x" + std::to_string(entry.height));
        kltest::LogFileCapture log;
        klgui::ScreenshotPicture picture;
        const auto answer = ScreenshotAnswer(entry.width, entry.height, entry.bytes);
        EXPECT_EQ(klgui::ReadScreenshotAnswer(*answer, picture), entry.expected);
        if (entry.logged)
        {
            EXPECT_TRUE(log.Contains(entry.logged));
        }
        ASSERT_TRUE(widget->RequestScreenshot(false));
        widget->ReceivedScreenshotCommand(answer);
    }
    EXPECT_TRUE(widget->saved.empty());

    kltest::LogFileCapture log;
    widget->ReceivedScreenshotCommand(ScreenshotAnswer(1, 1, 4));
    EXPECT_TRUE(widget->saved.empty());
    EXPECT_TRUE(log.Contains("screenshot answer without a request ignored"));
}

// The sessions' type-60 commands reach the whiteboard itself.
TEST_F(WhiteboardCoreTest, ASessionsWhiteboardCommandReachesTheWidget)
{
    const auto command = klgui::BuildWhiteboardDeselectToolCommand(own);
    klgui::DeliverDrawCommand(*widget, *command);
    ASSERT_EQ(widget->received.size(), 1u);
    EXPECT_EQ(widget->received[0].GetCommandType(), 60);
}

}  // namespace whiteboard_core_test
