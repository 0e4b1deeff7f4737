/*
 * Checks how the widget's logic obtains a conference session number: from the session itself, from
 * the partner on the outgoing side, or from the master on the incoming side. Commands go to a fake
 * link that records them and lets a test answer or cancel, while a manual timer source replaces
 * waiting. Results come back through a callback into a list, and commands and socket parameters
 * meant for incoming partners are recorded by replaced services. A separate test compares the
 * bytes of the built commands with bytes packed in Python.
 */
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/gui/SideSession.h"

namespace session_number_logic_test
{

using klgui::KLWidgetAudioConferenceAcquireLogicBase;
using klgui::KLWidgetAudioConferenceAcquireSessionNumberLogic;
using klhelper::BCommand;
using Logic = KLWidgetAudioConferenceAcquireSessionNumberLogic;

// The command's wire form in lower-case hex.
std::string OurWire(const BCommand& command)
{
    const auto bytes = klhelper::SerializeBCommand(command);
    std::string hex;
    static const char* const kDigits = "0123456789abcdef";
    for (std::uint32_t i = 0; i < bytes.length; ++i)
    {
        // The high half of the byte comes first, as in Python's hex(): 0x3a becomes "3a".
        hex += kDigits[bytes.data.get()[i] >> 4];
        hex += kDigits[bytes.data.get()[i] & 15];
    }
    return hex;
}

TEST(ConferenceRequestCommandTest, TheCommandsAreByteForByteWhatPythonBuilds)
{
    // The expected bytes are computed by a Python process, so without an interpreter there is
    // nothing to compare with and the test is skipped.
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    // Class 4 is one byte in 254, the routing a u32 in 245.
    const std::string session = "(245, struct.pack('<I', 2)), (254, bytes([4]))";
    // The parameters field is Python source: a list of pairs of parameter number and bytes, which
    // the script sorts and packs.
    struct Case
    {
        const char* name;
        BCommand command;
        int type;
        std::string parameters;
    };
    // Texts are UTF-16 little endian with two zero bytes at the end. Asking the partner, for
    // instance, gives 30 03, then 02 01000000 01, then f5 04000000 02000000, then fe 01000000 04.
    // The master request has another type, class 3 and no routing parameter.
    const std::vector<Case> cases = {
        {"status 3: no dial-in list",
         KLWidgetAudioConferenceAcquireLogicBase::BuildStatusCommand(3), 48,
         "(5, struct.pack('<I', 3)), " + session},
        {"status 4: no session number",
         KLWidgetAudioConferenceAcquireLogicBase::BuildStatusCommand(4), 48,
         "(5, struct.pack('<I', 4)), " + session},
        {"the number to the partners", Logic::BuildSessionNumberCommand(L"314 159"), 48,
         "(1, '314 159'.encode('utf-16-le') + b'\\0\\0'), " + session},
        {"the partner is asked", Logic::BuildPartnerRequest(), 48, "(2, bytes([1])), " + session},
        {"the master is asked", Logic::BuildMasterRequest(), 36,
         "(3, struct.pack('<I', 2)), (254, bytes([3]))"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // Type, count, then per parameter in ascending number its number,
        // its u32 length and its bytes.
        const auto wire = kltest::RunPython(
            "import struct\n"
            "ps = sorted([" +
            each.parameters +
            "])\n"
            "w = struct.pack('<BB', " +
            std::to_string(each.type) +
            ", len(ps)) + b''.join(struct.pack('<BI', n, len(b)) + b for n, b in ps)\n"
            "print(w.hex())\n");
        // Stops the test if the script gave no output, because the next line dereferences the
        // result.
        ASSERT_TRUE(wire);
        // Python's print ends with a line break, so one is added to our side.
        EXPECT_EQ(OurWire(each.command) + "\n", *wire);
    }
}

// A session of either side with its channel open to the fake link.
std::shared_ptr<kltest::SideSession> MakeNumberLogicSession(klshared::TConnectionMode mode,
                                                            int side,
                                                            const std::wstring& storedNumber = L"")
{
    // The parameters are completed before the session is made from them. Leaving out the stored
    // number gives an empty one, which the logic treats as not having a number and so has to ask
    // for it.
    auto param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = 5520;
    param->connectionMode = mode;
    param->conferenceSessionNumber = storedNumber;
    return kltest::SideSession::MakeWithChannel(param, side);
}

// Holds the three arguments of one callback, so a whole sequence of results can be compared as a
// vector.
struct NumberResult
{
    bool error;
    bool interactive;
    std::wstring number;
    bool operator==(const NumberResult& other) const
    {
        return error == other.error && interactive == other.interactive && number == other.number;
    }
};

// Lets the test framework print a result when a comparison fails. Each wide character is narrowed
// on its own, which is enough for the plain digits and letters used here.
std::ostream& operator<<(std::ostream& out, const NumberResult& result)
{
    return out << (result.error ? "error " : "number ") << result.interactive << " "
               << std::string(result.number.begin(), result.number.end());
}

class SessionNumberLogicTest : public ::testing::Test
{
protected:
    // Installs recorders in place of the services the logic calls. They capture this fixture, so
    // the destructor has to take them out again before the vectors they write to are gone.
    SessionNumberLogicTest()
    {
        klgui::AudioConferenceServices services;
        services.sendCommandToAllIncoming = [this](const BCommand& command)
        {
            toIncoming.push_back(command);
            return true;
        };
        services.setSocketParameterForAll = [this](std::uint32_t key, std::int64_t value)
        { socketParameters.emplace_back(key, value); };
        klgui::SetAudioConferenceServices(services);
    }
    ~SessionNumberLogicTest() override { klgui::SetAudioConferenceServices({}); }

    // The commands the fake link took, of a type.
    std::vector<kltest::FakeIpcEndpoint::Sent> SentOfType(std::uint8_t type)
    {
        // Taking the sent commands empties the fake link, and those of another type are dropped
        // here. A second call therefore sees only what was sent after the first, which the tests
        // use to show that nothing new went out.
        std::vector<kltest::FakeIpcEndpoint::Sent> found;
        for (auto& sent : endpoint->TakeSent())
        {
            if (sent.command.GetCommandType() == type)
            {
                found.push_back(sent);
            }
        }
        return found;
    }
    std::vector<std::uint32_t> StatusesToIncoming()
    {
        std::vector<std::uint32_t> statuses;
        for (const BCommand& command : toIncoming)
        {
            // Commands without a status, such as one that carries a number, are passed over. The
            // recorded list itself is left as it is, so a test that repeats has to clear it.
            if (const auto status = klgui::ReadConferenceCallCommand(command).status)
            {
                statuses.push_back(*status);
            }
        }
        return statuses;
    }

    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    // Puts the fake link in place for the session code, so it has to come after the endpoint it is
    // given.
    kltest::ScopedSessionEndpoint installed{endpoint};
    const std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::vector<NumberResult> results;
    std::vector<BCommand> toIncoming;
    std::vector<std::pair<std::uint32_t, std::int64_t>> socketParameters;
    // Declared last and so destroyed first, while the result list its callback writes to and the
    // timers still exist.
    const std::shared_ptr<Logic> logic = Logic::Create(
        [this](bool error, bool interactive, const std::wstring& number) {
            results.push_back({error, interactive, number});
        },
        timers);
};

TEST_F(SessionNumberLogicTest, AStoredNumberIsAnsweredWithoutSending)
{
    for (const int side : {klgui::kSessionKindIncoming, klgui::kSessionKindOutgoing})
    {
        SCOPED_TRACE(side);
        results.clear();
        // The stored number comes back before Acquire returns: the result is checked without any
        // answer or timer step. Its first flag is false for success and the second repeats the
        // interactive argument.
        logic->Acquire(MakeNumberLogicSession(klshared::kRemoteControlConnection, side, L"271 828"),
                       true);
        EXPECT_EQ(results, (std::vector<NumberResult>{{false, true, L"271 828"}}));
        EXPECT_TRUE(endpoint->TakeSent().empty());
        EXPECT_FALSE(logic->IsRequestPending());
    }
}

TEST_F(SessionNumberLogicTest, AMeetingWithoutANumberSendsNothing)
{
    logic->Acquire(
        MakeNumberLogicSession(klshared::kMeetingConnection, klgui::kSessionKindIncoming), true);
    // Neither a command nor a callback follows, not even a failure, and the request does not stay
    // pending.
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(logic->IsRequestPending());
}

TEST_F(SessionNumberLogicTest, TheOutgoingSideAsksItsPartnerOnce)
{
    // Records messages from the error level on, to count the one about the missing client window.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const auto session =
        MakeNumberLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindOutgoing);
    logic->Acquire(session, true);
    logic->Acquire(session, true);
    const auto asked = SentOfType(48);
    // Two calls, one command: while a request is pending, a further Acquire does not send again.
    // The log message below must also appear only once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(klgui::ReadConferenceCallCommand(asked[0].command).askSessionNumber);
    EXPECT_EQ(log.CountContaining("Client window not available."), 1u) << log.Text();
    // The outgoing side never asks the master.
    logic->RequestFromMaster(session, true);
    EXPECT_TRUE(SentOfType(36).empty());
    // The partner's number stops the time-out; the request stays taken,
    // as the widget now knows a number.
    logic->OnPartnerAnswered();
    timers->Advance(std::chrono::seconds(30));
    // Thirty seconds is well past the limit of ten, so a time-out that was still running would
    // have added a failure here.
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(logic->IsRequestPending());
}

// The partner that never answers ends the request after 10 s: the widget
// hears the failure and may ask again.
TEST_F(SessionNumberLogicTest, AnUnansweredPartnerTimesOutAndMayBeAskedAgain)
{
    const auto session =
        MakeNumberLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindOutgoing);
    logic->Acquire(session, true);
    // Stops one millisecond short of the limit. The next step reaches exactly 10000 ms, and the
    // failure must arrive there.
    timers->Advance(std::chrono::milliseconds(9999));
    EXPECT_TRUE(results.empty());
    timers->Advance(std::chrono::milliseconds(1));
    // A failure carries an empty number and keeps the interactive flag of the request that ran
    // out.
    EXPECT_EQ(results, (std::vector<NumberResult>{{true, true, L""}}));
    EXPECT_FALSE(logic->IsRequestPending());
    EXPECT_EQ(SentOfType(48).size(), 1u);
    logic->Acquire(session, true);
    // The first command was already taken from the link, so this one is new and proves that the
    // time-out made asking possible again.
    EXPECT_EQ(SentOfType(48).size(), 1u);
    // The partner's report that it has none frees the request at once.
    logic->OnPartnerFailed();
    EXPECT_FALSE(logic->IsRequestPending());
    timers->Advance(std::chrono::seconds(30));
    // The one result is still that of the earlier time-out. The partner's report adds none itself,
    // and it also stops the second request's timer.
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(SessionNumberLogicTest, TheIncomingSideAsksTheMasterAndTellsThePartners)
{
    const auto session =
        MakeNumberLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming);
    logic->Acquire(session, false);
    const auto asked = SentOfType(36);
    ASSERT_EQ(asked.size(), 1u);
    // The question goes to the service process and with a callback, because the answer has to find
    // its way back to this request.
    EXPECT_EQ(asked[0].mask, klshared::ISettingsIpcEndpoint::kServiceProcessType);
    EXPECT_TRUE(asked[0].withCallback);
    EXPECT_EQ(asked[0].command.GetParamUInt(3).second, 2u);
    // The socket parameter is set once along with the request.
    EXPECT_EQ(socketParameters, (std::vector<std::pair<std::uint32_t, std::int64_t>>{{66, 1}}));
    logic->Acquire(session, false);
    // The first request is still open, so the second Acquire sends nothing to the master.
    EXPECT_TRUE(SentOfType(36).empty());

    BCommand answer(1);
    // The answer is matched to the request by this ID, so it has to be the one the link recorded
    // when the question was sent.
    answer.AddParamUInt(BCommand::kParamRequestId, asked[0].id);
    answer.AddParam(2, std::wstring(L"161 803"));
    ASSERT_TRUE(endpoint->Answer(answer));
    EXPECT_EQ(results, (std::vector<NumberResult>{{false, false, L"161 803"}}));
    ASSERT_EQ(toIncoming.size(), 1u);
    // The number the widget receives is also sent on to the incoming partners, as a conference
    // call command.
    EXPECT_EQ(klgui::ReadConferenceCallCommand(toIncoming[0]).sessionNumber, L"161 803");
    EXPECT_FALSE(logic->IsRequestPending());
    // The time-out of an answered request does nothing.
    timers->Advance(std::chrono::seconds(11));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(SessionNumberLogicTest, TheMastersFailuresReachTheWidgetAndThePartners)
{
    struct Case
    {
        const char* name;
        // Ends the request without a number.
        std::function<void(const kltest::FakeIpcEndpoint::Sent&)> end;
        const char* logged;
    };
    // Three ways to end without a number, which must look the same to widget and partners and
    // differ only in the log. In the first, the timer has already ended the request when the
    // answer arrives, so "too late" must not show up as a second result.
    const std::vector<Case> cases = {
        {"an answer after 10 s is a time-out",
         [this](const kltest::FakeIpcEndpoint::Sent& asked)
         {
             timers->Advance(std::chrono::seconds(10));
             BCommand late(1);
             late.AddParamUInt(BCommand::kParamRequestId, asked.id);
             late.AddParam(2, std::wstring(L"too late"));
             endpoint->Answer(late);
         },
         "Session number not received from master Server. Timeout/Canceled"},
        {"the link cancels",
         [this](const kltest::FakeIpcEndpoint::Sent&) { endpoint->CancelFor(1); },
         "Session number not received from master Server. Timeout/Canceled"},
        {"an answer without a number",
         [this](const kltest::FakeIpcEndpoint::Sent& asked)
         {
             BCommand empty(1);
             empty.AddParamUInt(BCommand::kParamRequestId, asked.id);
             endpoint->Answer(empty);
         },
         "No data for session number received from master server."},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        // The logic and both lists are shared by the cases, so what the case before left behind is
        // cleared. That a new request goes out each time also shows that the previous failure
        // released the logic.
        results.clear();
        toIncoming.clear();
        logic->Acquire(
            MakeNumberLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming),
            true);
        const auto asked = SentOfType(36);
        ASSERT_EQ(asked.size(), 1u);
        each.end(asked[0]);
        EXPECT_EQ(results, (std::vector<NumberResult>{{true, true, L""}}));
        // Status 4 is the one the command test above builds for a missing session number. It is
        // sent once per failure.
        EXPECT_EQ(StatusesToIncoming(), std::vector<std::uint32_t>{4});
        EXPECT_TRUE(log.Contains(each.logged)) << log.Text();
        EXPECT_FALSE(logic->IsRequestPending());
    }
}

TEST_F(SessionNumberLogicTest, AnAnswerAfterTheLogicIsGoneIsDropped)
{
    std::vector<NumberResult> heard;
    auto shortLived = Logic::Create(
        [&heard](bool error, bool interactive, const std::wstring& number) {
            heard.push_back({error, interactive, number});
        },
        timers);
    // Leaves a request open at the master, with both an answer and a time-out still to come.
    shortLived->Acquire(
        MakeNumberLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming),
        true);
    const auto asked = SentOfType(36);
    ASSERT_EQ(asked.size(), 1u);
    // Drops the test's reference while the request is open. A callback that kept the logic alive,
    // or used it without checking that it still exists, would show up in the steps below.
    shortLived.reset();
    BCommand answer(1);
    answer.AddParamUInt(BCommand::kParamRequestId, asked[0].id);
    answer.AddParam(2, std::wstring(L"1"));
    endpoint->Answer(answer);
    // Goes past the ten seconds, so the timer is tried as well as the answer. Neither may reach
    // the widget's callback or send anything to the partners.
    timers->Advance(std::chrono::seconds(11));
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(toIncoming.empty());
}

}  // namespace session_number_logic_test
