#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/gui/SideSession.h"

namespace telephone_list_logic_test
{

using klhelper::BCommand;
using Logic = klgui::KLWidgetAudioConferenceAcquireTelephoneListLogic;
using TelephoneList = Logic::TelephoneList;

klshared::ConferencePhoneNumber DialInEntry(std::int32_t country, const std::wstring& number)
{
    klshared::ConferencePhoneNumber entry;
    entry.number = country;
    entry.texts[klshared::ConferencePhoneNumber::kCountryName] = L"\u00d6sterreich";
    entry.texts[klshared::ConferencePhoneNumber::kDialCode] = L"43";
    entry.texts[klshared::ConferencePhoneNumber::kTelephoneNumber] = number;
    entry.texts[klshared::ConferencePhoneNumber::kNote] = L"0.05 EUR/min";
    entry.value = 7;
    return entry;
}

std::vector<std::wstring> NumbersOf(const TelephoneList& list)
{
    std::vector<std::wstring> numbers;
    for (const auto& entry : list)
    {
        numbers.push_back(entry.texts[klshared::ConferencePhoneNumber::kTelephoneNumber]);
    }
    return numbers;
}

std::string HexOf(const klhelper::ByteArrayTuple& bytes)
{
    std::string hex;
    static const char* const kDigits = "0123456789abcdef";
    for (std::uint32_t i = 0; i < bytes.Length(); ++i)
    {
        hex += kDigits[bytes.Data()[i] >> 4];
        hex += kDigits[bytes.Data()[i] & 15];
    }
    return hex;
}

TEST(TelephoneListCommandTest, TheCommandsAreByteForByteWhatPythonBuilds)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    // An entry: u32 country, four texts as a u16 count of UTF-16 units and
    // the units, u32 value; a vector parameter holds each as a u32 length
    // and its bytes.
    const std::string helpers =
        "import struct\n"
        "def t(x): b = x.encode('utf-16-le'); return struct.pack('<H', len(b) // 2) + b\n"
        "def entry(c, n): return (struct.pack('<I', c) + t('\\u00d6sterreich') + t('43') + t(n)\n"
        "    + t('0.05 EUR/min') + struct.pack('<I', 7))\n"
        "def vec(items): return b''.join(struct.pack('<I', len(i)) + i for i in items)\n"
        "def wire(ty, ps):\n"
        "    ps = sorted(ps)\n"
        "    return struct.pack('<BB', ty, len(ps)) + b''.join(\n"
        "        struct.pack('<BI', n, len(b)) + b for n, b in ps)\n"
        "session = [(245, struct.pack('<I', 2)), (254, bytes([4]))]\n";
    struct Case
    {
        const char* name;
        BCommand command;
        std::string python;
    };
    const std::vector<Case> cases = {
        {"the master is asked", Logic::BuildMasterRequest(),
         "wire(36, [(3, struct.pack('<I', 1)), (254, bytes([3]))])"},
        {"the partner is asked", Logic::BuildPartnerRequest(),
         "wire(48, [(4, bytes([1]))] + session)"},
        {"the list to the partners",
         Logic::BuildTelephoneListCommand(
             {DialInEntry(40, L"+43 1 2345"), DialInEntry(41, L"+41 7")}),
         "wire(48, [(3, vec([entry(40, '+43 1 2345'), entry(41, '+41 7')]))] + session)"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto wire = kltest::RunPython(helpers + "print(" + each.python + ".hex())\n");
        ASSERT_TRUE(wire);
        EXPECT_EQ(HexOf(klhelper::SerializeBCommand(each.command)) + "\n", *wire);
    }
}

std::shared_ptr<kltest::SideSession> MakeListLogicSession(klshared::TConnectionMode mode, int side,
                                                          const TelephoneList& held = {})
{
    auto param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = 6610;
    param->connectionMode = mode;
    param->conferencePhoneNumbers = held;
    return kltest::SideSession::MakeWithChannel(param, side);
}

struct ListResult
{
    bool failed;
    bool flag;
    std::vector<std::wstring> numbers;
    bool operator==(const ListResult& other) const
    {
        return failed == other.failed && flag == other.flag && numbers == other.numbers;
    }
};

std::ostream& operator<<(std::ostream& out, const ListResult& result)
{
    out << (result.failed ? "failed " : "list ") << result.flag;
    for (const auto& number : result.numbers)
    {
        out << " " << klhelper::WStringToUtf8(number);
    }
    return out;
}

class TelephoneListLogicTest : public ::testing::Test
{
protected:
    TelephoneListLogicTest()
    {
        klgui::AudioConferenceServices services;
        services.sendCommandToAllIncoming = [this](const BCommand& command)
        {
            toIncoming.push_back(klgui::ReadConferenceCallCommand(command));
            return true;
        };
        klgui::SetAudioConferenceServices(services);
    }
    ~TelephoneListLogicTest() override { klgui::SetAudioConferenceServices({}); }

    std::vector<kltest::FakeIpcEndpoint::Sent> SentOfType(std::uint8_t type)
    {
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
    static BCommand MasterAnswer(std::uint32_t requestID, const TelephoneList* list)
    {
        BCommand answer(36, 3, nullptr);
        answer.AddParamUInt(BCommand::kParamRequestId, requestID);
        if (list)
        {
            answer.SetParamVector(1, *list,
                                  [](const klshared::ConferencePhoneNumber& entry)
                                  { return klshared::WriteConferencePhoneNumber(entry); });
        }
        return answer;
    }
    std::vector<std::uint32_t> StatusesToIncoming() const
    {
        std::vector<std::uint32_t> statuses;
        for (const auto& command : toIncoming)
        {
            if (command.status)
            {
                statuses.push_back(*command.status);
            }
        }
        return statuses;
    }

    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    kltest::ScopedSessionEndpoint installed{endpoint};
    const std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::vector<ListResult> results;
    std::vector<klgui::ConferenceCallCommand> toIncoming;
    const std::shared_ptr<Logic> logic = Logic::Create(
        [this](bool failed, bool flag, const TelephoneList& list) {
            results.push_back({failed, flag, NumbersOf(list)});
        },
        timers);
    const TelephoneList twoEntries = {DialInEntry(40, L"+43 1"), DialInEntry(41, L"+41 2")};
};

TEST_F(TelephoneListLogicTest, AHeldListIsAnsweredAndAMeetingAsksNobody)
{
    for (const int side : {klgui::kSessionKindIncoming, klgui::kSessionKindOutgoing})
    {
        SCOPED_TRACE(side);
        results.clear();
        logic->RequestTelephoneList(
            MakeListLogicSession(klshared::kRemoteControlConnection, side, twoEntries), true);
        EXPECT_EQ(results, (std::vector<ListResult>{{false, true, {L"+43 1", L"+41 2"}}}));
        logic->RequestTelephoneList(MakeListLogicSession(klshared::kMeetingConnection, side), true);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_TRUE(endpoint->TakeSent().empty());
        EXPECT_FALSE(logic->IsRequestPending());
    }
    kltest::LogFileCapture log;
    logic->RequestTelephoneList(MakeListLogicSession(klshared::kRemoteControlConnection, 0), true);
    EXPECT_TRUE(
        log.Contains("Invalid SCBType. Neither Server nor Client. Telephone table not acquired."));
    EXPECT_TRUE(endpoint->TakeSent().empty());
}

TEST_F(TelephoneListLogicTest, TheIncomingSideAsksTheMasterOnceAndPassesTheListOn)
{
    const auto session =
        MakeListLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming);
    logic->RequestTelephoneList(session, false);
    logic->RequestTelephoneList(session, false);
    logic->RequestFromMaster(session, false);
    const auto asked = SentOfType(36);
    ASSERT_EQ(asked.size(), 1u) << "a pending request sends nothing";
    EXPECT_EQ(asked[0].mask, klshared::ISettingsIpcEndpoint::kServiceProcessType);
    EXPECT_TRUE(asked[0].withCallback);
    EXPECT_EQ(asked[0].command.GetParamUInt(3).second, 1u);
    EXPECT_TRUE(logic->IsRequestPending());

    ASSERT_TRUE(endpoint->Answer(MasterAnswer(asked[0].id, &twoEntries)));
    EXPECT_EQ(results, (std::vector<ListResult>{{false, false, {L"+43 1", L"+41 2"}}}));
    ASSERT_EQ(toIncoming.size(), 1u);
    EXPECT_EQ(NumbersOf(toIncoming[0].telephoneList),
              (std::vector<std::wstring>{L"+43 1", L"+41 2"}));
    EXPECT_FALSE(logic->IsRequestPending());
    // The answered request's time-out does nothing.
    timers->Advance(std::chrono::seconds(11));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(TelephoneListLogicTest, NoListFromTheMasterReachesTheWidgetAndThePartnersAsStatus3)
{
    struct Case
    {
        const char* name;
        std::function<void(const kltest::FakeIpcEndpoint::Sent&)> end;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"no answer in 10 s, and a late one",
         [this](const kltest::FakeIpcEndpoint::Sent& asked)
         {
             timers->Advance(std::chrono::milliseconds(9999));
             EXPECT_TRUE(results.empty());
             EXPECT_TRUE(logic->IsRequestPending());
             timers->Advance(std::chrono::milliseconds(1));
             endpoint->Answer(MasterAnswer(asked.id, &twoEntries));
         },
         "Cannot display country names, timeout!"},
        {"the link cancels",
         [this](const kltest::FakeIpcEndpoint::Sent&) { endpoint->CancelFor(1); },
         "Cannot display country names, timeout!"},
        {"an answer without a list",
         [this](const kltest::FakeIpcEndpoint::Sent& asked)
         { endpoint->Answer(MasterAnswer(asked.id, nullptr)); },
         "Cannot display country names, no list receieved!"},
        {"a list that cannot be read",
         [this](const kltest::FakeIpcEndpoint::Sent& asked)
         {
             BCommand answer = MasterAnswer(asked.id, nullptr);
             const std::vector<klhelper::ByteArrayTuple> items = {
                 klhelper::ByteArrayTuple::Copy("\x01\x02", 2)};
             answer.SetParamVector(1, items,
                                   [](const klhelper::ByteArrayTuple& item) { return item; });
             endpoint->Answer(answer);
         },
         "Caught exception while retrieving CountryPhoneData: "},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        kltest::LogFileCapture log;
        results.clear();
        toIncoming.clear();
        logic->RequestTelephoneList(
            MakeListLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming),
            true);
        const auto asked = SentOfType(36);
        ASSERT_EQ(asked.size(), 1u);
        each.end(asked[0]);
        EXPECT_EQ(results, (std::vector<ListResult>{{true, true, {}}}));
        EXPECT_EQ(StatusesToIncoming(), std::vector<std::uint32_t>{3});
        EXPECT_EQ(toIncoming.size(), 1u) << "no list goes to the partners";
        EXPECT_TRUE(log.Contains(each.logged)) << log.Text();
        EXPECT_FALSE(logic->IsRequestPending()) << "the widget may ask again";
    }
}

TEST_F(TelephoneListLogicTest, TheOutgoingSideAsksItsPartnerAndOnlyItsPartner)
{
    const auto session =
        MakeListLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindOutgoing);
    {
        kltest::LogFileCapture log;
        logic->RequestFromMaster(session, true);
        EXPECT_TRUE(log.Contains("Client phone widget may not call master functions."));
        EXPECT_FALSE(logic->IsRequestPending());
    }
    logic->RequestTelephoneList(session, true);
    logic->RequestTelephoneList(session, true);
    const auto asked = SentOfType(48);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(klgui::ReadConferenceCallCommand(asked[0].command).askTelephoneList);
    EXPECT_TRUE(SentOfType(36).empty());
    EXPECT_TRUE(logic->IsRequestPending()) << "the widget clears it with the partner's answer";

    // The partner answered and the widget freed the request: its time-out
    // does nothing.
    logic->ResetRequest();
    timers->Advance(std::chrono::seconds(11));
    EXPECT_TRUE(results.empty());

    // A partner that never answers frees the request after 10 s.
    logic->RequestTelephoneList(session, true);
    ASSERT_EQ(SentOfType(48).size(), 1u);
    timers->Advance(std::chrono::seconds(10));
    EXPECT_EQ(results, (std::vector<ListResult>{{true, true, {}}}));
    EXPECT_FALSE(logic->IsRequestPending());
}

TEST_F(TelephoneListLogicTest, AnAnswerAfterTheWidgetReleasedTheLogicIsDropped)
{
    std::vector<ListResult> heard;
    auto released = Logic::Create(
        [&heard](bool failed, bool flag, const TelephoneList& list) {
            heard.push_back({failed, flag, NumbersOf(list)});
        },
        timers);
    released->RequestTelephoneList(
        MakeListLogicSession(klshared::kRemoteControlConnection, klgui::kSessionKindIncoming),
        true);
    const auto asked = SentOfType(36);
    ASSERT_EQ(asked.size(), 1u);
    released.reset();
    endpoint->Answer(MasterAnswer(asked[0].id, &twoEntries));
    timers->Advance(std::chrono::seconds(11));
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(toIncoming.empty());
}

}  // namespace telephone_list_logic_test
