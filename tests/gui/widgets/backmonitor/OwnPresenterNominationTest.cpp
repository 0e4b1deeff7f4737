#include "gui/widgets/backmonitor/OwnPresenterNomination.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "gui/widgets/backmonitor/IKLWidgetBackmonitor.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "tests/gui/widgets/sessionlist/entries/SessionListEntryFixture.h"

namespace sessionlist_entry_test
{
namespace
{

constexpr std::uint32_t kNominationSessionID = 4310;
const ParticipantIdentifier kNominatingMe(0x0505, kNominationSessionID);
const ParticipantIdentifier kNominationPresenter(0x0606, 0x7788);

// The back monitor of an outgoing meeting session with the program's
// nomination installed; the session's channel records what it sends.
class OwnPresenterNominationTest : public SessionListEntryFixture
{
protected:
    OwnPresenterNominationTest()
    {
        klgui::BackMonitorServices services;
        klgui::FillOutgoingBackMonitorServices(services);
        klgui::SetBackMonitorServices(std::move(services));
        session->Add(kNominatingMe, kSpectator, L"Me");
        monitor = std::dynamic_pointer_cast<klgui::IKLWidgetBackmonitor>(
            manager.CreateWidgetByType(klgui::kWidgetTypeBackMonitor, nullptr, session, false));
        monitor->SetLocalDesktop(session);
        endpoint->TakeSent();
    }
    ~OwnPresenterNominationTest() override { klgui::SetBackMonitorServices({}); }

    const std::shared_ptr<EntrySession> session =
        EntrySession::Make(kNominationSessionID, klshared::kMeetingConnection,
                           klgui::kSessionKindOutgoing, kNominatingMe);
    klgui::CWidgetManager manager;
    std::shared_ptr<klgui::IKLWidgetBackmonitor> monitor;
};

TEST_F(OwnPresenterNominationTest, StartingToShareTheScreenNominatesTheOwnParticipant)
{
    ASSERT_TRUE(monitor);
    // A pause asks for nothing; a start while nobody presents nominates this
    // side at the network side (type 9, 2 = 4).
    monitor->SetScreenSharingState(klgui::IKLWidgetBackmonitor::kSharingPause);
    EXPECT_TRUE(SocketCommands().empty());
    monitor->SetScreenSharingState(klgui::IKLWidgetBackmonitor::kSharingStartOrResume);
    auto sent = SocketCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetCommandType(), 9);
    EXPECT_EQ(sent[0].GetParamUInt(2).second, 4u);

    // With somebody presenting, the start asks that presenter to hand over
    // (meeting type 18 naming it).
    session->GetPseudoSocket()->SetEnabled(true);
    SetSetting(klshared::UserSettingsKeys::ParticipantNominatedAsPresenter, 0);
    session->Add(kNominationPresenter, kPresenter, L"Presenter");
    monitor->SetScreenSharingState(klgui::IKLWidgetBackmonitor::kSharingStartOrResume);
    sent = SocketCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetCommandType(), 18);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(sent[0].GetParam(2)),
              kNominationPresenter);
}

TEST_F(OwnPresenterNominationTest, ASessionWithoutParticipantsNominatesNobody)
{
    klgui::NominateOwnPresenter(nullptr);
    EXPECT_TRUE(SocketCommands().empty());
}

}  // namespace
}  // namespace sessionlist_entry_test
