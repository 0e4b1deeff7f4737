#include "gui/client/window/tabs/ClientTabTitleGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/identity/ParticipantIdentifier.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/window/CClientWindow.h"
#include "ipc/desktop/DesktopAnnouncements.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace klgui
{
namespace
{
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kTitleSession = 7890;
constexpr std::uint32_t kTitlePartnerID = 123456789;
const ParticipantIdentifier kTitleOwn(100, kTitleSession);
const ParticipantIdentifier kTitleAnn(600, kTitleSession);
const ParticipantIdentifier kTitleEve(700, kTitleSession);
const ParticipantIdentifier kTitleZoe(800, kTitleSession);
constexpr std::uint32_t kTitlePresenterRole = 1;
constexpr std::uint32_t kTitleParticipantRole = 4;

// A session whose participant manager is filled from a script of the
// network side; this side is participant 100.
class ClientTabTitleGeneratorTest : public kltest::ClientFixture
{
protected:
    ClientTabTitleGeneratorTest() : ClientFixture(kTitleSession)
    {
        settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(100), true,
                              klhelper::ChangedByLogic);
        param->partnerID = kTitlePartnerID;
        param->partnerIDText = L"123456789";
    }
    ~ClientTabTitleGeneratorTest() override
    {
        ClientTabTitleGenerator::SetScheduledMeetingSubject(nullptr);
    }

    // A session of the mode with the given participants (besides this
    // side), synchronised or not.
    std::shared_ptr<CClient> Session(std::uint32_t mode, const std::vector<Script::Command>& people,
                                     bool synchronised = true)
    {
        // Each session has connect parameters (and participants) of its own.
        const auto previous = param;
        param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = previous->sessionID;
        param->partnerID = previous->partnerID;
        param->partnerIDText = previous->partnerIDText;
        param->connectionMode = mode;
        auto client = CClient::Create(param);
        client->SetPseudoSocket(socket);
        client->StartParticipantManager();
        Script network(*endpoint, client->GetParticipantManager());
        network.Play(Script::Participant(kTitleOwn, kTitleParticipantRole, L"Me"));
        network.Play(people);
        if (synchronised)
        {
            network.Play(Script::SynchronizationComplete());
        }
        return client;
    }
    std::wstring Title(int contentMode, const std::shared_ptr<CClient>& session)
    {
        return ClientTabTitleGenerator::GenerateTitle(contentMode, session, param);
    }
};

TEST_F(ClientTabTitleGeneratorTest, TabsWithoutASessionStillHaveATitle)
{
    struct Case
    {
        int mode;
        bool connectParam;
        std::wstring title;
    };
    const std::wstring newConnection = TranslateStringID(L"IDS_CLIENTTAB_NEWCONN_TITLE");
    ASSERT_NE(newConnection, L"IDS_CLIENTTAB_NEWCONN_TITLE");
    const Case cases[] = {
        {0, false, newConnection}, {7, true, L"123456789"}, {7, false, L"-"},
        {1, true, L"-"},           {3, true, L"-"},         {6, true, L"-"},
        {8, true, L"-"},           {2, true, L"-"},         {-1, true, L"-"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.mode);
        EXPECT_EQ(ClientTabTitleGenerator::GenerateTitle(each.mode, nullptr,
                                                         each.connectParam ? param : nullptr),
                  each.title);
    }
}

TEST_F(ClientTabTitleGeneratorTest, ASessionTabNamesItsPartner)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        std::vector<Script::Command> people;
        bool synchronised;
        std::wstring title;
    };
    const ParticipantIdentifier byPartnerID(static_cast<std::int32_t>(kTitlePartnerID), 0);
    const std::vector<Case> cases = {
        {"the presenter once synchronised",
         1,
         {Script::Participant(kTitleAnn, kTitlePresenterRole, L"Ann"),
          Script::Participant(byPartnerID, kTitleParticipantRole, L"Bob")},
         true,
         L"Ann"},
        {"before the synchronisation the partner ID's participant",
         1,
         {Script::Participant(kTitleAnn, kTitlePresenterRole, L"Ann"),
          Script::Participant(byPartnerID, kTitleParticipantRole, L"Bob")},
         false,
         L"Bob (123 456 789)"},
        {"no presenter: the partner ID's participant",
         1,
         {Script::Participant(byPartnerID, kTitleParticipantRole, L"Bob")},
         true,
         L"Bob (123 456 789)"},
        {"no name for the partner ID: its ID",
         1,
         {Script::Participant(kTitleEve, kTitleParticipantRole, L"Eve")},
         true,
         L"123 456 789"},
        {"remote support without presenter: the other participant",
         10,
         {Script::Participant(kTitleEve, kTitleParticipantRole, L"Eve")},
         true,
         L"Eve"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto session = Session(each.mode, each.people, each.synchronised);
        EXPECT_EQ(Title(1, session), each.title);
        EXPECT_EQ(Title(6, session), each.title);
    }
}

TEST_F(ClientTabTitleGeneratorTest, BeforeThePartnersIDIsKnownTheTabShowsTheIDAskedFor)
{
    param->partnerID = 0;
    param->partnerIDText = L"123 456 789";
    const auto session =
        Session(1, {Script::Participant(kTitleEve, kTitleParticipantRole, L"Eve")}, false);
    EXPECT_EQ(Title(1, session), L"123 456 789");
}

// A partner whose desktop program shows the pattern screen says why in its
// connection information (as the desktop program writes it): the title
// names it after the partner, until information without it arrives.
TEST_F(ClientTabTitleGeneratorTest, APartnerShowingThePatternScreenSaysSoInTheTitle)
{
    const std::wstring why = L"Test pattern, not the desktop (this computer has no display)";
    // As Session makes one, with its routing entry open to the test.
    const auto previous = param;
    param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = previous->sessionID;
    param->partnerID = previous->partnerID;
    param->partnerIDText = previous->partnerIDText;
    param->connectionMode = 1;
    const auto session = kltest::TestableClient::Make(param);
    session->SetPseudoSocket(socket);
    session->StartParticipantManager();
    const ParticipantIdentifier partner(static_cast<std::int32_t>(kTitlePartnerID), kTitleSession);
    auto information = std::make_shared<klhelper::BCommand>(
        klshared::MakeConnectionInformation(partner, *settings, why));
    information->SetParticipantIdentifier(partner);
    session->Received_KLCommand(information);
    EXPECT_EQ(Title(1, session), L"123 456 789 \u2013 " + why);
    EXPECT_EQ(Title(6, session), L"123 456 789 \u2013 " + why);
    EXPECT_EQ(Title(7, session), L"123456789") << "no remote screen";

    auto desktop = std::make_shared<klhelper::BCommand>(
        klshared::MakeConnectionInformation(partner, *settings));
    desktop->SetParticipantIdentifier(partner);
    session->Received_KLCommand(desktop);
    EXPECT_EQ(Title(1, session), L"123 456 789");
}

TEST_F(ClientTabTitleGeneratorTest, AVideoCallIsNamedByItsParticipants)
{
    const std::wstring alone = TranslateStringID(L"IDS_VIDEOCHAT_TITLE");
    ASSERT_NE(alone, L"IDS_VIDEOCHAT_TITLE");
    EXPECT_EQ(Title(8, Session(1, {}, false)), alone) << "no participants known yet";
    EXPECT_EQ(Title(8, Session(1, {})), alone);
    EXPECT_EQ(Title(8, Session(1, {Script::Participant(kTitleEve, kTitleParticipantRole, L"Eve")})),
              L"Eve (700)");
    const auto four = Session(1, {Script::Participant(kTitleAnn, kTitlePresenterRole, L"Ann"),
                                  Script::Participant(kTitleEve, kTitleParticipantRole, L"Eve"),
                                  Script::Participant(kTitleZoe, kTitleParticipantRole, L"Zoe")});
    EXPECT_EQ(Title(8, four), L"Video call with 4 participants");
}

TEST_F(ClientTabTitleGeneratorTest, AWaitingRoomShowsTheMeetingsSubject)
{
    const auto session = Session(9, {});
    EXPECT_EQ(Title(3, session), L"-") << "no incoming side";
    std::vector<std::uint32_t> asked;
    std::wstring subject = L"Quarterly review";
    ClientTabTitleGenerator::SetScheduledMeetingSubject(
        [&](std::uint32_t sessionID)
        {
            asked.push_back(sessionID);
            return subject;
        });
    EXPECT_EQ(Title(3, session), L"Quarterly review");
    subject.clear();
    EXPECT_EQ(Title(3, session), TranslateStringID(L"IDS_WAITING_ROOM_INSTANT_MEETING_SUBJECT"));
    EXPECT_NE(Title(3, session), L"IDS_WAITING_ROOM_INSTANT_MEETING_SUBJECT");
    EXPECT_EQ(asked.front(), kTitleSession);
}

}  // namespace
}  // namespace klgui
