// The record of a scheduled meeting: the start of a new one, the master's
// meeting list (written by python's struct module from the format alone)
// and meeting commands, and the two forms of the encrypted password (the
// legacy blocks made by python's "cryptography" package with hashlib's MD5
// and zlib's CRC-32; the version-2 blocks by the account's key chain).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/storeddata/StoredDataKeyHandle.h"
#include "gui/mainwindow/CListMeetingParser.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace scheduled_meeting_test
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using klgui::CListMeetingParser;
using klgui::CScheduledMeeting;
using klhelper::BCommand;

constexpr const wchar_t* kAccountPassword = L"Konto-Passwort \u00e4";
constexpr const wchar_t* kMeetingPassword = L"Treffen 42 \u2713";

// The python helpers: a field, a u32 field, a text field, a command's wire
// form, and the two inner password blocks.
const char* const kPythonHelpers =
    "import struct, hashlib, zlib\n"
    "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
    "def f(t, v): return bytes([t]) + struct.pack('<I', len(v)) + v\n"
    "def u(t, n): return f(t, struct.pack('<i', n))\n"
    "def s(t, x): return f(t, x.encode('utf-16-le') + b'\\0\\0')\n"
    "def cmd(t, ps): return struct.pack('<BB', t, len(ps)) + b''.join(\n"
    "    struct.pack('<BI', n, len(b)) + b for n, b in sorted(ps))\n"
    "ACCOUNT = 'Konto-Passwort \\u00e4'.encode('utf-16-le')\n"
    "MEETING = 'Treffen 42 \\u2713'.encode('utf-16-le')\n"
    "def inner(check, pw=MEETING, n=None):\n"
    "    return struct.pack('<II', len(pw) if n is None else n, check) + pw\n"
    "def legacy(block, account=ACCOUNT, pad=True):\n"
    "    if pad: block += b'\\0' * (-len(block) % 16)\n"
    "    e = Cipher(algorithms.AES(hashlib.md5(account).digest()), modes.CBC(b'\\0' * 16))\n"
    "    e = e.encryptor()\n"
    "    return e.update(block) + e.finalize()\n"
    "CRC = zlib.crc32(ACCOUNT)\n";

// Named byte strings python writes, one "name hex" line each.
std::map<std::string, klhelper::ByteArrayTuple> RunPythonTable(const std::string& table)
{
    // Stays empty if the Python run fails, so the lookups in it then find nothing.
    std::map<std::string, klhelper::ByteArrayTuple> made;
    // The table is pasted between the braces of a dict, so it has to be made of Python entries of
    // the form 'name': bytes. An empty value is printed as "-": the reading loop splits at white
    // space and would otherwise take the next name for the missing hex.
    const auto out = kltest::RunPython(std::string(kPythonHelpers) + "t = {\n" + table +
                                       "}\nfor k, v in t.items(): print(k, v.hex() or '-')\n");
    std::istringstream lines(out.value_or(""));
    std::string name;
    std::string hex;
    // Names must hold no white space either, since each pass takes exactly two words, a name and
    // its hex.
    while (lines >> name >> hex)
    {
        made[name] = hex == "-" ? klhelper::ByteArrayTuple() : kltest::TupleFromHex(hex);
    }
    return made;
}

// The static inside runs Python once per test process, at the first call, and builds the whole
// table in that one run. The bytes do not differ between runs, because the legacy blocks use a
// fixed key and a zero IV.
const std::map<std::string, klhelper::ByteArrayTuple>& MeetingFixtures()
{
    // A field is a tag byte, a little-endian u32 length and the value, so u(111, 4711) gives 6f 04
    // 00 00 00 67 12 00 00. The meeting password has 12 UTF-16 units, so its inner block is 8 + 24
    // = 32 bytes and needs no padding. An empty password leaves 8 bytes, which legacy() pads to
    // 16. Dropping the last byte of the encrypted block gives 31 bytes, no multiple of 16, and
    // n=200 claims far more than the 24 bytes that follow the header.
    static const auto fixtures = RunPythonTable(
        // Every tag of a record, an unknown one (127) between them, then a
        // second record.
        " 'two-records': u(111, 4711) + f(113, legacy(inner(CRC)))\n"
        "   + s(114, '20261230T100000') + s(115, '20261230T103000,5') + s(116, 'text 116')\n"
        "   + s(117, '{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}') + u(118, 118) + s(119, 'Weekly')\n"
        "   + f(122, b'\\x01') + s(123, 'text 123') + u(124, 2) + s(125, 'Call me')\n"
        "   + u(126, 126) + f(127, b'\\x00' * 9) + s(128, 'text 128') + u(129, 5)\n"
        "   + f(131, cmd(1, [(1, struct.pack('<I', 3))]))\n"
        "   + u(111, 4712) + s(119, 'Second'),\n"
        // Month 13: the rest of the record is not read; the next one is.
        " 'month-13': u(111, 1) + s(114, '20261330T100000') + s(119, 'not read')\n"
        "   + u(111, 2) + s(119, 'after'),\n"
        " 'readable-then-unusable': u(111, 8) + f(113, legacy(inner(CRC)))\n"
        "   + f(113, legacy(inner(CRC))[:-1]),\n"
        " 'bad-bool': u(111, 3) + f(122, b'\\x01\\x01') + u(111, 4),\n"
        " 'bad-conference-info': u(111, 5) + f(131, b'\\x01\\x05') + u(111, 6),\n"
        // The password blocks.
        " 'legacy': legacy(inner(CRC)),\n"
        " 'legacy-other-account': legacy(inner(zlib.crc32(b'o\\0l\\0d\\0')), b'o\\0l\\0d\\0'),\n"
        " 'legacy-cut': legacy(inner(CRC))[:-1],\n"
        " 'legacy-short': b'\\x01\\x02\\x03\\x04\\x05\\x06\\x07',\n"
        " 'legacy-length-beyond': legacy(inner(CRC, n=200)),\n"
        " 'legacy-empty-password': legacy(inner(CRC, pw=b'')),\n"
        " 'inner-v2': inner(0),\n"
        " 'inner-v2-with-check': inner(CRC),\n");
    return fixtures;
}

// An unknown name gives an empty tuple, just as a failed Python run does, and no message. The
// names used in the tests therefore have to match the table letter for letter.
klhelper::ByteArrayTuple Fixture(const std::string& name)
{
    const auto& fixtures = MeetingFixtures();
    const auto found = fixtures.find(name);
    return found == fixtures.end() ? klhelper::ByteArrayTuple() : found->second;
}

bool PythonCanMakeFixtures()
{
    // Asked once per process and then remembered. The import is tried only if Python itself was
    // found, and it names the same package that the helpers import.
    static const bool can =
        kltest::PythonAvailable() &&
        kltest::RunPython("from cryptography.hazmat.primitives.ciphers import Cipher").has_value();
    return can;
}

// The account is read through process-wide services, so each test works with whatever account was
// installed last. SetUp installs the legacy one, tests switch it with the Use... methods, and
// TearDown puts empty services back.
class ScheduledMeetingTest : public ::testing::Test
{
protected:
    // The keys are made once and shared by the tests of this suite, which must therefore leave
    // them unchanged. They are wrapped under kAccountPassword, so a key store has to be built with
    // that same password to open them.
    static void SetUpTestSuite()
    {
        s_keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(kAccountPassword, 0);
    }

    void SetUp() override
    {
        // A skip here keeps the test body from running, while TearDown still runs. It covers the
        // tests that use no fixture bytes as well.
        if (!PythonCanMakeFixtures())
        {
            GTEST_SKIP() << "python3 with the cryptography package is not installed";
        }
        UseLegacyAccount(kAccountPassword);
    }
    // The installed services hold a callback with this fixture's address. Replacing them here
    // drops it before the fixture object is destroyed.
    void TearDown() override { klgui::SetScheduledMeetingServices({}); }

    void UseAccount(klgui::ScheduledMeetingAccount account)
    {
        klgui::ScheduledMeetingServices services;
        // The callback keeps its own copy of the account, so later changes to the caller's object
        // do not reach it. The key store is a shared pointer, though, and the copy refers to the
        // same store that the test holds.
        services.account = [account] { return account; };
        // Counts the requests for conference-call data, which the first test checks.
        services.prepareConferenceCallData = [this] { ++m_prepared; };
        klgui::SetScheduledMeetingServices(services);
    }
    void UseLegacyAccount(const std::wstring& password)
    {
        klgui::ScheduledMeetingAccount account;
        // The Python blocks open only if this derivation gives what legacy() uses: the MD5 of the
        // password's UTF-16LE bytes without a terminator.
        account.legacyKey = klgui::DeriveLegacyPasswordKey(password);
        UseAccount(account);
    }
    // A signed-in version-2 account whose key chain has its data key.
    std::shared_ptr<klencrypt::BuddyDataEncryption> UseVersionTwoAccount(bool withKeyStore)
    {
        klgui::ScheduledMeetingAccount account;
        account.dataEncryptionV2 = true;
        // Without a key store the account says version 2 but has no keys yet. The method then
        // returns null, so a caller may only use the result after asking for a store.
        if (withKeyStore)
        {
            account.keyStore = std::make_shared<klencrypt::BuddyDataEncryption>(kAccountPassword);
            // The two keys form a chain: the password opens the account key, and the account key
            // opens the data key.
            account.keyStore->SetEncryptedAccountKey(s_keys.keyWrappedByPassword);
            account.keyStore->SetWrappedDataKey(s_keys.wrappedDataKey);
        }
        UseAccount(account);
        return account.keyStore;
    }
    // Python cannot make these blocks ahead of time because the account's keys are created anew in
    // each run. The handle is built from the store's account key and the same wrapped data key
    // that UseVersionTwoAccount gives the store, so the store can open the result.
    static klhelper::ByteArrayTuple EncryptForVersionTwo(
        const klencrypt::BuddyDataEncryption& keyStore, const klhelper::ByteArrayTuple& block)
    {
        const klencrypt::StoredDataKeyHandle dataKey(keyStore.GetAccountKeyHandle(),
                                                     s_keys.wrappedDataKey, 1);
        return dataKey.EncryptData(block, 1);
    }

    static klencrypt::BuddyDataEncryption::AccountKeys s_keys;
    int m_prepared = 0;
};

klencrypt::BuddyDataEncryption::AccountKeys ScheduledMeetingTest::s_keys;

// In the last case 23:56:00 plus five minutes is 00:01:00 on 1 January. Minute 1 is past the full
// hour, so the start moves on to 01:00:00, and the day, month and year all have to carry.
TEST_F(ScheduledMeetingTest, ANewMeetingStartsAtTheNextFullHourFiveMinutesAhead)
{
    const struct
    {
        const char* now;
        const char* start;
    } cases[] = {
        // 10:03:30: the minutes go up to the next hour.
        {"2026-12-30 09:58:30", "2026-12-30 11:00:00"},
        // 10:00:10: the seconds are dropped, minute 0 stays.
        {"2026-12-30 09:55:10", "2026-12-30 10:00:00"},
        // Past midnight into the next day, and the next year.
        {"2026-12-31 23:56:00", "2027-01-01 01:00:00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.now);
        // The time is passed in, so the expected start does not depend on the clock. The two
        // meetings made below without a time have no start that could be checked exactly, and
        // theirs is left out.
        const auto meeting = CScheduledMeeting::Create(time_from_string(c.now));
        EXPECT_EQ(meeting->GetStartTime(), time_from_string(c.start));
        EXPECT_EQ(meeting->GetEndTime(),
                  time_from_string(c.start) + boost::posix_time::minutes(30));
    }
    const auto first = CScheduledMeeting::Create();
    const auto second = CScheduledMeeting::Create();
    EXPECT_EQ(first->GetMeetingNumber(), 0u);
    EXPECT_EQ(first->GetTopic(), TranslateStringID(L"IDS_MEETING_DEFAULT_TOPIC"));
    // If the lookup gave back the ID itself, the comparison before this one would still pass. This
    // one requires a real text.
    EXPECT_NE(first->GetTopic(), L"IDS_MEETING_DEFAULT_TOPIC") << "the topic has its text";
    // A GUID in braces, a new one for each meeting and on request.
    EXPECT_EQ(first->GetMeetingGuid().size(), 38u);
    // The 38 characters are 32 hex digits, four hyphens and the two braces.
    EXPECT_EQ(first->GetMeetingGuid().front(), L'{');
    EXPECT_EQ(first->GetMeetingGuid().back(), L'}');
    EXPECT_NE(first->GetMeetingGuid(), second->GetMeetingGuid());
    // A copy, so that the old value is still there to compare with after the meeting has changed
    // its own.
    const std::wstring old = first->GetMeetingGuid();
    first->NewMeetingGuid();
    EXPECT_NE(first->GetMeetingGuid(), old);
    // Every meeting made makes sure the conference-call data is asked for.
    EXPECT_EQ(m_prepared, 5);
}

TEST_F(ScheduledMeetingTest, AMeetingListIsReadRecordByRecordWithEveryTag)
{
    const auto meetings = CListMeetingParser::ParseMeetingList(Fixture("two-records"));
    // Fatal, because the lines below index both records.
    ASSERT_EQ(meetings.size(), 2u);
    const CScheduledMeeting& first = *meetings[0];
    EXPECT_EQ(first.GetMeetingNumber(), 4711u);
    // The list carries the legacy block in tag 113, so reading the record already decrypts it with
    // the account that SetUp installed.
    EXPECT_EQ(first.GetPassword(), kMeetingPassword);
    EXPECT_FALSE(first.IsPasswordUnusable());
    EXPECT_EQ(first.GetStartTime(), time_from_string("2026-12-30 10:00:00"));
    // The comma is a decimal mark: "103000,5" is 10:30:00 and half a second.
    EXPECT_EQ(first.GetEndTime(), time_from_string("2026-12-30 10:30:00.5"));
    EXPECT_EQ(first.GetText116(), L"text 116");
    EXPECT_EQ(first.GetMeetingGuid(), L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(first.GetValue118(), 118u);
    EXPECT_EQ(first.GetTopic(), L"Weekly");
    EXPECT_TRUE(first.GetFlag122());
    EXPECT_EQ(first.GetText123(), L"text 123");
    EXPECT_EQ(first.GetConferenceSelection(), 2);
    EXPECT_EQ(first.GetCustomConferenceText(), L"Call me");
    EXPECT_EQ(first.GetValue126(), 126u);
    EXPECT_EQ(first.GetText128(), L"text 128") << "tag 127 was skipped by its length";
    // A command treats the same number differently: there 5 becomes 0, as the next test but one
    // shows.
    EXPECT_EQ(first.GetValue129(), 5u) << "the list keeps value 129 as it came";
    // Tag 131 holds a whole serialized command. Here it is 01 01, then 01 04 00 00 00 03 00 00 00:
    // type 1, one parameter, number 1 with four bytes holding 3. That code 3 becomes mode 1.
    EXPECT_EQ(first.GetConferenceMode(), 1) << "conference-call code 3";
    // The second record's tag 111 ended the first.
    EXPECT_EQ(meetings[1]->GetMeetingNumber(), 4712u);
    EXPECT_EQ(meetings[1]->GetTopic(), L"Second");
    // The second record has no date tags. It keeps an unset time and does not get the next full
    // hour that Create would give.
    EXPECT_TRUE(meetings[1]->GetStartTime().is_not_a_date_time());
    EXPECT_EQ(meetings[1]->GetChangeState(), CScheduledMeeting::ChangeStateNone);
}

// There are two grades of failure. A field that is well formed but holds an impossible date costs
// the rest of its record, and reading resumes at the next tag 111. A value of the wrong shape
// costs the whole list, including what was read before it.
TEST_F(ScheduledMeetingTest, ABadDateEndsItsRecordAndMalformedFieldsTheList)
{
    {
        // The capture has to exist before the parse so that it sees the message. The inner block
        // ends it before the loop starts captures of its own.
        kltest::LogFileCapture log;
        const auto meetings = CListMeetingParser::ParseMeetingList(Fixture("month-13"));
        ASSERT_EQ(meetings.size(), 2u);
        EXPECT_TRUE(meetings[0]->GetStartTime().is_not_a_date_time());
        EXPECT_TRUE(meetings[0]->GetEndTime().is_not_a_date_time());
        EXPECT_NE(meetings[0]->GetTopic(), L"not read");
        EXPECT_EQ(meetings[1]->GetMeetingNumber(), 2u);
        EXPECT_EQ(meetings[1]->GetTopic(), L"after");
        EXPECT_TRUE(log.Contains("CListMeetingParser::DeserializeMeeting(): bad date"))
            << log.Text();
    }
    // One fixture gives the one-byte flag 122 two bytes. The other announces five parameters in a
    // nested command (01 05) and holds none. Each has a valid number before the bad field and a
    // new record after it, yet nothing is returned.
    for (const char* name : {"bad-bool", "bad-conference-info"})
    {
        SCOPED_TRACE(name);
        kltest::LogFileCapture log;
        EXPECT_TRUE(CListMeetingParser::ParseMeetingList(Fixture(name)).empty());
        EXPECT_TRUE(
            log.Contains("CListMeetingParser::DeserializeMeeting() failed to parse meeting list."));
    }
}

TEST_F(ScheduledMeetingTest, AMeetingCommandCarriesTheSameValues)
{
    // The parameter numbers are the list's tags, so the same values can be compared on both paths.
    // Number 121 does not occur in the list fixtures and is covered here.
    BCommand command(65, 3, nullptr);
    command.AddParamUInt(111, 77);
    const auto legacy = Fixture("legacy");
    command.AddParam(113, legacy.Data(), legacy.Length(), true);
    command.AddParam(114, std::wstring(L"20261230T100000"));
    command.AddParam(115, std::wstring(L"20261230T110000"));
    // The text is kept as it came. It need not have the form of a GUID.
    command.AddParam(117, std::wstring(L"{guid}"));
    command.AddParam(119, std::wstring(L"Topic"));
    command.AddParamUInt(121, 121);
    command.AddParamUInt(124, 3);
    // The conference information is a command inside the command. It is serialized first and then
    // added as raw bytes, as in the list's tag 131.
    BCommand info(1);
    info.AddParamUInt(1, 3);
    const auto wire = klhelper::SerializeBCommand(info);
    command.AddParam(131, wire.data.get(), wire.length, true);

    const auto meeting = CScheduledMeeting::CreateFromCommand(command);
    EXPECT_EQ(meeting->GetMeetingNumber(), 77u);
    EXPECT_EQ(meeting->GetPassword(), kMeetingPassword);
    EXPECT_EQ(meeting->GetStartTime(), time_from_string("2026-12-30 10:00:00"));
    EXPECT_EQ(meeting->GetEndTime(), time_from_string("2026-12-30 11:00:00"));
    EXPECT_EQ(meeting->GetMeetingGuid(), L"{guid}");
    EXPECT_EQ(meeting->GetTopic(), L"Topic");
    EXPECT_EQ(meeting->GetValue121(), 121u);
    EXPECT_EQ(meeting->GetConferenceSelection(), 3);
    EXPECT_EQ(meeting->GetConferenceMode(), 1) << "conference-call code 3";
    EXPECT_FALSE(meeting->IsChangedByServer());

    // Absent parameters give zero values and empty texts, not a new
    // meeting's defaults.
    const auto bare = CScheduledMeeting::CreateFromCommand(BCommand(66, 3, nullptr));
    // Reading a command with no parameters must not fall back on what Create fills in. Otherwise a
    // missing topic or GUID would look like one that had been sent.
    EXPECT_EQ(bare->GetMeetingNumber(), 0u);
    EXPECT_TRUE(bare->GetTopic().empty());
    EXPECT_TRUE(bare->GetMeetingGuid().empty());
    EXPECT_TRUE(bare->GetStartTime().is_not_a_date_time());

    // Value 129 of a command holds 0 to 3 only.
    for (const auto& [sent, kept] : {std::pair<std::int32_t, std::uint32_t>{3, 3}, {5, 0}, {-1, 0}})
    {
        // The value travels unsigned, so -1 arrives as 0xffffffff and falls outside the range just
        // as 5 does. Both become 0, while 3 is the largest value that is kept.
        SCOPED_TRACE(sent);
        BCommand valued(65, 3, nullptr);
        valued.AddParamUInt(129, static_cast<std::uint32_t>(sent));
        EXPECT_EQ(CScheduledMeeting::CreateFromCommand(valued)->GetValue129(), kept);
    }
}

// Unlike the list reader, a command is not given up over one bad value. Only the field concerned
// stays at its empty value, and a meeting is still returned.
TEST_F(ScheduledMeetingTest, ABadCommandValueIsLoggedAndLeavesItsField)
{
    struct Case
    {
        const char* name;
        std::uint8_t parameter;
        klhelper::ByteArrayTuple value;
        const char* logged;
    };
    const Case cases[] = {
        {"month 13", 114, klhelper::WStringToUtf16Tuple(L"20261330T100000", true),
         "CScheduledMeeting::CScheduledMeeting: bad date"},
        {"no time at all", 115, klhelper::WStringToUtf16Tuple(L"later", true),
         "CScheduledMeeting::CScheduledMeeting: bad date"},
        {"conference info that is no command", 131, kltest::TupleFromHex("0105"),
         "CScheduledMeeting::CScheduledMeeting: bad additional conference info"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BCommand command(65, 3, nullptr);
        // A good parameter beside the bad one, to show that the rest of the command is used.
        command.AddParam(119, std::wstring(L"kept"));
        command.AddParam(c.parameter, c.value.Data(), c.value.Length(), true);
        kltest::LogFileCapture log;
        const auto meeting = CScheduledMeeting::CreateFromCommand(command);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // The same three checks hold for each case, since the one bad parameter is the only one
        // that could have set a date or the mode.
        EXPECT_TRUE(meeting->GetStartTime().is_not_a_date_time());
        EXPECT_TRUE(meeting->GetEndTime().is_not_a_date_time());
        EXPECT_EQ(meeting->GetConferenceMode(), 0);
        EXPECT_EQ(meeting->GetTopic(), L"kept");
    }
}

// A password block has three possible outcomes. It is read, and the password is replaced and the
// flag cleared; it is judged unusable, and the password is emptied and the flag set; or it cannot
// be judged, and the old password stays.
TEST_F(ScheduledMeetingTest, TheEncryptedPasswordIsCheckedAgainstTheAccount)
{
    struct Case
    {
        const char* name;
        bool versionTwo;
        bool keyStore;
        klhelper::ByteArrayTuple bytes;  // empty: made with the key chain from `inner`
        const char* inner;
        const wchar_t* password;  // null: none
        bool unusable;
        const char* logged;
    };
    // The check value decides in both forms. The legacy block must carry the CRC-32 of the account
    // password's UTF-16LE bytes, while the version-2 block is accepted with 0 and refused when it
    // carries that CRC.
    const Case cases[] = {
        {"legacy", false, false, Fixture("legacy"), nullptr, kMeetingPassword, false, nullptr},
        {"legacy, an empty password", false, false, Fixture("legacy-empty-password"), nullptr, L"",
         false, nullptr},
        {"legacy, made with another account password", false, false,
         Fixture("legacy-other-account"), nullptr, nullptr, true,
         "CScheduledMeeting::SetEncryptedPassword(): account-password changed"},
        // AES-CBC without padding opens whole blocks only.
        {"legacy, a cut block", false, false, Fixture("legacy-cut"), nullptr, nullptr, true,
         "is no whole number of blocks"},
        {"legacy, seven bytes", false, false, Fixture("legacy-short"), nullptr, nullptr, false,
         "CScheduledMeeting::SetEncryptedPassword(): Buffer too small!"},
        {"legacy, a length beyond the block", false, false, Fixture("legacy-length-beyond"),
         nullptr, nullptr, false,
         "CScheduledMeeting::SetEncryptedPassword(): password-length too big for buffer"},
        {"no bytes", false, false, klhelper::ByteArrayTuple(), "", nullptr, false,
         "CScheduledMeeting::SetEncryptedPassword: Empty encrypted password: bad account or "
         "account V2 before meeting key!"},
        {"version 2", true, true, {}, "inner-v2", kMeetingPassword, false, nullptr},
        {"version 2 with a check value",
         true,
         true,
         {},
         "inner-v2-with-check",
         nullptr,
         true,
         "CScheduledMeeting::SetEncryptedPassword(): account-password changed"},
        {"version 2 before the keys are known", true, false, Fixture("legacy"), nullptr, nullptr,
         false, "CScheduledMeeting::SetEncryptedPassword(): Buffer too small!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        klhelper::ByteArrayTuple bytes = c.bytes;
        if (c.versionTwo)
        {
            const auto keyStore = UseVersionTwoAccount(c.keyStore);
            // A null and an empty `inner` both keep the row's own bytes. The rows that name an
            // inner block also ask for a key store, so the pointer used below is not null.
            if (c.inner && *c.inner)
            {
                bytes = EncryptForVersionTwo(*keyStore, Fixture(c.inner));
            }
        }
        else
        {
            UseLegacyAccount(kAccountPassword);
        }
        const auto meeting = CScheduledMeeting::Create();
        // The meeting starts with a password and with the flag set, so that each outcome leaves a
        // visible trace: success has to change both, an unusable block has to empty the password,
        // and an unread one has to leave "before" in place.
        meeting->SetPassword(L"before");
        meeting->SetPasswordUnusable(true);
        kltest::LogFileCapture log;
        meeting->SetEncryptedPassword(bytes);
        // This tests the pointer and not the text. The row with L"" therefore comes here too, and
        // an empty password counts as read, which is different from having none.
        if (c.password)
        {
            EXPECT_EQ(meeting->GetPassword(), c.password);
            EXPECT_FALSE(meeting->IsPasswordUnusable());
        }
        else if (c.unusable)
        {
            EXPECT_TRUE(meeting->GetPassword().empty()) << "an unusable password is none";
            EXPECT_TRUE(meeting->IsPasswordUnusable());
        }
        else
        {
            EXPECT_EQ(meeting->GetPassword(), L"before") << "an unread password changes nothing";
        }
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        // The password is never logged.
        EXPECT_FALSE(log.Contains("Treffen 42"));
    }

    // A legacy block on a version-2 account: the data key's padding check
    // refuses it, but under about one data key in 256 (they are random) its
    // last bytes read as padding, and then its check value is wrong.
    // Unusable either way; the log says which.
    {
        const auto keyStore = UseVersionTwoAccount(true);
        bool opens = true;
        try
        {
            // The probe puts the same block through the same key store that the account uses.
            // Decryption gives the same result each time, so this tells which of the two messages
            // SetEncryptedPassword will log.
            keyStore->DecryptWithDataKey(Fixture("legacy"));
        }
        catch (const klhelper::CEncryptionError&)
        {
            opens = false;
        }
        const auto meeting = CScheduledMeeting::Create();
        kltest::LogFileCapture log;
        meeting->SetEncryptedPassword(Fixture("legacy"));
        EXPECT_TRUE(meeting->GetPassword().empty());
        EXPECT_TRUE(meeting->IsPasswordUnusable());
        EXPECT_TRUE(log.Contains(
            opens ? "CScheduledMeeting::SetEncryptedPassword(): account-password changed"
                  : "CScheduledMeeting::SetEncryptedPassword: could not decrypt meeting password "
                    "(might be old encryption)"))
            << log.Text();
    }

    // A record whose second password field cannot be used keeps no password
    // of the first.
    UseLegacyAccount(kAccountPassword);
    // Tag 113 occurs twice in the one record: a block that opens, then the same block cut to 31
    // bytes. The later field decides, and it also clears what the first had set.
    const auto twice = CListMeetingParser::ParseMeetingList(Fixture("readable-then-unusable"));
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_TRUE(twice[0]->GetPassword().empty());
    EXPECT_TRUE(twice[0]->IsPasswordUnusable());

    // A token sign-in leaves no account password to derive the key from.
    UseAccount(klgui::ScheduledMeetingAccount());
    // The default account has neither a legacy key nor a key store. A block that is valid for the
    // right password is then marked unusable, and no password is kept.
    const auto meeting = CScheduledMeeting::Create();
    meeting->SetEncryptedPassword(Fixture("legacy"));
    EXPECT_TRUE(meeting->GetPassword().empty());
    EXPECT_TRUE(meeting->IsPasswordUnusable());
}

}  // namespace scheduled_meeting_test
