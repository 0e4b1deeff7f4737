/*
 * Feeds hand-built info commands to the handler and checks what it takes over from their numbered
 * parameters. Results show up in four places: the shared connection parameters, the handler's
 * getters, its change signals and the messages its socket sends to a fake endpoint. The handler
 * keeps its state between commands, so the steps within a test build on each other and their order
 * matters. It acts on a command only once it has both a socket and connection parameters.
 */
#include "session/partner/InfoCommandHandlerBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace klshared
{
namespace
{

using klhelper::BCommand;

// The cast keeps the bit pattern, so a signed value travels as an unsigned parameter of the same
// width.
void AddInt(BCommand& command, std::uint8_t number, std::int32_t value)
{
    command.AddParamUInt(number, static_cast<std::uint32_t>(value));
}

// Flags are single bytes, unlike the integers above; the width matters because the handler treats
// some parameters of the wrong size as missing.
void AddFlag(BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

class InfoCommandHandlerBaseTest : public ::testing::Test
{
protected:
    InfoCommandHandlerBaseTest() : m_scope(m_endpoint)
    {
        m_socket->SetSocketID(m_socketID);
        // Without this call the handler would ignore every command of the tests below.
        m_handler.SetPseudoSocket(m_socket);
    }

    // The session values the socket reported for key 54.
    std::vector<std::int64_t> ReportedValues54()
    {
        std::vector<std::int64_t> values;
        // Taking the messages also empties the endpoint's list, so each call reports only what was
        // sent since the previous one.
        for (const auto& sent : m_endpoint->TakeSent())
        {
            // A session value travels as command type 13, with its key in parameter 1 and the
            // value in parameter 2; other messages are skipped.
            if (sent.command.GetCommandType() == 13 && sent.command.GetParamUInt(1).second == 54)
            {
                values.push_back(sent.command.GetParamINT64(2).second);
            }
        }
        return values;
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> m_endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    // Declared after the endpoint and before the socket and handler, so the endpoint is installed
    // before they are created and until they are gone.
    kltest::ScopedSessionEndpoint m_scope;
    // Each fixture its own ID: the socket registry is process-wide.
    const std::uint32_t m_socketID = 94001;
    std::shared_ptr<CPseudoSocket> m_socket = CPseudoSocket::Create();
    std::shared_ptr<CConnectParam> m_connectParam = CreateConnectParam(nullptr, false);
    bool m_allCapabilities = false;
    // The query reads m_allCapabilities on each call, so a test can switch the mode after the
    // handler exists. The flag and the parameters are declared above because members are
    // initialised in that order.
    InfoCommandHandlerBase m_handler{m_connectParam, [this] { return m_allCapabilities; }};
};

// Commands applied one after the other: what each leaves behind.
TEST_F(InfoCommandHandlerBaseTest, TakesOverWhatEachCommandCarries)
{
    // The full state expected after a step, including what earlier steps left. Only values54
    // covers the single step, since reading it empties the list.
    struct State
    {
        std::uint32_t partnerID;
        std::wstring partnerName;
        std::wstring text27;
        std::wstring text28;
        bool aboveZero;
        // Starts as true while aboveZero starts as false, a combination that parameter 58 itself
        // does not produce: 0 gives false and false, 1 true and true, 2 true and false.
        bool equalsOne;
        // Unlike the other values, the pair is rewritten by each command: unless both 61 and 62
        // arrive, it returns to -1 and -1.
        std::pair<std::int32_t, std::int32_t> pair;
        std::int32_t os;
        std::vector<std::int64_t> values54;
    };
    // Parameter 28 serves two purposes. It replaces the partner name whenever it is present, but
    // text 28 follows it only if 26 or 27 is there too. Then both texts are rewritten, and a
    // missing one becomes empty: in the fourth step 26 and 28 give "" and "kept", in the fifth 27
    // alone gives "twenty-seven" and "".
    const struct
    {
        const char* name;
        std::function<void(BCommand&)> fill;
        State after;
    } steps[] = {
        {"nothing: the start values",
         [](BCommand&) {},
         {0, L"", L"", L"", false, true, {-1, -1}, 255, {}}},
        {"ID 777 and a user name",
         [](BCommand& c)
         {
             c.AddParamUInt(0, 777);
             c.AddParam(5, std::wstring(L"user five"));
         },
         {777, L"user five", L"", L"", false, true, {-1, -1}, 255, {1}}},
        {"another ID, 28 wins over 5 (the texts need 26 or 27), 58 = 1",
         [](BCommand& c)
         {
             c.AddParamUInt(0, 123456789);
             c.AddParam(5, std::wstring(L"user five"));
             c.AddParam(28, std::wstring(L"twenty-eight"));
             AddInt(c, 58, 1);
             AddInt(c, 61, 7);
             AddInt(c, 62, 8);
         },
         {123456789, L"twenty-eight", L"", L"", true, true, {7, 8}, 255, {}}},
        {"58 = 2, 61 without 62 resets the pair, 26 takes both texts",
         [](BCommand& c)
         {
             AddInt(c, 58, 2);
             c.AddParam(28, std::wstring(L"kept"));
             AddInt(c, 61, 9);
             AddInt(c, 26, 0);
             AddInt(c, 19, 3);
         },
         {123456789, L"kept", L"", L"kept", true, false, {-1, -1}, 3, {}}},
        {"58 = 0 clears both; 27 alone clears 28",
         [](BCommand& c)
         {
             AddInt(c, 58, 0);
             c.AddParam(27, std::wstring(L"twenty-seven"));
             AddInt(c, 61, 1);
             AddInt(c, 62, 2);
         },
         {123456789, L"kept", L"twenty-seven", L"", false, false, {1, 2}, 3, {}}},
        {"58 and 19 of another width count as missing; so does the pair",
         [](BCommand& c)
         {
             const std::uint8_t two[2] = {1, 0};
             c.AddParam(58, two, 2);
             c.AddParam(19, two, 2);
             c.AddParam(0, two, 2);
         },
         {123456789, L"kept", L"twenty-seven", L"", false, false, {-1, -1}, 3, {}}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        // A fresh command for each step, while handler and connection parameters carry over.
        BCommand command(1, 2, nullptr);
        step.fill(command);
        m_handler.ProcessInfoCommand(command);
        const State& want = step.after;
        EXPECT_EQ(m_connectParam->partnerID, want.partnerID);
        EXPECT_EQ(m_connectParam->partnerName, want.partnerName);
        EXPECT_EQ(m_handler.GetText27(), want.text27);
        EXPECT_EQ(m_handler.GetText28(), want.text28);
        EXPECT_EQ(m_handler.GetAboveZeroFlag(), want.aboveZero);
        EXPECT_EQ(m_handler.GetEqualsOneFlag(), want.equalsOne);
        EXPECT_EQ(m_handler.GetPair6162(), want.pair);
        EXPECT_EQ(m_handler.GetOS(), want.os);
        // Read in each step even when nothing is expected, so that a report cannot be counted for
        // a later step.
        EXPECT_EQ(ReportedValues54(), want.values54);
    }
}

TEST_F(InfoCommandHandlerBaseTest, TakesOverHistorySizeFlagsAndVersions)
{
    BCommand command(1, 2, nullptr);
    command.AddParamUInt(45, 4242);
    AddFlag(command, 46, true);
    command.AddParam(13, std::wstring(L"15.2.1"));
    command.AddParam(72, std::wstring(L"15.3"));
    AddFlag(command, 29, true);
    AddFlag(command, 31, true);
    AddFlag(command, 47, true);
    AddInt(command, 71, 5);
    AddInt(command, 41, 1);
    AddInt(command, 42, 2);
    command.AddParamUInt(75, 1920);
    m_handler.ProcessInfoCommand(command);

    EXPECT_EQ(m_connectParam->historyValue1, 4242u);
    EXPECT_TRUE(m_connectParam->historyFlag);
    EXPECT_EQ(m_handler.GetVersion(), L"15.2.1");
    EXPECT_EQ(m_handler.GetUpdateVersion(), L"15.3");
    EXPECT_EQ(m_handler.GetValue71(), 5);
    EXPECT_EQ(m_handler.GetLogonState(), 1);
    EXPECT_EQ(m_handler.GetLockState(), 2);
    // Only 75 was sent, so the second half still has its start value 0.
    EXPECT_EQ(m_handler.GetSize(), std::make_pair(1920, 0));
    EXPECT_TRUE(m_handler.HasCapability29());
    // Parameter 30 was never sent, and a capability that was not announced counts as absent.
    EXPECT_FALSE(m_handler.HasCapability30());
    EXPECT_TRUE(m_handler.HasCapability31());
    EXPECT_TRUE(m_handler.HasCapability47());

    // A later command changes only what it carries.
    BCommand later(1, 2, nullptr);
    // A flag sent as false withdraws the capability, while 31, which is not sent at all, stays.
    AddFlag(later, 29, false);
    later.AddParamUInt(76, 1080);
    m_handler.ProcessInfoCommand(later);
    EXPECT_FALSE(m_handler.HasCapability29());
    EXPECT_TRUE(m_handler.HasCapability31());
    // The halves are kept separately: 76 fills in 1080 and the earlier 1920 stays, unlike the pair
    // from 61 and 62.
    EXPECT_EQ(m_handler.GetSize(), std::make_pair(1920, 1080));
    EXPECT_EQ(m_handler.GetVersion(), L"15.2.1");

    // In the all-capabilities mode every capability is present.
    m_allCapabilities = true;
    // 29 was withdrawn and 30 never announced, so both answers come from the mode and not from
    // stored flags.
    EXPECT_TRUE(m_handler.HasCapability29());
    EXPECT_TRUE(m_handler.HasCapability30());
}

TEST_F(InfoCommandHandlerBaseTest, IgnoresCommandsUntilTheSocketAndParametersAreKnown)
{
    BCommand command(1, 2, nullptr);
    command.AddParamUInt(0, 777);
    AddInt(command, 19, 3);
    command.AddParam(5, std::wstring(L"early"));

    InfoCommandHandlerBase withoutSocket(m_connectParam);
    withoutSocket.ProcessInfoCommand(command);
    // Has a socket but no parameters, the reverse of the handler above, so each condition is
    // tested alone.
    InfoCommandHandlerBase withoutParameters(nullptr);
    withoutParameters.SetPseudoSocket(m_socket);
    withoutParameters.ProcessInfoCommand(command);

    // The OS value is stored in the handler itself, so the start value 255 shows that the command
    // is dropped as a whole, not just the parts that need the missing object.
    EXPECT_EQ(withoutSocket.GetOS(), 255);
    EXPECT_EQ(withoutParameters.GetOS(), 255);
    EXPECT_EQ(m_connectParam->partnerID, 0u);
    EXPECT_EQ(m_connectParam->partnerName, L"");
    EXPECT_TRUE(ReportedValues54().empty());
    // Without a manager's mode query the announced flags hold.
    EXPECT_FALSE(withoutSocket.HasCapability29());
}

TEST_F(InfoCommandHandlerBaseTest, ObservedValuesSignalInOrderAndReplayToNewSubscribers)
{
    std::vector<std::string> heard;
    // Returns a subscriber that notes its label with the old and new value. The label is captured
    // by value because the outer call has ended when the signal fires; the list is captured by
    // reference so all subscribers write to one sequence.
    const auto record = [&heard](const char* what)
    {
        return [&heard, what](std::int32_t old, std::int32_t now) {
            heard.push_back(std::string(what) + " " + std::to_string(old) + ">" +
                            std::to_string(now));
        };
    };
    const auto recordText = [&heard](const char* what)
    {
        return [&heard, what](const std::wstring& old, const std::wstring& now)
        {
            // Copies character by character from wide to narrow, which is enough for the plain
            // ASCII texts used here.
            heard.push_back(std::string(what) + " " + std::string(old.begin(), old.end()) + ">" +
                            std::string(now.begin(), now.end()));
        };
    };

    // A new subscriber hears the current value at once.
    auto os = m_handler.ConnectOSChanged(record("os"));
    auto version = m_handler.ConnectVersionChanged(recordText("version"));
    auto update = m_handler.ConnectUpdateVersionChanged(recordText("update"));
    auto logon = m_handler.ConnectLogonStateChanged(record("logon"));
    auto lock = m_handler.ConnectLockStateChanged(record("lock"));
    // The replay passes the current value as both old and new, so a subscriber can tell it from a
    // real change.
    EXPECT_EQ(heard, (std::vector<std::string>{"os 255>255", "version >", "update >", "logon 0>0",
                                               "lock 0>0"}));
    heard.clear();

    // A command without 19 fires no OS signal; the rest fire in their order,
    // also when the value stays.
    BCommand command(1, 2, nullptr);
    // Added in the reverse of the expected signal order, so the sequence below is the handler's
    // own and not that of the parameters.
    AddInt(command, 42, 0);
    AddInt(command, 41, 1);
    command.AddParam(72, std::wstring(L"u"));
    command.AddParam(13, std::wstring(L"v"));
    m_handler.ProcessInfoCommand(command);
    // Lock state 0 is reported as 0>0: the presence of the parameter fires the signal, not a
    // difference in value.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"version >v", "update >u", "logon 0>1", "lock 0>0"}));
    heard.clear();

    // Session events change the same lock and logon states as the commands and use the same
    // signals, so logon continues from the 1 set above. Four events give three signals: at least
    // one of them changes nothing.
    m_handler.SetPartnerSessionEvent(7);
    m_handler.SetPartnerSessionEvent(8);
    m_handler.SetPartnerSessionEvent(9);
    m_handler.SetPartnerSessionEvent(6);
    EXPECT_EQ(heard, (std::vector<std::string>{"lock 0>1", "lock 1>2", "logon 1>2"}));
    heard.clear();

    // Every earlier subscriber hears the replay too; a disconnected one not.
    os.disconnect();
    // The replay goes through the shared signal rather than to the new subscriber alone, so an
    // existing one must cope with a repeated value.
    auto secondLock = m_handler.ConnectLockStateChanged(record("second lock"));
    EXPECT_EQ(heard, (std::vector<std::string>{"lock 2>2", "second lock 2>2"}));
    heard.clear();
    BCommand withOS(1, 2, nullptr);
    AddInt(withOS, 19, 3);
    m_handler.ProcessInfoCommand(withOS);
    // The OS value does change, but its only subscriber is disconnected, and the other signals
    // need their own parameters in the command.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(m_handler.GetOS(), 3);
}

}  // namespace
}  // namespace klshared
