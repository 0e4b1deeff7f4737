#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/account/AccountLoginCommands.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/FeatureMasks.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

using Receive = CBuddyClientReceive;
namespace field = klguibackend::accountlogin;

// What python's datetime.strptime(text, "%Y%m%dT%H%M%S") makes of each text
// (given in hex, read as Latin-1): "Y M D h m s", or "error".
std::vector<std::string> PythonReadings(const std::vector<std::string>& texts)
{
    std::string command =
        "/usr/bin/python3 -c 'import sys, datetime\n"
        "for h in sys.argv[1:]:\n"
        "    try:\n"
        "        d = datetime.datetime.strptime(bytes.fromhex(h[1:]).decode(\"latin-1\"), "
        "\"%Y%m%dT%H%M%S\")\n"
        "        print(d.year, d.month, d.day, d.hour, d.minute, d.second)\n"
        "    except ValueError:\n"
        "        print(\"error\")\n"
        "'";
    for (const std::string& text : texts)
    {
        // "x" first: an empty text stays an argument.
        std::string hex = " x";
        for (const unsigned char c : text)
        {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        command += hex;
    }
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        return lines;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
    {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
        {
            line.pop_back();
        }
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

TEST(LoginTimeTest, TheTimeIsReadAsPythonsStrptimeReadsIt)
{
    const std::vector<std::string> texts = {
        "20261229T101530",
        "20261229t101530",  // the separator in either case
        "2026129T101530",   // a one-digit day after a two-digit month
        "2026131T000000",   // month 1, day 31
        "20261229T1015",    // the minute gives way to a one-digit second
        "202612 5T101530",  // a day of a blank and a digit
        "20240229T235959",  // a leap day
        "21000229T000000",  // not a leap year
        "20260230T000000",
        "20261301T000000",
        "20261229T240000",   // the hour 2 leaves a digit over
        "20261229T235960",   // second 60
        "20261229T101530Z",  // data left over
        "20261229T1015309",
        "2026-12-29T10:15:30",
        "",
        "20261229",
        "00001229T101530",  // year 0
        "14000101T000000",
        "99991231T235959",
        "\xd9"
        "20261229T101530",
        " 20261229T101530",
        "20261229T101530 ",
    };
    const std::vector<std::string> python = PythonReadings(texts);
    ASSERT_EQ(python.size(), texts.size()) << "/usr/bin/python3 did not answer";
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE("\"" + texts[i] + "\"");
        std::string reason;
        const auto time = Receive::ReadLoginTime(texts[i], reason);
        std::string ours = "error";
        if (time)
        {
            const auto date = time->date();
            const auto day = time->time_of_day();
            std::ostringstream line;
            line << date.year() << ' ' << date.month().as_number() << ' ' << date.day() << ' '
                 << day.hours() << ' ' << day.minutes() << ' ' << day.seconds();
            ours = line.str();
            EXPECT_TRUE(reason.empty());
        }
        else
        {
            EXPECT_FALSE(reason.empty());
        }
        EXPECT_EQ(ours, python[i]);
    }
}

constexpr std::uint32_t kLoginAccountID = 5150;

// The server's list for the account, and the login answer that carries it.
class LoginAnswerTest : public ::testing::Test
{
protected:
    LoginAnswerTest()
    {
        m_server.AddGroup(L"Friends", 700);
        kltest::ContactListServiceModel::Entry desk;
        desk.entryId = 9001;
        desk.groupId = 700;
        desk.machineID = 1000020;
        desk.alias = L"Desk";
        m_server.model.ListOf(0).entries[desk.entryId] = desk;
        m_connection = Receive::ConnectBuddyCommandReceived(
            [this](Receive::eCmd event, const BuddyEventPayload&) { m_events.push_back(event); });
    }
    ~LoginAnswerTest() override { m_connection.disconnect(); }

    klhelper::BCommand Answer()
    {
        klhelper::BCommand answer(1);
        answer.AddParamUInt(field::kParamAccountId, kLoginAccountID);
        answer.AddParamUInt(field::kParamSessionNumber, 77);
        answer.AddParamUInt(field::kParamAccountFlags, 0);
        answer.AddParamUInt(field::kParamAccountOptions, 0x5);
        answer.AddParam(field::kParamSecondText, std::wstring(L"mail@example.org"));
        answer.SetParamVectorOfString(field::kParamAccountTexts, {L"blocked"});
        m_server.model.AddListTo(0, answer);
        return answer;
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
    boost::signals2::connection m_connection;
    std::vector<int> m_events;
};

TEST_F(LoginAnswerTest, TheAnswerReplacesTheAccountAndReloadsTheList)
{
    klbuddytypes::tAccountProperties before;
    before.accountID = 1;
    before.loginName = L"old-login";
    before.companyRights = 0x200;
    before.companyID = 12;
    before.loginProof =
        klhelper::ByteArrayTuple::Copy(reinterpret_cast<const std::uint8_t*>("pf"), 2);
    before.time211 = boost::posix_time::ptime(boost::gregorian::date(2020, 1, 2));
    m_server.Root().SetAccountProperties(before);
    // An entry of an earlier list, and a request still waiting.
    klbuddytypes::GroupRecord stale;
    stale.groupID = 3;
    ASSERT_TRUE(m_server.Root().AddGroup(stale));
    Receive::RegisterPendingRequest(4711, 13, true, 0, {});

    klhelper::BCommand answer = Answer();
    answer.AddParam(field::kParamAccountTime, std::string("20261229T2"));
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // The waiting request was announced; its end through the answer is not.
    m_events.clear();
    Receive::ReceivedLoginResponse(answer);

    EXPECT_EQ(Receive::PendingRequestCount(), 0u);
    const auto account = m_server.Root().GetAccountProperties();
    EXPECT_EQ(account.accountID, kLoginAccountID);
    EXPECT_EQ(account.sessionID, 77u);
    // No 33 and no 4: the previous sign-in name is shown.
    EXPECT_EQ(account.loginName, L"old-login");
    EXPECT_EQ(account.displayName, L"old-login");
    EXPECT_EQ(account.eMail, L"mail@example.org");
    EXPECT_EQ(account.options->GetOptions(false), 0x5u);
    EXPECT_EQ(account.blackList, std::vector<std::wstring>{L"blocked"});
    // No 84 and 95: kept.
    EXPECT_EQ(account.companyRights, 0x200u);
    EXPECT_EQ(account.companyID, 12u);
    EXPECT_EQ(account.loginProof.Length(), 2u);
    // A time that cannot be read keeps the previous one.
    EXPECT_EQ(account.time211, before.time211);
    EXPECT_TRUE(log.Contains("CBuddyClientReceive::ReceivedLoginResponse(): from_iso_string: "))
        << log.Text();
    EXPECT_TRUE(log.Contains("Account Login complete, inCompany = 1, with rights 512"));

    // The old group went, the server's list came.
    EXPECT_EQ(m_server.Root().GetGroup(3), nullptr);
    ASSERT_NE(m_server.Root().GetGroup(700), nullptr);
    ASSERT_NE(m_server.Root().GetComputer(9001), nullptr);
    EXPECT_EQ(m_server.Root().GetComputer(9001)->GetName(), L"Desk");
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events.front(), Receive::BC_ACCOUNT_PROPERTY);
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), Receive::BC_WAIT_FOR_RESPONSE), 0);

    // Given, 4 names the account and 84, 95, 211 are taken.
    answer = Answer();
    answer.AddParam(field::kParamAccountName, std::wstring(L"new-login"));
    answer.AddParamUInt(field::kParamCompanyRights, 7);
    answer.AddParamUInt(field::kParamInCompany, 0);
    answer.AddParam(field::kParamAccountTime, std::string("20261229T101530"));
    Receive::ReceivedLoginResponse(answer);
    const auto second = m_server.Root().GetAccountProperties();
    EXPECT_EQ(second.displayName, L"new-login");
    EXPECT_EQ(second.companyRights, 7u);
    EXPECT_EQ(second.companyID, 0u);
    EXPECT_EQ(second.time211,
              boost::posix_time::ptime(boost::gregorian::date(2026, 12, 29),
                                       boost::posix_time::time_duration(10, 15, 30)));
}

TEST_F(LoginAnswerTest, TheUpgradeIsAskedForOnlyUnderTheClientsFeatureBit)
{
    const bool upgrades = (klclientbase::GetSupportedFeatures(klshared::GetUserSettings()) &
                           Receive::kAccountUpgradeFeature) != 0;
    struct Case
    {
        std::uint32_t flags;
        const char* line;  // with the feature bit
    };
    const Case cases[] = {
        {0x2, "CBuddyClientReceive::ReceivedLoginResponse: Start AccountUpgrade"},
        {0x0, "CBuddyClientReceive::ReceivedLoginResponse: Continue AccountUpgrade"},
        {0x1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        klhelper::BCommand answer = Answer();
        answer.RemoveParam(field::kParamAccountFlags);
        answer.AddParamUInt(field::kParamAccountFlags, c.flags);
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        // The password of a password sign-in: a continued upgrade makes the
        // account's key chain from it.
        Receive::ReceivedLoginResponse(answer, L"the password");
        const bool logged = log.Contains("AccountUpgrade");
        EXPECT_EQ(logged, upgrades && *c.line != '\0') << log.Text();
        if (upgrades && *c.line != '\0')
        {
            EXPECT_TRUE(log.Contains(c.line));
        }
        // Whatever it says, the list is loaded (a group-key account without
        // its keys here loads none); an upgrade asked for runs.
        EXPECT_EQ(m_server.Root().GetComputer(9001) != nullptr, (c.flags & 0x1) == 0);
        EXPECT_EQ(m_server.Root().GetUpgrade() != nullptr, upgrades && *c.line != '\0');
        m_server.Root().SetUpgrade(nullptr);
    }
}

}  // namespace
}  // namespace klgui
