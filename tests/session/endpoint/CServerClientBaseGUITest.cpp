/*
 * Feeds one session endpoint with commands, reports and hub events, and checks the state it keeps,
 * the events it raises in turn and the lines it logs. Part of that state lies in the connect
 * parameter, which the fixture shares with the session and the tests read directly. Session IDs
 * tie it together: the fixture gives the parameter and the socket the same one, and events with
 * another ID serve as the counter-example. Effects that end in a widget are handed to the main
 * thread, so the tests that expect them run its pending work by hand first. One test needs no
 * session and checks the wire form of a conference phone number alone.
 */
#include "session/endpoint/CServerClientBaseGUI.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/MeetingLoginNotices.h"
#include "platform/application/desktop/DisplayWake.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "session/media/SessionMedia.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ManualMainThread.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using klshared::ConferencePhoneNumber;
using Script = kltest::ScriptedNetworkSide;
namespace conference = klhelper::meetinglogin::conferenceinfo;

constexpr std::uint32_t kSession = 5120;
// The 100 is also what the fixture stores as ClientIdOfSession, which makes this participant the
// local one.
const ParticipantIdentifier kSelf(100, kSession);
const ParticipantIdentifier kOther(200, kSession);

// Turns the endpoint's hooks into records the tests can read. videoChanges keeps the values in
// order, so a repeated or swapped notice shows up, not merely a wrong number of them.
class EndpointUnderTest : public CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;

    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    void OnLocalVideoSendingChanged(bool sending) override { videoChanges.push_back(sending); }
    void HandleNewRemoteFileInFileShareWidget() override { ++newFiles; }
    void ShowVoiceWidget() override { ++voiceWidgets; }

    std::vector<bool> videoChanges;
    int newFiles = 0;
    int voiceWidgets = 0;
};

// Fills the first and last text with fixed words. Their lengths, 7 and 9 characters, enter the
// wire size worked out in the round-trip test, so changing them changes that sum.
ConferencePhoneNumber Entry(std::int32_t country, const std::wstring& dialCode,
                            const std::wstring& number)
{
    ConferencePhoneNumber entry;
    entry.number = country;
    entry.texts[0] = L"Country";
    entry.texts[1] = dialCode;
    entry.texts[2] = number;
    entry.texts[3] = L"toll free";
    entry.value = 7;
    return entry;
}

// Compares field by field with checks that do not stop the test, so a failure shows each field
// that differs.
void ExpectSameEntry(const ConferencePhoneNumber& a, const ConferencePhoneNumber& b)
{
    EXPECT_EQ(a.number, b.number);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(a.texts[i], b.texts[i]);
    }
    EXPECT_EQ(a.value, b.value);
}

std::shared_ptr<BCommand> ConferenceCommand()
{
    return std::make_shared<BCommand>(BCommand(36, 3, nullptr));
}

// The items are already in wire form, so the conversion function returns them unchanged. This also
// lets a test put a damaged entry into the list.
void AddPhoneList(BCommand& command, const std::vector<klhelper::ByteArrayTuple>& items)
{
    command.SetParamVector(conference::kParamPhoneNumbers, items,
                           [](const klhelper::ByteArrayTuple& t) { return t; });
}

// The session is declared last and so destroyed first, while the endpoint, the socket and the
// connect parameter it was built on still exist.
class ServerClientBaseGUITest : public ::testing::Test
{
protected:
    ServerClientBaseGUITest() : installed(endpoint)
    {
        klshared::SetUserSettings(settings);
        connectParam->sessionID = kSession;
        // The same ID as in the connect parameter, so that the socket and the session's events
        // agree.
        socket->SetSocketID(kSession);
        // Possible only now that the owning pointer exists. It must not keep the session alive,
        // since the first test expects the subscriptions to end when the fixture's pointer is
        // reset.
        session->SetSelfReference(session);
        session->SetPseudoSocket(socket);
        settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(100), true,
                              klhelper::ChangedByLogic);
    }
    // Runs before the members go, so the session is destroyed with no user settings installed.
    ~ServerClientBaseGUITest() override { klshared::SetUserSettings(nullptr); }

    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    kltest::ScopedSessionEndpoint installed;
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<EndpointUnderTest> session = std::make_shared<EndpointUnderTest>(connectParam);
};

TEST_F(ServerClientBaseGUITest, TheSessionListensToItsEventsUntilItGoes)
{
    const auto hub = klshared::CEventHub::GetInstance();
    const klshared::eEventType events[] = {klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
                                           klshared::EVENT_MEETING_SETTINGS_CHANGE,
                                           klshared::EVENT_DATATRANSCEIVER_INFOS_RECEIVED,
                                           klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
                                           klshared::EVENT_MEETING_NEW_PARTICIPANT,
                                           klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
                                           klshared::EVENT_SERVER_INFO_RECEIVED,
                                           klshared::EVENT_VOICE_SENDER_ACTIVITY};
    for (const auto type : events)
    {
        // A registration is looked up by event type and handler address; the type is printed on
        // failure to tell which one is missing.
        EXPECT_TRUE(hub->IsRegistered(type, session.get())) << type;
    }

    // Only events of this session reach it.
    for (const std::int32_t sessionID : {static_cast<std::int32_t>(kSession), 77})
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, sessionID);
        hub->RaiseEvent(klshared::EVENT_DATATRANSCEIVER_INFOS_RECEIVED, properties);
    }
    // An event without properties names no session. It must neither disturb the session nor be
    // counted, so of the three events just the first one shows in newFiles.
    hub->RaiseEvent(klshared::EVENT_DATATRANSCEIVER_INFOS_RECEIVED, nullptr);
    EXPECT_EQ(session->newFiles, 1);

    // The address is kept only as a key for the lookup below; the object behind it no longer
    // exists after the reset.
    const klshared::IEventHandler* gone = session.get();
    session.reset();
    for (const auto type : events)
    {
        EXPECT_FALSE(hub->IsRegistered(type, gone)) << type;
    }
}

TEST_F(ServerClientBaseGUITest, MeetingRemovalsAreCheckedBeforeUse)
{
    struct Case
    {
        const char* name;
        bool withError;
        std::uint32_t error;
        bool withParticipant;
        const char* logged;
    };
    // The order of the checks shows in the second row: with error 3 the participant is missing
    // too, yet no missing parameter is logged, because the error ends the handling first.
    // Participants are looked for only when the error code is present and 0.
    const Case cases[] = {
        {"no error code", false, 0, true,
         "Received_MeetingRemoveParticipant(): Parameter missing."},
        {"an error", true, 3, false, nullptr},
        {"no participant", true, 0, false,
         "Parameter missing (VictimParticipant or SourceParticipant)."},
        {"well formed", true, 0, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        auto command = std::make_shared<BCommand>(BCommand(5, 6, nullptr));
        if (c.withError)
        {
            command->AddParamUInt(4, c.error);
        }
        if (c.withParticipant)
        {
            command->AddParam(101, klhelper::SerializeParticipantIdentifier(kOther));
        }
        session->Received_MeetingRemoveParticipant(command);
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        else
        {
            // A row without an expected text demands silence about parameters, so a needless
            // warning fails it as well.
            EXPECT_FALSE(log.Contains("Parameter missing"));
        }
    }
}

TEST_F(ServerClientBaseGUITest, ConferenceDataReplacesOnlyWhatArrives)
{
    kltest::EventRecorder changes({klshared::EVENT_PHONE_CONFERENCE_DATA_CHANGED});
    // The value before any conference data has arrived.
    EXPECT_EQ(session->GetConferenceValue(), 4);

    auto full = ConferenceCommand();
    full->AddParamUInt(conference::kParamCallType, 2);
    // Two entries in a fixed order; the second one is compared in full below, which covers both
    // the order and the content.
    AddPhoneList(*full, {klshared::WriteConferencePhoneNumber(Entry(43, L"43", L"0720 1")),
                         klshared::WriteConferencePhoneNumber(Entry(1, L"1", L"555 0100"))});
    full->AddParam(conference::kParamSessionNumber, std::wstring(L"123 456 789"));
    full->AddParam(conference::kParamText, std::wstring(L"Dial in"));
    const std::uint8_t yes = 1;
    // The flag travels as one byte and ends up in the connect parameter, not in the session
    // itself.
    full->AddParam(conference::kParamWithoutInner, &yes, 1);
    session->Received_ConferenceInfo(full);

    EXPECT_EQ(session->GetConferenceValue(), 2);
    EXPECT_EQ(session->GetConferenceSessionNumber(), L"123 456 789");
    EXPECT_EQ(session->GetConferenceText(), L"Dial in");
    EXPECT_TRUE(connectParam->conferenceFlag5);
    const auto list = session->GetConferencePhoneList();
    ASSERT_EQ(list.size(), 2u);
    ExpectSameEntry(list[1], Entry(1, L"1", L"555 0100"));

    // Only the session number: the rest stays, the change is still raised.
    auto numberOnly = ConferenceCommand();
    numberOnly->AddParam(conference::kParamSessionNumber, std::wstring(L"987"));
    session->Received_ConferenceInfo(numberOnly);
    EXPECT_EQ(session->GetConferenceSessionNumber(), L"987");
    EXPECT_EQ(session->GetConferenceText(), L"Dial in");
    EXPECT_EQ(session->GetConferencePhoneList().size(), 2u);

    // A malformed list is logged and leaves the list as it was.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto truncated = klshared::WriteConferencePhoneNumber(Entry(49, L"49", L"030"));
    // Drops the last byte, so the entry breaks off inside its final number.
    truncated.length -= 1;
    auto broken = ConferenceCommand();
    AddPhoneList(*broken, {truncated});
    session->Received_ConferenceInfo(broken);
    EXPECT_TRUE(log.Contains("exception when deserializing phone numbers"));
    // Still the two entries of the first command: a list that cannot be read does not replace the
    // old one, not even in part.
    EXPECT_EQ(session->GetConferencePhoneList().size(), 2u);

    const auto raised = changes.Take();
    // One event for each command, including the one with the broken list. A listener can therefore
    // be told of a change although the list is the same as before.
    ASSERT_EQ(raised.size(), 3u);
    for (const auto& event : raised)
    {
        EXPECT_EQ(event.second->GetInt(klshared::PROPERTY_SESSION_ID),
                  static_cast<std::int32_t>(kSession));
    }
}

TEST(ConferencePhoneNumberWireTest, EntriesRoundTripAndEveryCutIsRefused)
{
    // The accented letter takes the text beyond ASCII. It counts as one of 8 characters and takes
    // 2 bytes like the others, which gives the 16 in the sum below.
    const ConferencePhoneNumber entry = Entry(41, L"41", L"+41 44 \u00e9");
    const klhelper::ByteArrayTuple wire = klshared::WriteConferencePhoneNumber(entry);
    ExpectSameEntry(klshared::ReadConferencePhoneNumber(wire.Data(), wire.Length()), entry);
    // u32, four texts of 2 + 2n bytes, u32.
    EXPECT_EQ(wire.Length(), 4u + (2 + 14) + (2 + 4) + (2 + 16) + (2 + 18) + 4u);
    // The sum is 68, so every length from 0 to 67 is tried. Some cuts fall exactly between two
    // fields, such as 64, where only the last number is missing; those must be refused as well.
    for (std::uint32_t length = 0; length < wire.Length(); ++length)
    {
        SCOPED_TRACE(length);
        EXPECT_THROW(klshared::ReadConferencePhoneNumber(wire.Data(), length),
                     klhelper::CException);
    }
    std::vector<std::uint8_t> longer(wire.Data(), wire.Data() + wire.Length());
    // One byte too many is refused too: the reader accepts an entry only if it uses up the whole
    // input.
    longer.push_back(0);
    EXPECT_THROW(klshared::ReadConferencePhoneNumber(longer.data(), longer.size()),
                 klhelper::CException);
    // A text count larger than what follows.
    const std::uint8_t huge[] = {1, 0, 0, 0, 0xFF, 0xFF, 'a', 0};
    // The number 1 is followed by a count of 65535 characters, or 131070 bytes, while 2 bytes are
    // left. The count has to be checked against the remaining length before anything is read.
    EXPECT_THROW(klshared::ReadConferencePhoneNumber(huge, sizeof huge), klhelper::CException);
}

TEST_F(ServerClientBaseGUITest, BandwidthReportsKeepTheSmallestFigures)
{
    // The largest values stand for a minimum that no entry has supplied.
    constexpr std::uint32_t kMaxCapacity = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int32_t kMaxSecond = std::numeric_limits<std::int32_t>::max();
    struct Case
    {
        const char* name;
        std::vector<ClientCapacity> entries;
        std::uint32_t capacity;
        std::int32_t second;
        bool raised;
    };
    // The two minima are taken independently, but only from entries in which both figures are
    // non-zero. In the third row, 900/3 and 400/8 give 400 and 3, while 100/0 is left out although
    // 100 is the smallest capacity. In the last row the smallest second value is 1: it is
    // recorded, but no event follows.
    const Case cases[] = {
        {"nothing qualifies", {{kOther, 0, 5}, {kSelf, 0, 9}}, kMaxCapacity, kMaxSecond, true},
        {"empty", {}, kMaxCapacity, kMaxSecond, true},
        {"smallest of each", {{kOther, 900, 3}, {kSelf, 400, 8}, {kOther, 100, 0}}, 400, 3, true},
        {"second value 1", {{kOther, 700, 1}}, 700, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::EventRecorder reports({klshared::EVENT_MINIMUM_CAPACITY_CHANGED});
        session->HandleBandwidthReport(c.entries);
        const auto record = connectParam->GetBandwidthRecord();
        // Valid even after an empty report; the record then holds the largest values.
        EXPECT_TRUE(record.valid);
        EXPECT_EQ(record.smallestCapacity, c.capacity);
        EXPECT_EQ(record.smallestSecondValue, c.second);
        const auto raised = reports.Take();
        ASSERT_EQ(raised.size(), c.raised ? 1u : 0u);
        if (c.raised)
        {
            // Read as unsigned, since the value for no capacity found does not fit into a signed
            // 32-bit number.
            EXPECT_EQ(raised[0].second->GetUInt(1026), c.capacity);
            EXPECT_EQ(raised[0].second->GetInt(klshared::PROPERTY_SESSION_ID),
                      static_cast<std::int32_t>(kSession));
        }
    }
}

TEST_F(ServerClientBaseGUITest, OwnVideoChangesAreToldOnce)
{
    // Video is off at the start, so this first call changes nothing and is not told. Of the four
    // calls only the second and the last switch the state, which gives true and then false.
    session->SetLocalVideoSending(false);
    session->SetLocalVideoSending(true);
    session->SetLocalVideoSending(true);
    session->SetLocalVideoSending(false);
    EXPECT_EQ(session->videoChanges, (std::vector<bool>{true, false}));
}

TEST_F(ServerClientBaseGUITest, PresenterSettingsAreClearedOnlyForThisSessionsParticipants)
{
    // The manager has to run before the script is built on it, and the participants are announced
    // before the settings are cleared, so that kOther is known as a member of this session by
    // then.
    session->StartParticipantManager();
    Script network(*endpoint, session->GetParticipantManager());
    network.Play({Script::Participant(kSelf, 4, L"Me"), Script::Participant(kOther, 2, L"Ann")});
    network.Play(Script::SynchronizationComplete());
    // Belongs to another session, so a setting that names this participant must survive.
    const ParticipantIdentifier stranger(999, 1);
    settings->SetProperty(klshared::UserSettingsKeys::ParticipantNominatedAsPresenter,
                          klhelper::PropertyValue(kOther.ToInt64()), true,
                          klhelper::ChangedByLogic);
    settings->SetProperty(klshared::UserSettingsKeys::ParticipantStartedDirectionChange,
                          klhelper::PropertyValue(stranger.ToInt64()), true,
                          klhelper::ChangedByLogic);
    session->ClearPresenterSettings();
    // Cleared means 0, which stands for no participant; the other setting keeps its value, so the
    // two are judged separately.
    EXPECT_EQ(settings->GetInt64(klshared::UserSettingsKeys::ParticipantNominatedAsPresenter), 0);
    EXPECT_EQ(settings->GetInt64(klshared::UserSettingsKeys::ParticipantStartedDirectionChange),
              stranger.ToInt64());
}

// The session tests run without the application's texts: the identifier
// is its own text, has no place for the name, and so forms no notice.
TEST_F(ServerClientBaseGUITest, ATimeOutNoticeNeedsATextWithThePartnersName)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    for (const std::uint32_t reason : {3u, 28u})
    {
        auto end = std::make_shared<BCommand>(BCommand(4, 2, nullptr));
        // Parameter 7 carries the reason for the end of the session.
        end->AddParamUInt(7, reason);
        session->HandleSessionTerminate(end);
    }
    // The count covers both terminations together, which produce a single time-out line.
    EXPECT_EQ(log.CountContaining("Inactive session has timed out"), 1u);
    EXPECT_EQ(session->SessionTimeoutNoticeText(), L"");
    EXPECT_FALSE(log.Contains("Session notice"));
}

TEST_F(ServerClientBaseGUITest, ANewParticipantOfThisSessionGetsItsMediaEntry)
{
    // The session has to know which participant is its own, as that one gets no media entry.
    connectParam->GetParticipantManager()->SetMyParticipantIdentifier(kSelf);
    const auto hub = klshared::CEventHub::GetInstance();
    // Raises the event as the hub would deliver it, with the session and the participant given
    // separately, so that either can be the wrong one.
    const auto added = [&hub](std::int32_t sessionID, const ParticipantIdentifier& participant)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, sessionID);
        properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, participant.ToInt64());
        hub->RaiseEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, properties);
    };
    added(static_cast<std::int32_t>(kSession), kSelf);
    added(77, kOther);
    const auto channels = session->GetMultiMediaChannels(false);
    // Neither event may create an entry. Whether the container itself exists already is left open,
    // so null is accepted too.
    EXPECT_TRUE(!channels || (!channels->HasChannel(kSelf) && !channels->HasChannel(kOther)));
    added(static_cast<std::int32_t>(kSession), kOther);
    // Fatal on null, because the next lines use the pointer.
    ASSERT_TRUE(session->GetMultiMediaChannels(false));
    EXPECT_TRUE(session->GetMultiMediaChannels(false)->HasChannel(kOther));
    EXPECT_FALSE(session->GetMultiMediaChannels(false)->HasChannel(kSelf));
}

TEST_F(ServerClientBaseGUITest, TransmittingVoiceBringsTheVoiceWidgetForwardOutsideAllCapabilities)
{
    kltest::ManualMainThread mainThread;
    const auto hub = klshared::CEventHub::GetInstance();
    // Raised by the process's voice sender, with no session named.
    hub->RaiseEvent(klshared::EVENT_VOICE_SENDER_ACTIVITY,
                    std::make_shared<klshared::CEventProperties>());
    // The widget call is queued for the main thread, so it is counted only after this.
    mainThread.RunPending();
    EXPECT_EQ(session->voiceWidgets, 1);
    // Status 3 is not the transmitting one and must add nothing. It is checked together with the
    // event below, by the count that stays at 1.
    session->OnVoiceSenderActivity(3);
    // In this mode even a transmitting sender no longer brings the widget forward. The session
    // reads the mode from the participant manager it shares with connectParam.
    connectParam->GetParticipantManager()->SetAllCapabilitiesMode(true);
    hub->RaiseEvent(klshared::EVENT_VOICE_SENDER_ACTIVITY,
                    std::make_shared<klshared::CEventProperties>());
    mainThread.RunPending();
    EXPECT_EQ(session->voiceWidgets, 1);
}

TEST_F(ServerClientBaseGUITest, ASessionKeepsTheMachineAwakeFromItsStart)
{
    // The count covers the whole process and the fixture's session exists already, so the test
    // compares with the value before and expects no fixed number.
    const unsigned before = klplatform::DisplayWakeRequestCount();
    auto another = std::make_shared<EndpointUnderTest>(connectParam);
    EXPECT_GT(klplatform::DisplayWakeRequestCount(), before);
    another.reset();
}

}  // namespace
}  // namespace klgui
