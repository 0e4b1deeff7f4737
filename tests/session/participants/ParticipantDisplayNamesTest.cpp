/*
 * Checks how a participant manager turns identifiers into displayed names, sorts its participants
 * and picks the partner of a session. The fixture feeds a manager scripted meeting commands that
 * create its records; the tests then vary connection parameters, edition and flags and compare the
 * returned texts. A name can come from a record, the name cache, the session's partner name or the
 * identifier itself, so the test data gives each source its own text. The name cache has to be
 * installed before the commands arrive, because the manager announces new participants to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/identity/ProductEdition.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/FakeNameCache.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace klshared
{
namespace
{
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kNamesSessionID = 4711;
const ParticipantIdentifier kOwn(100, kNamesSessionID);
const ParticipantIdentifier kPresenter(123456789, kNamesSessionID);
const ParticipantIdentifier kBrowser(777, kNamesSessionID);
const ParticipantIdentifier kOrganizer(555, kNamesSessionID);
// Neither this identifier nor the next gets a record in Fill. This one has a name cache entry, the
// next has none, so they separate the cache lookup from the bare-number fallback.
const ParticipantIdentifier kStranger(999, kNamesSessionID);
const ParticipantIdentifier kUnnamed(1234567, kNamesSessionID);

// The edition for one case; afterwards the one the session tests leave
// behind (2) unless another was set before.
class ScopedEdition
{
public:
    // The edition is global state, so the old value is read in the initialiser, before the body
    // replaces it.
    explicit ScopedEdition(std::uint32_t module) : m_saved(klhelper::GetEdition())
    {
        klhelper::SetEdition(module);
    }
    ~ScopedEdition() { klhelper::SetEdition(m_saved != 0 ? m_saved : 2); }
    // A copy would restore the edition a second time, possibly over a newer setting.
    ScopedEdition(const ScopedEdition&) = delete;
    ScopedEdition& operator=(const ScopedEdition&) = delete;

private:
    const std::uint32_t m_saved;
};

// Expected texts are looked up by ID rather than written out, so the cases do not depend on the
// language in use.
std::wstring Text(const wchar_t* id)
{
    return TranslateStringID(id);
}

// The manager of a synchronised session with four participants and a name
// cache that knows some of them.
class DisplayNamesTest : public ::testing::Test
{
protected:
    DisplayNamesTest() : connectParam(CreateConnectParam(nullptr, false))
    {
        connectParam->sessionID = kNamesSessionID;
        connectParam->connectionMode = 1;
        manager = connectParam->GetParticipantManager();
        Fill(*manager);
        // Differs from the recorded name "Ann", so a result shows which source was used.
        names.cache->SetPrimary(123456789, L"Ann from the contacts");
        names.cache->SetPrimary(999, L"Stranger");
        // A preferred name is a separate kind of entry: the support session cases expect it where
        // the record says "Cid".
        names.cache->SetPreferred(555, L"Cid as preferred");
    }

    // Takes the manager as an argument so that one without a session can get the same records as
    // the fixture's.
    static void Fill(CParticipantManager& target)
    {
        target.SetMyParticipantIdentifier(kOwn);
        target.SetSynchronisationRunning();
        // The second argument holds the role bits: 1 leads to the presenter suffix, 4 to the
        // organizer suffix. The browser's empty name forces the fallbacks for unnamed
        // participants. The last command ends the synchronisation started above.
        for (const Script::Command& command :
             {Script::Participant(kOwn, 4, L"Me"), Script::Participant(kPresenter, 1, L"Ann"),
              Script::Participant(kBrowser, 2, L""), Script::Participant(kOrganizer, 4, L"Cid"),
              Script::SynchronizationComplete()})
        {
            target.Received_MeetingCommand(command);
        }
    }

    // Declared first, so the cache is in place before the constructor body fills the manager and
    // outlives both members below. Moved behind them, it would be destroyed while they still
    // exist.
    kltest::InstalledNameCache names;
    std::shared_ptr<CConnectParam> connectParam;
    std::shared_ptr<CParticipantManager> manager;
};

TEST_F(DisplayNamesTest, TheFlagsChooseNameIDAndRole)
{
    const std::wstring presenter = L" (" + Text(L"IDS_MEETING_INFO_PRESENTER") + L")";
    const std::wstring organizer = L" (" + Text(L"IDS_MEETING_INFO_ORGANIZER") + L")";
    const std::wstring unknown = Text(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    enum Session
    {
        Plain,
        Meeting,
        TestConnection,
        Lan,
        Support,
    };
    struct Case
    {
        const char* name;
        std::uint32_t edition;
        Session session;
        ParticipantIdentifier participant;
        // A bit set: 1 adds the ID, 2 the role, 4 uses the test connection's ID, 8 names a browser
        // by its own text, 16 adds the ID outside meetings, 32 asks the name cache outside
        // meetings, 64 adds the role in meetings. So 3 is ID and role, and 60 is 4 + 8 + 16 + 32.
        std::uint32_t flags;
        std::wstring expected;
    };
    const Case cases[] = {
        {"ID and role", 2, Plain, kPresenter, 3, L"Ann (123 456 789)" + presenter},
        {"role only", 2, Plain, kOrganizer, 2, L"Cid" + organizer},
        {"nothing", 2, Plain, kPresenter, 0, L"Ann"},
        {"ID outside meetings", 2, Plain, kPresenter, 16, L"Ann (123 456 789)"},
        {"ID outside meetings, in a meeting", 2, Meeting, kPresenter, 16, L"Ann"},
        {"ID and role in a meeting", 2, Meeting, kPresenter, 3, L"Ann (123 456 789)" + presenter},
        {"meeting role in a meeting", 2, Meeting, kPresenter, 64, L"Ann" + presenter},
        {"meeting role outside meetings", 2, Plain, kPresenter, 64, L"Ann"},
        {"name cache", 2, Plain, kPresenter, 32, L"Ann from the contacts"},
        {"name cache in a meeting", 2, Meeting, kPresenter, 32, L"Ann"},
        {"name cache for a stranger", 2, Plain, kStranger, 33, L"Stranger (999)"},
        {"a stranger", 2, Plain, kStranger, 0, L"999"},
        {"an unnamed stranger grouped", 2, Plain, kUnnamed, 1, L"1 234 567"},
        {"browser", 2, Plain, kBrowser, 8, Text(L"IDS_BUDDY_BROWSER")},
        {"browser ID without the flag", 2, Plain, kBrowser, 0, L"777"},
        {"test connection unnamed", 2, TestConnection, kBrowser, 4, L"12345"},
        {"test connection named", 2, TestConnection, kPresenter, 5, L"Ann (12345)"},
        {"test connection, own participant", 2, TestConnection, kOwn, 5, L"Me (100)"},
        {"test flag without test connection", 2, Plain, kPresenter, 5, L"Ann (123 456 789)"},
        {"LAN by address", 2, Lan, kPresenter, 1, L"Ann (7.91.205.21)"},
        {"LAN unnamed", 2, Lan, kBrowser, 0, L"0.0.3.9"},
        {"support session in a full client", 1, Support, kOrganizer, 3, L"Cid as preferred"},
        {"support session, module 23", 23, Support, kOrganizer, 3, L"Cid as preferred"},
        {"support session, own participant", 1, Support, kOwn, 3, L"Me (100)" + organizer},
        {"support session elsewhere", 2, Support, kOrganizer, 3, L"Cid (555)" + organizer},
        {"interface flags", 2, Plain, kPresenter, 60, L"Ann from the contacts (123 456 789)"},
        {"invalid identifier", 2, Plain, ParticipantIdentifier(), 3, unknown},
        {"invalid identifier of a support session", 1, Support, ParticipantIdentifier(), 3,
         L"Partner Pat"},
        {"invalid identifier of a support session elsewhere", 2, Support, ParticipantIdentifier(),
         3, unknown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the edition is restored before the next case saves it
        // again.
        ScopedEdition edition(c.edition);
        // All cases share one parameter object, so each pass sets all five fields, also to their
        // neutral values. Otherwise the partner name or a session kind would leak into the next
        // case.
        connectParam->connectionMode = c.session == Meeting ? 9 : 1;
        connectParam->testConnection = c.session == TestConnection;
        connectParam->lanConnection = c.session == Lan;
        connectParam->supportKind = c.session == Support ? 1 : 0;
        connectParam->partnerName = c.session == Support ? L"Partner Pat" : L"";
        EXPECT_EQ(manager->GetParticipantDisplayName(c.participant, c.flags), c.expected);
    }
}

TEST_F(DisplayNamesTest, WithoutTheSessionOnlyTheRecordsSpeak)
{
    // Created directly instead of through connection parameters, so it has records but no session
    // to ask.
    const auto orphan = std::make_shared<CParticipantManager>();
    Fill(*orphan);
    const std::wstring unknown = Text(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    EXPECT_EQ(orphan->GetParticipantDisplayName(kPresenter, 1), L"Ann (123 456 789)");
    // No name cache without a session, and no test-connection ID.
    EXPECT_EQ(orphan->GetParticipantDisplayName(kPresenter, 32), L"Ann");
    // Flag 4 redirects the ID to the test connection. With no session to ask, the bracket is
    // dropped altogether, although flag 1 alone showed the ID above.
    EXPECT_EQ(orphan->GetParticipantDisplayName(kPresenter, 5), L"Ann");
    // An unnamed record would fall back to its ID, but flag 4 leaves none to show, so the
    // unknown-partner text remains.
    EXPECT_EQ(orphan->GetParticipantDisplayName(kBrowser, 4), unknown);
    EXPECT_EQ(orphan->GetParticipantDisplayName(kStranger, 0), L"999");
    // The records do hold a presenter other than this participant, yet the partner's name still
    // comes out as unknown here.
    EXPECT_EQ(orphan->GetPartnerDisplayName(60), unknown);
}

TEST_F(DisplayNamesTest, SortedIdentifiersPutThePresenterAndHigherRolesFirst)
{
    const ParticipantIdentifier abe(50, kNamesSessionID);
    const ParticipantIdentifier dan(60, kNamesSessionID);
    // Dan is added before Abe, so the order of arrival cannot produce the expected result.
    manager->Received_MeetingCommand(Script::Participant(dan, 0, L"Dan"));
    manager->Received_MeetingCommand(Script::Participant(abe, 4, L"Abe"));
    // The presenter leads, then role 4 by name (Abe, Cid, Me), then role 2, then no role. Cid
    // (555) comes before Me (100), so names and not IDs decide within a role.
    EXPECT_EQ(
        manager->GetParticipantIdentifiersSorted(),
        (std::vector<ParticipantIdentifier>{kPresenter, abe, kOrganizer, kOwn, kBrowser, dan}));
}

TEST_F(DisplayNamesTest, ThePartnerOfTwoAndThreePartySessions)
{
    // The presenter when it is someone else.
    EXPECT_EQ(manager->GetPartnerParticipantIdentifier(), kPresenter);
    // Outside a meeting the flags are passed on: the partner is formatted like any other
    // participant.
    EXPECT_EQ(manager->GetPartnerDisplayName(3), manager->GetParticipantDisplayName(kPresenter, 3));
    // In a meeting the partner is the meeting.
    connectParam->connectionMode = 9;
    connectParam->meetingIdentifier = klhelper::MeetingIdentifier(L"m123456789");
    // Flags 3 add neither ID nor role here; the meeting identifier is only grouped for display.
    EXPECT_EQ(manager->GetPartnerDisplayName(3), L"m123-456-789");
    connectParam->connectionMode = 1;

    // This participant as the presenter of more than two: nobody.
    manager->Received_MeetingCommand(Script::Participant(kPresenter, 0, L"Ann"));
    manager->Received_MeetingCommand(Script::Participant(kOwn, 1, L"Me"));
    EXPECT_EQ(manager->GetPartnerParticipantIdentifier(), klhelper::InvalidParticipantIdentifier);
    // Now nobody presents, and with four participants there is no single other one to choose.
    manager->Received_MeetingCommand(Script::Participant(kOwn, 4, L"Me"));
    EXPECT_EQ(manager->GetPartnerParticipantIdentifier(), klhelper::InvalidParticipantIdentifier);

    // Two without a presenter: the other one, on either side of the own
    // identifier.
    manager->Received_MeetingCommand(Script::RemoveParticipant(kPresenter));
    manager->Received_MeetingCommand(Script::RemoveParticipant(kOrganizer));
    EXPECT_EQ(manager->GetPartnerParticipantIdentifier(), kBrowser);
    // The newcomer joins before the browser leaves, so this side is not left alone in between.
    manager->Received_MeetingCommand(Script::Participant(kStranger, 2, L"Sam"));
    manager->Received_MeetingCommand(Script::RemoveParticipant(kBrowser));
    EXPECT_EQ(manager->GetPartnerParticipantIdentifier(), kStranger);

    // The partner gone, its name stays: the one named by parameter 101,
    // with the interface's flags.
    const ParticipantIdentifier bystander(888, kNamesSessionID);
    manager->Received_MeetingCommand(Script::Participant(bystander, 0, L"Bystander"));
    // The second argument names who really leaves: the stranger goes although the bystander is the
    // first argument. The checks below show the bystander still present and now the only other
    // participant.
    manager->Received_MeetingCommand(Script::RemoveParticipant(bystander, kStranger));
    EXPECT_TRUE(manager->HasParticipant(bystander));
    EXPECT_EQ(manager->GetPartnerParticipantIdentifier(), bystander);
    manager->Received_MeetingCommand(Script::RemoveParticipant(bystander));
    EXPECT_EQ(manager->GetPartnerParticipantIdentifier(), klhelper::InvalidParticipantIdentifier);
    // No record is left to format, so this text was kept from the time of removal. Role 0 gives no
    // suffix, and 888 has no cache entry that could replace the recorded name.
    EXPECT_EQ(manager->GetPartnerDisplayName(3), L"Bystander (888)");
    // This side leaving after its partner still names the partner.
    manager->Received_MeetingCommand(Script::RemoveParticipant(kOwn));
    // Removing the own participant must not overwrite the kept name with this side's.
    EXPECT_EQ(manager->GetPartnerDisplayName(3), L"Bystander (888)");
}

TEST_F(DisplayNamesTest, NewParticipantsAreToldToTheNameCache)
{
    // The order is that of the commands in Fill, with the own participant included. The stranger
    // is missing: having a cache entry does not count as being seen.
    EXPECT_EQ(names.cache->SeenIDs(), (std::vector<std::uint32_t>{100, 123456789, 777, 555}));
}

}  // namespace
}  // namespace klshared
