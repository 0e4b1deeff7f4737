/*
 * Checks the commands a login client exchanges with the network side and the partner, by building
 * them and reading their numbered parameters back. A connect parameter object made for a mode
 * carries the state: the Apply functions write an answer into it, and the Build functions turn it
 * into the next command. Number reads return a pair of byte size and value, and an absent
 * parameter reads as 0 and 0, so the size tells a sent zero from nothing sent. The digest test
 * takes its expected values from Python and is skipped where that is not installed.
 */
#include "gui/client/login/LoginClientCommands.h"

#include <gtest/gtest.h>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/ConsoleReportNotice.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginCommands.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TestBytes.h"

namespace klgui
{
namespace
{

namespace login = klshared::login;
namespace info = klshared::login::info;

TEST(LoginClientCommandsTest, ConnectCommandPerMode)
{
    // home is declared before settings, so it exists when the settings are built and is destroyed
    // after them. The other tests that use both keep this order.
    kltest::SettingsTestHome home;
    kltest::LoginClientSettings settings;
    for (const std::uint32_t mode : {1u, 5u, 9u})
    {
        SCOPED_TRACE(mode);
        auto param = klshared::CreateConnectParamForMode(L"123456789", mode, nullptr);
        param->sessionID = 0xCAFE;
        param->meetingPassword = L"mp";
        const klhelper::BCommand command = loginclient::BuildConnectCommand(*param, settings);
        EXPECT_EQ(command.GetCommandType(), 2);
        EXPECT_EQ(command.GetParamUChar(254).second, 2);
        EXPECT_EQ(command.GetParamString(1).second, L"123456789");
        EXPECT_EQ(command.GetParamUInt(13), std::make_pair(4u, mode));
        EXPECT_EQ(command.GetParamUInt(252), std::make_pair(4u, 0xCAFEu));
        EXPECT_EQ(command.GetParamString(19).second, L"mp");
        EXPECT_EQ(command.GetParamString(14).second, mode == 1 ? L"Ann" : L"Ann M");
        EXPECT_EQ(command.GetParamUChar(40), std::make_pair(1u, std::uint8_t{0}));
        for (const std::uint8_t number : {20, 41, 42})
        {
            // Modes 5 and 9 send all three of these parameters and mode 1 sends none. The cast
            // makes a failure print the number, as a uint8_t would be streamed as a character.
            EXPECT_EQ(command.HasParam(number), mode != 1) << static_cast<int>(number);
        }
        // Absent, not empty, without a session secret or instant support.
        EXPECT_FALSE(command.HasParam(26));
        EXPECT_FALSE(command.HasParam(30));
        EXPECT_FALSE(command.HasParam(31));
        // A meeting's flags say that a password comes with the join.
        EXPECT_EQ(command.GetParamUInt(16),
                  mode == 9 ? std::make_pair(4u, 1u) : std::make_pair(0u, 0u));
    }
}

TEST(LoginClientCommandsTest, AMeetingWithoutPasswordSaysSoInItsFlags)
{
    kltest::SettingsTestHome home;
    kltest::LoginClientSettings settings;
    auto param = klshared::CreateConnectParamForMode(L"m301000001", 9, nullptr);
    const klhelper::BCommand command = loginclient::BuildConnectCommand(*param, settings);
    // The flags are sent with the value 0 and not left out: the size 4 tells this from modes 1 and
    // 5, where the same read gives 0 and 0 because no flags travel.
    EXPECT_EQ(command.GetParamUInt(16), std::make_pair(4u, 0u));
}

// Parameter 20 carries the user's meeting access control from the settings
// as a type-16 sub-command: the custom keys in mode 2 (a key the settings do
// not know counts as 0), the defaults of the mode otherwise.
TEST(LoginClientCommandsTest, TheOwnMeetingAccessControlTravelsInParameterTwenty)
{
    kltest::SettingsTestHome home;
    kltest::LoginClientSettings settings;
    const struct
    {
        int mode;
        // Counts in mode 2, where a 1 here puts a 1 into parameter 100. Modes 1 and 3 go against
        // it: mode 1 has the key at 1 and still sends 0 there, mode 3 has it at 0 and sends 1.
        int hostMeeting;
        const char* items;  // parameters 100 to 107, one byte each
    } cases[] = {
        {2, 1,
         "64 01 00 00 00 01 65 01 00 00 00 00 66 01 00 00 00 00 67 01 00 00 00 00 "
         "68 01 00 00 00 00 69 01 00 00 00 00 6a 01 00 00 00 00 6b 01 00 00 00 00"},
        {258, 0,
         "64 01 00 00 00 00 65 01 00 00 00 00 66 01 00 00 00 00 67 01 00 00 00 00 "
         "68 01 00 00 00 00 69 01 00 00 00 00 6a 01 00 00 00 00 6b 01 00 00 00 00"},
        {1, 1,
         "64 01 00 00 00 00 65 01 00 00 00 00 66 01 00 00 00 01 67 01 00 00 00 01 "
         "68 01 00 00 00 01 69 01 00 00 00 01 6a 01 00 00 00 01 6b 01 00 00 00 00"},
        {3, 0,
         "64 01 00 00 00 01 65 01 00 00 00 01 66 01 00 00 00 01 67 01 00 00 00 01 "
         "68 01 00 00 00 01 69 01 00 00 00 01 6a 01 00 00 00 01 6b 01 00 00 00 01"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // settings lives through the whole loop, so each row writes both keys; a row that set only
        // one would inherit the other from the row before.
        settings.SetProperty(L"AccessControl\\Meeting_AC_AccessControlType", c.mode, false,
                             klhelper::ChangedByLogic);
        settings.SetProperty(L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess", c.hostMeeting,
                             false, klhelper::ChangedByLogic);
        auto param = klshared::CreateConnectParamForMode(L"m301000001", 9, nullptr);
        const klhelper::BCommand command = loginclient::BuildConnectCommand(*param, settings);
        // Compared as bytes, so the order and the sizes of the parameters are checked along with
        // their values. The head and the tail are the same in the four rows; only the eight items
        // between them depend on the settings.
        EXPECT_EQ(kltest::ToSpacedHex(command.GetParam(20)),
                  std::string("10 0b ") + c.items +
                      " f5 04 00 00 00 01 00 00 00 f7 08 00 00 00 ff ff ff ff ff ff ff ff "
                      "fe 01 00 00 00 04");
    }
}

TEST(LoginClientCommandsTest, ChallengeDigestsAgreeWithPython)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not installed";
    }
    const klhelper::ByteArrayTuple challenge =
        kltest::TupleFromHex("00112233445566778899aabbccddeeff10");
    // The reference hashes the challenge followed by the text in UTF-16LE with no terminator, so
    // the a-umlaut counts as the two bytes e4 00. Where wchar_t has four bytes, hashing the
    // string's memory as it stands would give another digest. The last argument is the same word
    // in UTF-8; its second escape ends at the s, which is no hex digit.
    const std::optional<std::string> expected = kltest::RunPython(
        "import hashlib, sys\n"
        "c = bytes.fromhex(sys.argv[1])\n"
        "for t in sys.argv[2:]: print(hashlib.md5(c + t.encode('utf-16-le')).hexdigest())\n",
        {kltest::ToHex(challenge), "", "31337", "p\xc3\xa4ss"});
    // Stops the test if the script gave no output to compare, since the next line reads the
    // optional's value.
    ASSERT_TRUE(expected.has_value());
    std::istringstream lines(*expected);
    // The same texts in the same order as the script's arguments, because the digests are matched
    // by position. The empty text has a line of its own, the digest of the challenge alone, so the
    // reading does not slip by one.
    for (const std::wstring& text :
         {std::wstring(), std::wstring(L"31337"), std::wstring(L"p\u00e4ss")})
    {
        std::string hex;
        ASSERT_TRUE(lines >> hex);
        EXPECT_EQ(kltest::ToHex(loginclient::ChallengeDigest(challenge, text)), hex);
    }
}

// The network side's connect answer names in its parameter 10 the router
// it chose: the partner stays as the user gave it (an ID, or an address on
// the LAN), which the waiting room and the boxes show.
TEST(LoginClientCommandsTest, TheConnectAnswersRouterAddressLeavesThePartnerAsGiven)
{
    kltest::SettingsTestHome home;
    for (const wchar_t* typed : {L"123456789", L"10.77.0.1"})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(typed));
        auto param = klshared::CreateConnectParamForMode(typed, 1, nullptr);
        klhelper::BCommand answer(2, 2, nullptr);
        answer.AddParam(8, std::wstring(L"Success"));
        answer.AddParam(10, std::wstring(L"127.0.0.3"));
        bool hasFlag = false;
        bool flag = false;
        // The return value is the text of parameter 8, while param takes what the answer changes.
        // The two flags are outputs that the call needs variables for; their values are not looked
        // at here.
        EXPECT_EQ(loginclient::ApplyConnectAnswer(answer, *param, hasFlag, flag), L"Success");
        EXPECT_EQ(param->partnerIDText, typed);
    }
}

// The network side's connect answer carries in its parameter 28 what this
// side takes (32, bit 0x20, over the LAN: the partner's computer sound); a
// remote-control login passes it on to the partner as its parameter 12,
// other modes say nothing of it.
TEST(LoginClientCommandsTest, TheConnectAnswersValueGoesToTheRemoteControlPartner)
{
    kltest::SettingsTestHome home;
    kltest::LoginClientSettings settings;
    for (const std::uint32_t mode : {1u, 5u, 9u})
    {
        SCOPED_TRACE(mode);
        auto param = klshared::CreateConnectParamForMode(L"123456789", mode, nullptr);
        klhelper::BCommand answer(2, 2, nullptr);
        answer.AddParam(8, std::wstring(L"Success"));
        answer.AddParamUInt(27, 41);
        answer.AddParamUInt(28, 32);
        bool hasFlag = false;
        bool flag = false;
        EXPECT_EQ(loginclient::ApplyConnectAnswer(answer, *param, hasFlag, flag), L"Success");
        // The answer has to be applied first: the request builder gets param and not the answer,
        // so the 32 reaches the request through param. Parameter 27 holds 41, so a mix-up of the
        // two values would show in the check below.
        const klhelper::BCommand request =
            loginclient::BuildSessionInfoRequest(*param, settings, false);
        EXPECT_EQ(request.GetParamUInt(info::kValue12),
                  mode == 1 ? std::make_pair(4u, 32u) : std::make_pair(0u, 0u));
        EXPECT_EQ(request.GetParamUInt(info::kMode), std::make_pair(4u, mode));
    }
}

TEST(LoginClientCommandsTest, SessionInformationOfThePartnerIsRecorded)
{
    auto param = klshared::CreateConnectParamForMode(L"1", 1, nullptr);
    // Starts at 5, so the 120 expected below shows that the answer's kValue12 replaces a value
    // that was already there.
    param->outgoing.answerValue27 = 5;
    klhelper::BCommand answer(login::KLCmdInfoBeforeAuthentication, login::kLoginCommandClass,
                              nullptr);
    // The length of 1 keeps the literal's closing null out, so the flag travels as a single byte.
    answer.AddParam(info::kFlag9, "\x01", 1);
    answer.AddParamUInt(info::kFlagSet, 3);
    answer.AddParam(info::kAutoRecording, "\x01", 1);
    answer.AddParam(info::kVideoChat, "\x01", 1);
    answer.AddParamUInt(info::kPlatformCode, 150);
    answer.AddParamUInt(info::kValue12, 120);
    answer.AddParamUInt(info::kChangedMode, 5);
    loginclient::ApplySessionInfoAnswer(answer, *param);
    EXPECT_TRUE(param->outgoing.partnerChannelMaskChoice);
    EXPECT_EQ(param->outgoing.partnerInfoValue11, 3u);
    EXPECT_TRUE(param->outgoing.partnerAsksRecordingConfirmation);
    EXPECT_TRUE(param->outgoing.partnerCapabilityBit3);
    EXPECT_EQ(param->outgoing.partnerInfoValue15, 150u);
    // Nothing added to the answer above sets this one, so it is expected to be 0.
    EXPECT_EQ(param->outgoing.partnerInfoValue16, 0u);
    EXPECT_EQ(param->outgoing.answerValue27, 120u);
    // The partner's answer can change the mode: param was made for mode 1 and kChangedMode moves
    // it to 5. Code that reads connectionMode before and after this step can see two different
    // values.
    EXPECT_EQ(param->connectionMode, 5u);

    // A wrongly sized value is absent and changes nothing.
    klhelper::BCommand ragged(login::KLCmdInfoBeforeAuthentication, login::kLoginCommandClass,
                              nullptr);
    // Two bytes where a number takes four. Were they read as a number all the same, the mode would
    // become 1, so the 5 checked below shows that the value was passed over.
    ragged.AddParam(info::kChangedMode, "\x01\x00", 2);
    loginclient::ApplySessionInfoAnswer(ragged, *param);
    EXPECT_EQ(param->connectionMode, 5u);
}

// The network side's answer names the meeting it connected (a new one's
// fresh identifier); only a meeting's parameters take it.
TEST(LoginClientCommandsTest, AMeetingAnswerNamesTheMeeting)
{
    const struct
    {
        std::uint32_t mode;
        const wchar_t* named;
        const wchar_t* kept;
    } cases[] = {
        {9, L"m301-000-001", L"m301-000-001"},
        {9, nullptr, L"SPECIAL_ID_NEW_MEETING"},
        {1, L"m301-000-001", L"SPECIAL_ID_NEW_MEETING"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.mode);
        auto param =
            klshared::CreateConnectParamForMode(L"SPECIAL_ID_NEW_MEETING", test.mode, nullptr);
        // Set in mode 1 as well, so that row too starts with an identifier which the answer's
        // parameter 15 could overwrite.
        param->meetingIdentifier = klhelper::MeetingIdentifier(L"SPECIAL_ID_NEW_MEETING");
        klhelper::BCommand answer(2, 2, nullptr);
        answer.AddParam(8, std::wstring(L"Success"));
        // A null in the row leaves parameter 15 out of the answer altogether, which is not the
        // same as sending it empty. The identifier then has to stay as it was.
        if (test.named)
        {
            answer.AddParam(15, std::wstring(test.named));
        }
        bool hasFlag = false;
        bool flag = false;
        EXPECT_EQ(loginclient::ApplyConnectAnswer(answer, *param, hasFlag, flag), L"Success");
        EXPECT_EQ(param->meetingIdentifier.ToString(), test.kept);
    }
}

TEST(LoginClientCommandsTest, TheAccountConnectionReportNamesTheKindOfConnection)
{
    struct Case
    {
        std::uint32_t mode;
        std::uint32_t instantSupport;
        bool signedIn;
        std::uint32_t accountValue;
        bool sent;
        // Modes 6 and 9 have no kind in these rows. A report can still go out without one, as mode
        // 6 with instant support flags 4 shows.
        std::uint32_t kind;  // 0: parameter 3 absent
    };
    // The rows show two ways to a sent report. Without instant support it takes a signed-in user,
    // an account value other than 0 and mode 1 or 10; with a flag set it is sent even when signed
    // out and with account value 0. The kind follows a rule of its own: instant support turns the
    // 1 of mode 1 and the 12 of mode 10 into 11, while mode 5 keeps its 6.
    const Case cases[] = {
        {1, 0, true, 9, true, 1},   {10, 0, true, 9, true, 12},  {5, 0, true, 9, false, 6},
        {1, 0, false, 9, false, 1}, {1, 0, true, 0, false, 1},   {9, 0, true, 9, false, 0},
        {1, 4, false, 0, true, 11}, {10, 1, false, 0, true, 11}, {5, 2, false, 0, true, 6},
        {6, 4, false, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.instantSupport));
        auto param = klshared::CreateConnectParamForMode(L"123456789", c.mode, nullptr);
        param->outgoing.instantSupportFlags = c.instantSupport;
        param->partnerName = L"first";
        // Three different codes, so two swapped fields would show in the loop at the end.
        param->partnerCodes[0] = 6;
        param->partnerCodes[1] = 9;
        param->partnerCodes[2] = 8;
        EXPECT_EQ(
            loginclient::SendsAccountConnectionReport(*param, c.signedIn, 4200, c.accountValue),
            c.sent);
        // Built for the rows that are not sent, too: the builder fills in the report whatever the
        // check above says, so the decision to send is left to the caller.
        const klhelper::BCommand report =
            loginclient::BuildAccountConnectionReport(*param, 77, 4200, c.accountValue, L"ann");
        EXPECT_EQ(report.GetCommandType(), klhelper::consolereport::kType);
        EXPECT_EQ(report.GetParamUChar(klhelper::BCommand::kParamCommandClass).second,
                  klhelper::consolereport::kClass);
        // The connect command carries the session ID under this same number; here it is filled
        // from the builder's second argument.
        EXPECT_EQ(report.GetParamUInt(252), std::make_pair(4u, 77u));
        EXPECT_EQ(report.HasParam(klhelper::consolereport::kKind), c.kind != 0);
        // An absent parameter reads as 0, so this holds for the rows with kind 0 as well. The
        // HasParam check before it is what tells absent from a sent 0.
        EXPECT_EQ(report.GetParamUInt(klhelper::consolereport::kKind).second, c.kind);
        EXPECT_EQ(report.GetParamString(klhelper::consolereport::kUserText).second, L"ann");
        // Without a second name the first names the partner.
        EXPECT_EQ(report.GetParamString(klhelper::consolereport::kPartnerName).second, L"first");
        const std::pair<std::uint8_t, std::uint32_t> codes[] = {
            {klhelper::consolereport::kPartnerCodeFirst, 6},
            {klhelper::consolereport::kPartnerCodeSecond, 9},
            {klhelper::consolereport::kPartnerCodeThird, 8}};
        for (const auto& [field, code] : codes)
        {
            EXPECT_EQ(report.GetParamUInt(field), std::make_pair(4u, code));
        }
    }
}

}  // namespace
}  // namespace klgui
