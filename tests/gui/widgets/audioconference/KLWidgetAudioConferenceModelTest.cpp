/*
 * Drives the audio conference model without a window and compares its getters and the order of its
 * signals with literal expectations. Some tests call the model's setters directly. Others attach a
 * session whose participant manager is fed scripted meeting commands, so a change of rights
 * reaches the model through the session's events. ModelSignalLog turns signals into text lines,
 * and a test creates it after its set-up steps so that only the signals under test are recorded.
 * Time and settings come from the fixture, which lets a test move the clock by hand.
 */
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace audio_conference_model_test
{

using klgui::KLWidgetAudioConferenceModel;
using klhelper::ParticipantIdentifier;
using Model = KLWidgetAudioConferenceModel;
using Script = kltest::ScriptedNetworkSide;

// A meeting or remote-control session whose participant manager knows the
// own participant; the test gives and takes its rights as the network side
// would, so the manager raises the hub's events itself.
class ConferenceModelSession : public klgui::CServerClientBaseGUI
{
public:
    // Builds a session that is ready for rights commands. The connection parameters are filled in
    // before the session is constructed from them, and the own participant is added last, once the
    // manager has an own identifier and has been told that synchronisation is complete.
    static std::shared_ptr<ConferenceModelSession> Make(klshared::TConnectionMode mode, int side)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = 4410;
        param->connectionMode = mode;
        auto session = std::make_shared<ConferenceModelSession>(param, side);
        // This needs the finished shared pointer, so it cannot move into the constructor, where no
        // shared_ptr to the object exists yet.
        session->SetSelfReference(session);
        session->SetPseudoSocket(klshared::CPseudoSocket::Create());
        const auto manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(session->Me());
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(Script::SynchronizationComplete());
        // The own participant joins as a spectator, a role that leaves speaking disallowed: the
        // cases below start without the right and watch it arrive.
        manager->AddOrUpdateParticipant(
            *Script::Participant(session->Me(), klhelper::RoleSpectator, L"Me"));
        return session;
    }
    ConferenceModelSession(std::shared_ptr<klshared::CConnectParam> param, int side)
        : CServerClientBaseGUI(std::move(param)), m_side(side)
    {
    }
    // The side is fixed at construction. For a remote-control session it decides whether the model
    // reports this side as the organizer.
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

    // The own participant is number 9 in this session. Tests build another participant with a
    // different number and the same session ID, so only the first part tells them apart.
    ParticipantIdentifier Me() const { return ParticipantIdentifier(9, GetSessionID()); }
    // Sends the bits for one subject as a meeting command. Passing 0 as bits takes the right away
    // again, so this one method covers both giving and taking.
    void GiveRights(const ParticipantIdentifier& who, std::uint32_t subject, std::uint32_t bits)
    {
        GetParticipantManager()->Received_MeetingCommand(Script::Rights(who, subject, bits));
    }

private:
    const int m_side;
};

// Every signal of a model as lines, in order.
struct ModelSignalLog
{
    // The handlers capture this log's address, so a log must stay where it was created for as long
    // as it is connected.
    explicit ModelSignalLog(Model& model)
    {
        // Makes a handler that appends a fixed name. The inner lambda keeps just the pointer,
        // which is enough because string literals live for the whole program.
        const auto note = [this](const char* name)
        { return [this, name] { lines.push_back(name); }; };
        connections.emplace_back(model.ConnectOrganizerChanged(note("organizer")));
        connections.emplace_back(model.ConnectSessionNumberChanged(note("number")));
        connections.emplace_back(model.ConnectTelephoneListChanged(note("list")));
        connections.emplace_back(model.ConnectPhoneNumberChanged(note("phone")));
        connections.emplace_back(model.ConnectPhoneCostChanged(note("cost")));
        connections.emplace_back(model.ConnectModeChanged(note("mode")));
        // The two audio state signals carry the previous state, which is logged as its enum
        // number: a change from On to Muted gives "microphone was 1".
        connections.emplace_back(model.ConnectMicrophoneStateChanged(
            [this](Model::AudioState previous)
            { lines.push_back("microphone was " + std::to_string(previous)); }));
        connections.emplace_back(model.ConnectSpeakerStateChanged(
            [this](Model::AudioState previous)
            { lines.push_back("speaker was " + std::to_string(previous)); }));
    }
    // Hands over the lines collected so far and leaves the log empty, so the next call returns
    // only what was signalled in between.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;
    // Declared after the lines so that it is destroyed first: the scoped connections are cut
    // before the vector they write to goes away.
    std::vector<boost::signals2::scoped_connection> connections;
};

// The country name is the same "Own name" in each entry, which lets a test see whether a name came
// from the entry or from the translation table. The country value goes into the entry's number
// field, while the telephone number is one of the texts.
klshared::ConferencePhoneNumber ModelPhoneEntry(const wchar_t* dialCode, const wchar_t* number,
                                                const wchar_t* cost, std::int32_t country)
{
    klshared::ConferencePhoneNumber entry;
    entry.number = country;
    entry.texts[klshared::ConferencePhoneNumber::kCountryName] = L"Own name";
    entry.texts[klshared::ConferencePhoneNumber::kDialCode] = dialCode;
    entry.texts[klshared::ConferencePhoneNumber::kTelephoneNumber] = number;
    entry.texts[klshared::ConferencePhoneNumber::kNote] = cost;
    return entry;
}

class AudioConferenceModelTest : public ::testing::Test
{
protected:
    // Declared before the model, so the settings are in place when the model is created and are
    // still there when the fixture lets go of it.
    kltest::GuiSettingsFixture settings;
    std::atomic<std::uint64_t> now{1000};
    // The model reads its time through this lambda, so a test ages data by changing the counter
    // instead of waiting. The counter has to be declared before the model because the lambda
    // refers to it.
    std::shared_ptr<Model> model = Model::Create([this] { return now.load(); });
};

TEST_F(AudioConferenceModelTest, EachStateChangeIsSignalledOnceWithThePreviousState)
{
    ModelSignalLog log(*model);
    struct Step
    {
        bool microphone;
        Model::AudioState state;
        std::vector<std::string> signalled;
    };
    // The numbers in the texts are Off 0, On 1 and Muted 2. Microphone and speaker keep separate
    // states: the speaker's first change reports 0 although the microphone is already muted.
    // Setting the current state again signals nothing.
    const std::vector<Step> steps = {
        {true, Model::On, {"microphone was 0"}},
        {true, Model::On, {}},
        {true, Model::Muted, {"microphone was 1"}},
        {false, Model::Muted, {"speaker was 0"}},
        {false, Model::Muted, {}},
        {true, Model::Off, {"microphone was 2"}},
        {false, Model::On, {"speaker was 2"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.microphone) + " " + std::to_string(step.state));
        if (step.microphone)
        {
            model->SetMicrophoneState(step.state);
            EXPECT_EQ(model->GetMicrophoneState(), step.state);
        }
        else
        {
            model->SetSpeakerState(step.state);
            EXPECT_EQ(model->GetSpeakerState(), step.state);
        }
        // Taking the lines empties the log, so each step is compared with its own signals only.
        EXPECT_EQ(log.Take(), step.signalled);
    }
}

// Event 1006 as the participant manager raises it when the own rights of
// subject 3 change: the microphone follows the right to speak.
TEST_F(AudioConferenceModelTest, TheRightToSpeakMovesTheMicrophone)
{
    // The microphone state and the waiting flag are put in place first, then the rights command is
    // sent. The fields ending in After hold what the getters must return afterwards.
    struct Case
    {
        const char* name;
        bool forMe;
        std::uint32_t subject;
        std::uint32_t bits;
        Model::AudioState microphoneBefore;
        bool micOnWhenAllowed;
        Model::AudioState microphoneAfter;
        bool allowedAfter;
        bool micOnWhenAllowedAfter;
        std::vector<std::string> signalled;
    };
    // Speaking is bit value 2 of subject 3. When it is given, the waiting flag is used up and a
    // waiting microphone comes on. A microphone that was already on is muted first, so the third
    // case logs a change from 1 and then one from 2. Commands that do not grant speaking to the
    // own participant leave the flag and the microphone alone.
    const std::vector<Case> cases = {
        {"given, the waiting microphone comes on",
         true,
         3,
         2,
         Model::Off,
         true,
         Model::On,
         true,
         false,
         {"microphone was 0"}},
        {"given, nobody waits", true, 3, 2, Model::Off, false, Model::Off, true, false, {}},
        {"given while on: muted, then on again for the waiter",
         true,
         3,
         2,
         Model::On,
         true,
         Model::On,
         true,
         false,
         {"microphone was 1", "microphone was 2"}},
        {"a right of another subject changes nothing",
         true,
         5,
         2,
         Model::On,
         true,
         Model::On,
         false,
         true,
         {}},
        {"another participant's right changes nothing",
         false,
         3,
         2,
         Model::On,
         true,
         Model::On,
         false,
         true,
         {}},
        {"other bits of subject 3 do not allow speaking",
         true,
         3,
         1,
         Model::Off,
         true,
         Model::Off,
         false,
         true,
         {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto session =
            ConferenceModelSession::Make(klshared::kMeetingConnection, klgui::kSessionKindIncoming);
        // Each case gets its own session and model, because rights and the waiting flag would
        // otherwise carry over from the case before.
        const auto fresh = Model::Create();
        fresh->SetSession(session);
        fresh->SetMicrophoneState(each.microphoneBefore);
        fresh->SetMicOnWhenAllowed(each.micOnWhenAllowed);
        // Connected after the two setters, so the signal caused by the starting state is not
        // counted.
        ModelSignalLog log(*fresh);
        const ParticipantIdentifier other(77, session->GetSessionID());
        session->GiveRights(each.forMe ? session->Me() : other, each.subject, each.bits);
        EXPECT_EQ(fresh->GetMicrophoneState(), each.microphoneAfter);
        EXPECT_EQ(fresh->IsSpeakingAllowed(), each.allowedAfter);
        EXPECT_EQ(fresh->IsMicOnWhenAllowed(), each.micOnWhenAllowedAfter);
        EXPECT_EQ(log.Take(), each.signalled);
    }
}

TEST_F(AudioConferenceModelTest, TakingTheRightMutesTheMicrophone)
{
    const auto session =
        ConferenceModelSession::Make(klshared::kMeetingConnection, klgui::kSessionKindIncoming);
    model->SetSession(session);
    // The right is given before the microphone is switched on, so the later change starts from On
    // with speaking allowed.
    session->GiveRights(session->Me(), 3, 2);
    model->SetMicrophoneState(Model::On);
    ModelSignalLog log(*model);
    // Zero bits withdraw the right. The microphone becomes Muted and not Off, and this is
    // signalled once with the previous state 1.
    session->GiveRights(session->Me(), 3, 0);
    EXPECT_EQ(model->GetMicrophoneState(), Model::Muted);
    EXPECT_FALSE(model->IsSpeakingAllowed());
    EXPECT_EQ(log.Take(), std::vector<std::string>{"microphone was 1"});
}

TEST_F(AudioConferenceModelTest, TheTelephoneListIsValidForADay)
{
    EXPECT_FALSE(model->IsTelephoneListValid());  // never set
    model->SetTelephoneList({});
    EXPECT_FALSE(model->IsTelephoneListValid());  // empty
    model->SetTelephoneList({ModelPhoneEntry(L"43", L"+43 1", L"0.05", 1)});
    EXPECT_TRUE(model->IsTelephoneListValid());
    // The limit is inclusive. The list was set at 1000, so it is still valid at 87400, which is
    // exactly 86400 later, and stale at 87401.
    now += 86400;
    EXPECT_TRUE(model->IsTelephoneListValid());
    now += 1;
    EXPECT_FALSE(model->IsTelephoneListValid());
    // A clock that went back makes the list stale too.
    model->SetTelephoneList({ModelPhoneEntry(L"43", L"+43 1", L"0.05", 1)});
    // The list was set again at 87401 and the clock now says 87396, so its age would be negative.
    now -= 5;
    EXPECT_FALSE(model->IsTelephoneListValid());
}

TEST_F(AudioConferenceModelTest, TheChosenEntryGivesNumberAndCost)
{
    const std::vector<klshared::ConferencePhoneNumber> list = {
        ModelPhoneEntry(L"43", L"+43 1 111", L"0.05 EUR", 40),
        ModelPhoneEntry(L"49", L"+49 2 222", L"0.07 EUR", 276)};
    struct Case
    {
        std::vector<klshared::ConferencePhoneNumber> list;
        std::int32_t index;
        std::wstring phone;
        std::wstring cost;
        std::vector<std::string> signalled;
    };
    // An index past the end picks the last entry: 7 in a list of two gives the second number. A
    // negative index or an empty list gives empty texts, without the brackets that otherwise
    // surround the cost. The signal order differs too: number before cost when an entry is chosen,
    // cost before number when there is none.
    const std::vector<Case> cases = {
        {list, 0, L"+43 1 111", L"(0.05 EUR)", {"phone", "cost"}},
        {list, 7, L"+49 2 222", L"(0.07 EUR)", {"phone", "cost"}},
        {list, -1, L"", L"", {"cost", "phone"}},
        {{}, 0, L"", L"", {"cost", "phone"}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.index);
        // The list is set before the log is connected, so only the signals of choosing an index
        // are compared.
        model->SetTelephoneList(each.list);
        ModelSignalLog log(*model);
        model->SetSelectedIndex(each.index);
        EXPECT_EQ(model->GetPhoneNumber(), each.phone);
        EXPECT_EQ(model->GetPhoneCost(), each.cost);
        EXPECT_EQ(log.Take(), each.signalled);
    }
}

TEST_F(AudioConferenceModelTest, CountryNamesComeFromTheTableOrTheEntry)
{
    // The entry also carries "Own name", so this shows that a known dial code takes the translated
    // name first. The code -2 stands for the "other" entry, and 599 has no table name, which
    // leaves the entry's own.
    EXPECT_EQ(model->GetCountryName(ModelPhoneEntry(L"43", L"", L"", 0)),
              TranslateStringID(L"IDS_COUNTRY_NAME_AUSTRIA_CODE43"));
    EXPECT_EQ(model->GetCountryName(ModelPhoneEntry(L"-2", L"", L"", 0)),
              TranslateStringID(L"IDS_COUNTRY_NAME_OTHER_CODE_OTHER"));
    EXPECT_EQ(model->GetCountryName(ModelPhoneEntry(L"599", L"", L"", 0)), L"Own name");
}

TEST_F(AudioConferenceModelTest, TheExtendedModeFollowsTheRequest)
{
    struct Case
    {
        std::int32_t request;
        bool keepCurrent;
        std::int32_t extended;
        std::int32_t selection;
        std::int32_t mainMode;
    };
    // Starting from extended mode 1 (voice) each time.
    const std::vector<Case> cases = {
        {0, false, 0, 0, 0}, {1, false, 1, 0, 2}, {2, false, 2, 1, 1},
        {3, false, 3, 2, 1}, {4, false, 0, 3, 1},  // no session: nobody may speak
        {2, true, 1, 1, 1},  {4, true, 1, 3, 1},  {9, false, 9, 3, 2},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::to_string(each.request) + (each.keepCurrent ? " keep" : ""));
        // Puts the extended mode back to 1 before the log is connected, so this call's own signal
        // is not counted. The rows otherwise share one model and run in order.
        model->SetExtendedMode(1, false);
        ModelSignalLog log(*model);
        model->SetExtendedMode(each.request, each.keepCurrent);
        EXPECT_EQ(model->GetExtendedMode(), each.extended);
        EXPECT_EQ(model->GetSelection(), each.selection);
        EXPECT_EQ(model->GetMainMode(), each.mainMode);
        // Exactly one signal is expected per call, even where the extended mode stays at 1. With
        // keepCurrent, request 2 leaves the extended mode at 1 but still moves selection and main
        // mode to 1.
        EXPECT_EQ(log.Take(), std::vector<std::string>{"mode"});
    }
    // Main mode and selection give the extended mode by the call-type code.
    model->SetMainMode(1, false);
    // Goes the opposite way to the table above: main mode 1 with selection 1 gives extended mode
    // 2, and main mode 2 gives extended mode 1. The result is checked only after a call that
    // passes true.
    model->SetSelection(1, true);
    EXPECT_EQ(model->GetExtendedMode(), 2);
    model->SetMainMode(2, true);
    EXPECT_EQ(model->GetExtendedMode(), 1);
}

TEST_F(AudioConferenceModelTest, LanOnlyHidesTheTelephoneConferenceButKeepsIt)
{
    model->SetExtendedMode(2, false);
    // The setting is switched while the model is alive and no setter is called in between. The
    // getters must therefore follow the setting by themselves, and the chosen mode 2 must survive
    // being hidden.
    settings.Set(L"LanOnly", klhelper::PropertyValue(true));
    EXPECT_EQ(model->GetExtendedMode(), 0);
    EXPECT_EQ(model->GetSelection(), 0);
    settings.Set(L"LanOnly", klhelper::PropertyValue(false));
    EXPECT_EQ(model->GetExtendedMode(), 2);
    EXPECT_EQ(model->GetSelection(), 1);
}

TEST_F(AudioConferenceModelTest, TheConferenceTextFollowsModeAndOrganizer)
{
    // The custom text shows in extended mode 3 only as far as tested here: voice mode 1 gives an
    // empty text, and mode 0 gives a message that depends on who the organizer is.
    model->SetCustomConferenceText(L"Dial 123");
    model->SetExtendedMode(3, false);
    EXPECT_EQ(model->GetConferenceText(), L"Dial 123");
    model->SetExtendedMode(1, false);
    EXPECT_EQ(model->GetConferenceText(), L"");
    // Without a session this side is the organizer.
    model->SetExtendedMode(0, false);
    EXPECT_EQ(model->GetConferenceText(), TranslateStringID(L"IDS_CONFERENCE_NOCALLSELECTED"));
    const auto session =
        ConferenceModelSession::Make(klshared::kMeetingConnection, klgui::kSessionKindIncoming);
    model->SetSession(session);
    // The incoming side of a meeting is not the organizer here, so the same mode 0 now yields the
    // text for a participant who cannot choose a conference.
    model->SetExtendedMode(0, false);
    EXPECT_FALSE(model->IsOrganizer());
    EXPECT_EQ(model->GetConferenceText(),
              TranslateStringID(L"IDS_CONFERENCE_NO_CONFERENCE_AVAILABLE"));
}

TEST_F(AudioConferenceModelTest, TheOrganizerOfRemoteControlIsTheOutgoingSide)
{
    for (const int side : {klgui::kSessionKindOutgoing, klgui::kSessionKindIncoming})
    {
        const auto session = ConferenceModelSession::Make(klshared::kRemoteControlConnection, side);
        // The second pass replaces the first session on the same model, so the organizer must be
        // worked out from the current session.
        model->SetSession(session);
        EXPECT_EQ(model->IsOrganizer(), side == klgui::kSessionKindOutgoing);
        EXPECT_FALSE(model->IsMeetingWithOtherParticipants());
    }
}

TEST_F(AudioConferenceModelTest, TheVoiceModeIsReportedWhenItChanges)
{
    std::vector<bool> reports;
    // The handler writes to a local vector while the model belongs to the fixture and outlives it.
    // That is why the connection is cut by hand at the end of the test.
    const auto connection =
        model->ConnectVoIPModeChanged([&reports](bool active) { reports.push_back(active); });
    model->SetExtendedMode(1, false);
    model->SetExtendedMode(1, false);
    model->SetExtendedMode(3, false);
    model->SetExtendedMode(0, false);
    // Only entering and leaving mode 1 is reported. The steps 1, 1, 3, 0 give true, nothing,
    // false, nothing.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    connection.disconnect();
}

TEST_F(AudioConferenceModelTest, AWaitEndsWithAnyNumberAndTimesOutWithout)
{
    // No number has been set, so the wait has to run out and return false.
    EXPECT_FALSE(model->WaitForSessionNumber(10));
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = model->WaitForSessionNumber(60000); });
    // The number may be set before the waiter waits: set it until it wakes.
    while (!woken)
    {
        // An empty number is enough to end the wait, yet it does not count as having a number, as
        // the check after the join shows.
        model->SetSessionNumber(L"");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop ends only after the wait has returned true, so the thread is about to finish and
    // the join does not block for long.
    waiter.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(model->HasSessionNumber());
    model->SetSessionNumber(L"123 456");
    EXPECT_TRUE(model->HasSessionNumber());
}

TEST_F(AudioConferenceModelTest, DetachEndsEverySignalAndTheHubEvents)
{
    const auto session =
        ConferenceModelSession::Make(klshared::kMeetingConnection, klgui::kSessionKindIncoming);
    model->SetSession(session);
    // With the flag set, a rights event that still got through would switch the microphone on and
    // leave a line in the log.
    model->SetMicOnWhenAllowed(true);
    ModelSignalLog log(*model);
    model->Detach();
    session->GiveRights(session->Me(), 3, 2);
    // Tests the other path: a direct change of state after detaching must not reach the connected
    // handlers either.
    model->SetMicrophoneState(Model::Muted);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_FALSE(model->IsSpeakingAllowed());
}

}  // namespace audio_conference_model_test
