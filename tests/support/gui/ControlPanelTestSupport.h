/*
 * Builds a panel, a fake endpoint and a message box environment for each test, and undoes the
 * process-wide settings afterwards. MakeSession creates the session, plays its participant list if
 * asked to and hands the session to the panel. A test then closes the panel, finds the box through
 * Confirmation, compares its buttons with the translated texts and presses one. The outcome shows
 * in the panel's `closes` and in the remembered settings. AllCapabilities plays through the
 * network side, so it needs MakeSession first.
 */
#pragma once

// A control panel over the platform panel with one session of either side,
// the interface's settings seen as user defaults (the close confirmation
// keeps its don't-show-again answer there), message boxes that run on the
// test's thread, and a scripted network side that synchronises the
// session's participant list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/control/CControlMac.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/gui/SideSession.h"

namespace kltest
{

// A panel that notes how it closes its sessions.
class NotingPanel : public klgui::CControlMac
{
public:
    std::wstring GetName() const override { return L"Test panel"; }
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return session; }
    // Ignores the number asked for: any session at all counts as a match.
    bool HasSession(std::uint32_t) const override { return session != nullptr; }
    // Records the choice and leaves `session` in place, so a test can count the closes and see
    // which kind each one was.
    void CloseSessions(bool endForEverybody) override { closes.push_back(endForEverybody); }
    std::shared_ptr<klgui::IKLWidget> GetOrCreateWidget(int, bool, bool, bool) override
    {
        return nullptr;
    }
    void SetConnectionMode(std::uint32_t mode) override { StoreConnectionMode(mode); }
    void OnInstanceRequested() override {}
    std::vector<klgui::ControlMenuItem> GetMenuItems() const override { return {}; }

    std::shared_ptr<klgui::CServerClientBaseGUI> session;
    std::vector<bool> closes;
};

class ControlPanelFixture : public ::testing::Test
{
protected:
    static constexpr std::uint32_t kSession = 6100;

    // The member initialisers have run by now, so the endpoint is installed and both `timers` and
    // `panel` exist. The box environment gets the manual timers before the panel is shown, and so
    // before it can raise a box.
    ControlPanelFixture()
    {
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        klgui::MessageBoxEnvironment::Set({nullptr, timers});
        panel->CreateView("TestControl");
        panel->Show();
    }
    // Releases the panel, the session and the network side while the endpoint they were set up
    // with is still alive; members are destroyed only after this body. Resetting the environment
    // and the settings keeps one test's answers from reaching the next.
    ~ControlPanelFixture() override
    {
        panel.reset();
        session.reset();
        network.reset();
        klgui::MessageBoxEnvironment::Set({});
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }

    // The panel's session of that mode and side; with `participants` (this
    // end included) the list is synchronised, this end holding `myRoles`.
    std::shared_ptr<SideSession> MakeSession(std::uint32_t mode, int side, int participants = 0,
                                             std::uint32_t myRoles = 0,
                                             std::uint32_t otherRoles = 0)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kSession;
        param->SetConnectionMode(mode);
        const auto manager = param->GetParticipantManager();
        // This end has participant number 100 in the session, and the manager is told so before
        // any participant is played.
        const klhelper::ParticipantIdentifier me(100, kSession);
        manager->SetMyParticipantIdentifier(me);
        network.reset();  // its destructor would clear the new one's dispatch
        network = std::make_unique<ScriptedNetworkSide>(*endpoint, manager);
        // With 0 participants the list is left unsynchronised and both role arguments have no
        // effect.
        if (participants > 0)
        {
            manager->StartFullSynchronisation(kSession);
            network->Play(ScriptedNetworkSide::Participant(me, myRoles, L"Me"));
            // Starts at 1 because this end is already counted. With `participants` = 3 the others
            // are 200 and 300, both holding `otherRoles`.
            for (int other = 1; other < participants; ++other)
            {
                network->Play(ScriptedNetworkSide::Participant(
                    klhelper::ParticipantIdentifier(100 + static_cast<std::uint32_t>(other) * 100,
                                                    kSession),
                    otherRoles, L"Other"));
            }
            network->Play(ScriptedNetworkSide::SynchronizationComplete());
        }
        // Created after the list has been played, so the session starts with the participants
        // already known. A second call replaces the session in both the fixture and the panel.
        session = std::make_shared<SideSession>(param, side);
        panel->session = session;
        return session;
    }
    // The network side switches the session's list to all-capabilities mode.
    void AllCapabilities()
    {
        auto command = ScriptedNetworkSide::Manager(237);
        command->AddParamUInt(205, 111);
        network->Play(command);
    }

    // A null box or a missing controller gives a null window, so callers can pass on the result of
    // Confirmation unchecked if they test what comes back.
    static std::shared_ptr<klplatform::HeadlessWindow> WindowOf(
        const std::shared_ptr<klgui::CMessageBoxImpl>& box)
    {
        const auto controller = box ? box->GetContent()->GetController() : nullptr;
        return controller ? controller->GetWindow() : nullptr;
    }
    // Null when no confirmation is pending or when the pending one is of another class.
    std::shared_ptr<klgui::CMessageBoxImpl> Confirmation() const
    {
        return std::dynamic_pointer_cast<klgui::CMessageBoxImpl>(panel->GetPendingConfirmation());
    }
    // The box's button titles, in any order (the window lays them out
    // right to left).
    static std::vector<std::string> SortedButtons(
        const std::shared_ptr<klgui::CMessageBoxImpl>& box)
    {
        // The window is used without a check, so the box must be on show when this is called.
        auto titles = WindowOf(box)->GetButtonTitles();
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // Sorts after translating, since the order of the ids says nothing about the order of the
    // texts. The result can be compared directly with SortedButtons.
    static std::vector<std::string> SortedTexts(std::vector<const wchar_t*> ids)
    {
        std::vector<std::string> texts;
        for (const auto* id : ids)
        {
            texts.push_back(klhelper::WStringToUtf8(TranslateStringID(id)));
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // Finds the button by its translated title. False when the box has no window or when the
    // window's own Press reports false.
    static bool Press(const std::shared_ptr<klgui::CMessageBoxImpl>& box, const wchar_t* titleId)
    {
        const auto window = WindowOf(box);
        return window && window->Press(klhelper::WStringToUtf8(TranslateStringID(titleId)));
    }
    bool DontShowAgain() const
    {
        return settings.Settings().GetBool(
            klshared::UserSettingsKeys::MsgBoxDontShow_CloseClientControl);
    }
    // Read straight from the user defaults, whereas DontShowAgain goes through the settings
    // fixture.
    std::int64_t RememberedAnswer() const
    {
        return ::KLUserDefaults::GetKLUserDefaults()->IntegerForKey(
            klshared::UserSettingsKeys::ClientControlDontShowAgainButton);
    }

    // Mutable so that the const DontShowAgain can still call Settings() on it.
    mutable GuiSettingsFixture settings;
    std::shared_ptr<FakeIpcEndpoint> endpoint = std::make_shared<FakeIpcEndpoint>(2, 5);
    // Declared after `endpoint` because it is initialised from it, and members are set up in the
    // order of declaration.
    ScopedSessionEndpoint installed{endpoint};
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::unique_ptr<ScriptedNetworkSide> network;
    std::shared_ptr<SideSession> session;
    std::shared_ptr<NotingPanel> panel = std::make_shared<NotingPanel>();
};

}  // namespace kltest
