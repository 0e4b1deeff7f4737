/*
 * Feeds the panel made-up widget states and checks which widgets it creates, attaches, hides and
 * gives enabled buttons. The fixture puts its own function in as the state source; it answers from
 * the source member and notes how it was asked. Widgets come from the widget manager through a
 * recording factory, so their order and calls can be read back. Start must run before a test
 * touches the client or the panel, because it creates both and links them. The manager is shared
 * by the whole process and is released after each test, and after each case where a test loops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/client/panel/ClientControlOSX.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"

namespace klgui
{
namespace client_control_widgets_test
{

constexpr std::uint32_t kPanelSession = 7710;

// Four state bytes: available, made at the start, collapsed, hidden.
constexpr std::uint32_t States(bool available, bool atStart, bool hidden)
{
    // One byte per state, lowest first. The collapsed byte, bits 16 to 23, is left at zero.
    // States(true, true, true) gives 0x01000101.
    return (available ? 1u : 0u) | (atStart ? 1u << 8 : 0u) | (hidden ? 1u << 24 : 0u);
}
// Available and made at the start, not hidden: 0x00000101.
constexpr std::uint32_t kOffered = States(true, true, false);

// The states the incoming side would build, as a test sets them; `built`
// false answers that they cannot be built yet.
struct StateSource
{
    // Handed to the panel only while built is true.
    CClientControl::WidgetStates states;
    bool built = true;
    std::vector<bool> asked;  // onlyWhenSynchronised of each call
};

class ClientControlWidgetsTest : public kltest::ClientFixture
{
protected:
    ClientControlWidgetsTest() : ClientFixture(kPanelSession)
    {
        // The source is static and the function captures this fixture, so it has to be removed
        // before the fixture goes.
        CClientControl::SetWidgetStateSource(
            [this](const CServerClientBaseGUI&, bool onlyWhenSynchronised,
                   CClientControl::WidgetStates& states)
            {
                source.asked.push_back(onlyWhenSynchronised);
                if (source.built)
                {
                    // When the states cannot be built the caller's map stays untouched, and the
                    // caller has to go by the returned false.
                    states = source.states;
                }
                return source.built;
            });
    }
    ~ClientControlWidgetsTest() override
    {
        // The destructor body runs before the members are destroyed, so the manager goes while the
        // factory and the manual main thread still exist.
        CWidgetManager::ReleaseInstance();
        CClientControl::SetWidgetStateSource(nullptr);
    }

    // The session of the mode with its panel.
    void Start(std::uint32_t mode)
    {
        // Written before the session is made from these parameters.
        param->connectionMode = mode;
        client = kltest::TestableClient::Make(param);
        panel = ClientControlOSX::Create(client);
        // Lets the session find its panel, which the event test needs to reach the panel through
        // the client.
        client->SetControl(panel);
    }
    std::vector<WidgetType> MadeTypes() const
    {
        std::vector<WidgetType> types;
        for (std::size_t index = 0; index < factory.MadeCount(); ++index)
        {
            // A factory entry may be null, so the result can be shorter than MadeCount.
            if (const auto widget = factory.Made(index))
            {
                types.push_back(widget->GetType());
            }
        }
        return types;
    }
    std::vector<WidgetType> PanelTypes() const
    {
        std::vector<WidgetType> types;
        for (const auto& view : panel->GetWidgetViews())
        {
            // Views that belong to no widget are left out; the rest keep the panel's order.
            if (const auto widget = WidgetOfView(view))
            {
                types.push_back(widget->GetType());
            }
        }
        return types;
    }

    kltest::ManualMainThread mainThread;
    kltest::RecordingWidgetFactory factory;
    StateSource source;
    std::shared_ptr<kltest::TestableClient> client;
    std::shared_ptr<ClientControlOSX> panel;
};

TEST_F(ClientControlWidgetsTest,
       AMeetingStartsWithTheOfferedWidgetsInOrderAndAllCapabilitiesLeaveTwoOut)
{
    struct Case
    {
        const char* name;
        bool allCapabilities;
        std::vector<WidgetType> made;
    };
    // Both cases offer the same seven widgets. With all capabilities, video and whiteboard drop
    // out and the others keep their order.
    const Case cases[] = {
        {"meeting",
         false,
         {kWidgetTypeSessionList, kWidgetTypeFileShare, kWidgetTypeVideo,
          kWidgetTypeAudioConference, kWidgetTypeWhiteboard, kWidgetTypeChat}},
        {"all capabilities",
         true,
         {kWidgetTypeSessionList, kWidgetTypeFileShare, kWidgetTypeAudioConference,
          kWidgetTypeChat}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // A factory for this case alone, so its widgets count from zero.
        kltest::RecordingWidgetFactory made;
        param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kPanelSession;
        Start(9);
        // Has to be set before the initial widgets are created, as it decides which of the offered
        // ones are left out.
        param->GetParticipantManager()->SetAllCapabilitiesMode(each.allCapabilities);
        // Written in another order than the expected one, and with the back monitor, which is
        // offered yet made in neither case.
        source.states = {{kWidgetTypeChat, kOffered},        {kWidgetTypeAudioConference, kOffered},
                         {kWidgetTypeVideo, kOffered},       {kWidgetTypeWhiteboard, kOffered},
                         {kWidgetTypeSessionList, kOffered}, {kWidgetTypeFileShare, kOffered},
                         {kWidgetTypeBackMonitor, kOffered}};

        panel->CreateInitialWidgets();

        std::vector<WidgetType> types;
        for (std::size_t index = 0; index < made.MadeCount(); ++index)
        {
            types.push_back(made.Made(index)->GetType());
        }
        EXPECT_EQ(types, each.made);
        // Both cases use the same session ID. Widgets kept from the first case could be reused in
        // the second, which would then make none.
        CWidgetManager::ReleaseInstance();
    }
}

TEST_F(ClientControlWidgetsTest, TheStateBytesDecideWhichWidgetsAreMadeAndWhichStartHidden)
{
    Start(9);
    // One entry per outcome: the session list is made but starts hidden, the file share is
    // available but not wanted at the start, video is wanted but not available, and chat is simply
    // made.
    source.states = {
        {kWidgetTypeSessionList, States(true, true, true)},
        {kWidgetTypeFileShare, States(true, false, false)},
        {kWidgetTypeVideo, States(false, true, false)},
        {kWidgetTypeChat, kOffered},
    };

    panel->CreateInitialWidgets();

    ASSERT_EQ(MadeTypes(), (std::vector<WidgetType>{kWidgetTypeSessionList, kWidgetTypeChat}));
    const auto list = factory.Made(0);
    const auto chat = factory.Made(1);
    EXPECT_TRUE(list->IsHidden());
    const auto calls = list->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Hide(0)"), calls.end())
        << "hidden without remembering it as the user's";
    EXPECT_FALSE(chat->IsHidden());
    EXPECT_TRUE(list->IsSessionAttached(client));

    // A second start reuses what the session has.
    panel->CreateInitialWidgets();
    EXPECT_EQ(factory.MadeCount(), 2u);
}

TEST_F(ClientControlWidgetsTest, TheSessionsWidgetsAreAttachedOnceAndOnlyWhenThereAreAny)
{
    Start(9);
    // An attempt that finds no widgets must not count as the one attachment, or widgets made later
    // would never get onto the panel.
    panel->AttachSessionWidgets();
    EXPECT_FALSE(panel->AreWidgetsAttached()) << "no widgets yet: the next update tries again";

    const auto manager = CWidgetManager::GetInstance();
    const auto chat =
        manager->CreateClientWidget(kWidgetTypeChat, client, false, false, false, false);
    const auto board =
        manager->CreateClientWidget(kWidgetTypeWhiteboard, client, false, false, false, false);
    ASSERT_TRUE(chat && board);
    for (const auto& view : panel->GetWidgetViews())
    {
        // Takes the views off again, so that those found later must have been put there by
        // AttachSessionWidgets.
        panel->RemoveWidgetView(view);
    }
    // Hidden on purpose: attaching also has to show the widget.
    factory.Made(0)->SetHiddenState(true);

    panel->AttachSessionWidgets();
    EXPECT_TRUE(panel->AreWidgetsAttached());
    // The widgets are attached in the order in which they were made.
    EXPECT_EQ(PanelTypes(), (std::vector<WidgetType>{kWidgetTypeChat, kWidgetTypeWhiteboard}));
    EXPECT_FALSE(factory.Made(0)->IsHidden()) << "shown again";

    // Once: a later update attaches nothing new.
    panel->RemoveWidgetView(factory.Made(1));
    // The panel already counts as attached, so the whiteboard that was removed does not come back.
    panel->AttachSessionWidgets();
    EXPECT_EQ(PanelTypes(), (std::vector<WidgetType>{kWidgetTypeChat}));
}

TEST_F(ClientControlWidgetsTest, RemoteControlAttachesWidgetsOnlyAfterAChangeOfDirection)
{
    struct Case
    {
        const char* name;
        std::uint32_t directionChanged;
        bool hiddenByUser;
        bool attached;
        bool shown;
    };
    // The value 0 keeps the widgets off the panel and 2 lets them on. A widget that the user had
    // hidden is attached as well, but stays hidden.
    const Case cases[] = {
        {"not from a change of direction", 0, false, false, false},
        {"from a change of direction", 2, false, true, true},
        {"hidden by the user before the change", 2, true, true, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        kltest::RecordingWidgetFactory made;
        param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kPanelSession;
        // Set before Start, so the session and its panel are made with it.
        param->directionChanged = each.directionChanged;
        Start(1);
        const auto chat = CWidgetManager::GetInstance()->CreateClientWidget(
            kWidgetTypeChat, client, false, false, false, false);
        ASSERT_TRUE(chat);
        const auto widget = made.Made(0);
        panel->RemoveWidgetView(widget);
        if (each.hiddenByUser)
        {
            widget->SetHiddenState(true);
            // Must follow SetHiddenState: the call remembers the state it finds, so on a visible
            // widget it would remember the opposite.
            widget->Hide(true);  // remembers that it was hidden before
        }
        widget->Hide(false);
        widget->Clear();

        panel->AttachSessionWidgets();

        EXPECT_EQ(panel->AreWidgetsAttached(), each.attached);
        EXPECT_EQ(PanelTypes().size(), each.attached ? 1u : 0u);
        // The first case stays hidden because nothing was attached, the last because the user's
        // choice is kept.
        EXPECT_EQ(!widget->IsHidden(), each.shown);
        CWidgetManager::ReleaseInstance();
    }
}

TEST_F(ClientControlWidgetsTest, RightsAndSettingsEventsSetThePanelsButtonsFromTheWidgetStates)
{
    Start(9);
    source.states = {{kWidgetTypeChat, kOffered},
                     {kWidgetTypeVideo, States(false, true, false)},
                     {kWidgetTypeWhiteboard, kOffered}};
    const auto raise = [this](klshared::eEventType type, std::uint32_t session)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        // Goes in through the session, so the test covers the way from the session to its panel
        // and not just the panel's handler.
        client->HandleEvent(type, properties);
    };
    // The button numbers are asked from the panel instead of being fixed here.
    const int chatButton = panel->GetButtonKind(kWidgetTypeChat);
    const int boardButton = panel->GetButtonKind(kWidgetTypeWhiteboard);
    const int videoButton = panel->GetButtonKind(kWidgetTypeVideo);

    raise(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT, kPanelSession + 1);
    EXPECT_TRUE(source.asked.empty()) << "another session's event";
    EXPECT_FALSE(panel->IsButtonEnabled(chatButton));

    // A source that cannot answer leaves the buttons as they were; the next event asks again.
    source.built = false;
    raise(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT, kPanelSession);
    EXPECT_EQ(source.asked, std::vector<bool>{true}) << "only once synchronised";
    EXPECT_FALSE(panel->IsButtonEnabled(chatButton));

    source.built = true;
    // The settings event works like the rights event. Video stays disabled because its available
    // byte is 0.
    raise(klshared::EVENT_MEETING_SETTINGS_CHANGE, kPanelSession);
    EXPECT_TRUE(panel->IsButtonEnabled(chatButton));
    EXPECT_TRUE(panel->IsButtonEnabled(boardButton));
    EXPECT_FALSE(panel->IsButtonEnabled(videoButton));

    // With the available byte back at zero the button is disabled again, so an event can take a
    // button away as well as give it.
    source.states[kWidgetTypeChat] = 0;
    raise(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT, kPanelSession);
    EXPECT_FALSE(panel->IsButtonEnabled(chatButton));

    // A file transfer has no panel buttons to follow.
    param->connectionMode = 5;
    // The mode is looked at when the event arrives, since it was changed after the session was
    // made. In mode 5 the states are not even asked for.
    source.asked.clear();
    raise(klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT, kPanelSession);
    EXPECT_TRUE(source.asked.empty());
}

}  // namespace client_control_widgets_test
}  // namespace klgui
