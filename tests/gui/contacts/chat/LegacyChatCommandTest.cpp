/*
 * Pins down how chat commands for older clients are written and read, from single recipient blobs
 * and recipient lists up to whole commands. A shared builder writes a well-formed command; tests
 * then change one part, read it back and check either the data or the refusal. Byte layouts and
 * time texts are compared with what Python produces, so a mistake made equally by the writer and
 * the reader still shows. Later tests cover the upgrade marker and the search for the own
 * participant, which depends on the edition, the settings and the account access functions.
 */
#include "gui/contacts/chat/LegacyChatCommand.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/wire/BCommandValues.h"
#include "gui/contacts/chat/ChatManager.h"
#include "tests/gui/contacts/chat/ChatTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"

namespace klguibackend
{
namespace ChatLogic
{
namespace
{

using ChatManagerTypes::ChatRecipient;
using ChatManagerTypes::ChatRecipientSet;
using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using kltest::Person;
namespace Cmd = LegacyChatCommand;

// Writes two lower-case digits per byte, high half first, in buffer order. A 32-bit 7 therefore
// reads "07000000".
std::string ChatHex(const ByteArrayTuple& bytes)
{
    static const char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t i = 0; i < bytes.Length(); ++i)
    {
        hex += kHexDigits[bytes.Data()[i] >> 4];
        hex += kHexDigits[bytes.Data()[i] & 15];
    }
    return hex;
}

// Expects pairs of hex digits; std::stoi throws on a pair that does not start with one, and an odd
// last digit is dropped.
ByteArrayTuple ChatBytesFromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    // Comparing i + 1 with the size keeps an empty string out of the loop, where size() - 1 would
    // wrap around.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Packs each ID into four little-endian bytes without a count: {0, 31} becomes "000000001f000000".
ByteArrayTuple ChatIdArray(const std::vector<std::uint32_t>& values)
{
    ByteArrayTuple bytes = ByteArrayTuple::Allocate(static_cast<std::uint32_t>(values.size() * 4));
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        klhelper::WriteLE32(bytes.Data() + i * 4, values[i]);
    }
    return bytes;
}

// The recipient blob as python's struct module lays it out from the format
// alone: three u32, each name as a u16 count of UTF-16 units and the units,
// then the optional value.
std::string PythonBlob(const std::string& fields)
{
    // The six fields are split at "|", so no name may contain that character. Halving the byte
    // length of the UTF-16 text gives the count in units, and "<" in the formats rules out
    // padding.
    const auto out = kltest::RunPython(
        "import struct,sys\n"
        "a,q,x,n1,n2,o=sys.argv[1].split('|')\n"
        "def name(t):\n"
        "  u=t.encode('utf-16-le')\n"
        "  return struct.pack('<H',len(u)//2)+u\n"
        "b=struct.pack('<III',int(a),int(q),int(x))+name(n1)+name(n2)+struct.pack('<I',int(o))\n"
        "print(b.hex(),end='')\n",
        {fields});
    // A failed run returns a text that cannot equal any hex output, so the comparison fails with a
    // readable reason.
    return out.value_or("python failed");
}

TEST(LegacyChatRecipientBlob, IsByteExact)
{
    // Three characters, IDs 7, 9 and 0, no second name: 26 bytes.
    ChatRecipient three = Person(7, 9, L"Abc");
    // The second name still takes its two count bytes when empty, and the optional value is 1
    // unless set.
    EXPECT_EQ(ChatHex(SerializeChatRecipient(three)),
              "07000000"
              "09000000"
              "00000000"
              "0300"
              "410062006300"
              "0000"
              "01000000");

    if (!kltest::PythonAvailable())
        GTEST_SKIP() << "no python3";
    // The IDs have bytes that differ from each other, so a wrong byte order cannot go unnoticed.
    // The last character of the name needs a surrogate pair, which makes the stored count 7 for
    // six characters.
    ChatRecipient full(0xFFFFFFFEu, 0x01020304u, 77, L"J\u00f6rg \U0001F600", L"Second",
                       klhelper::SupportSessionIdentifier(5));
    full.optionalValue = 0x11223344u;
    EXPECT_EQ(ChatHex(SerializeChatRecipient(full)),
              PythonBlob("4294967294|16909060|77|J\xc3\xb6rg \xf0\x9f\x98\x80|Second|287454020"));

    const ChatRecipient read = DeserializeChatRecipient(SerializeChatRecipient(full));
    // The fields are compared one by one, since equality covers only account, session and machine
    // and would miss a lost name or value.
    EXPECT_EQ(read.accountId, full.accountId);
    EXPECT_EQ(read.quorlixId, full.quorlixId);
    EXPECT_EQ(read.extraId, 77u);
    EXPECT_EQ(read.name, full.name);
    EXPECT_EQ(read.secondName, L"Second");
    EXPECT_EQ(read.optionalValue, 0x11223344u);
    // The session is not carried.
    EXPECT_EQ(read.sessionIdentifier.GetNumber(), 0);
    EXPECT_EQ(read.sessionIdentifier.GetType(), 115);
}

TEST(LegacyChatRecipientBlob, ShortBlobsReadWhatTheyHold)
{
    const std::string ids =
        "07000000"
        "09000000"
        "05000000";
    // A blob that ends after the two names is complete, and the optional value then takes its
    // default of 1.
    EXPECT_EQ(DeserializeChatRecipient(ChatBytesFromHex(ids + "0000"
                                                              "0000"))
                  .optionalValue,
              1u);
    EXPECT_EQ(DeserializeChatRecipient(ChatBytesFromHex(ids + "0000"
                                                              "0000"
                                                              "2a000000"))
                  .optionalValue,
              42u);

    // Every cut of a full blob reads without going past it, and what lies
    // before the cut reads as written.
    ChatRecipient full(1, 2, 3, L"Ab", L"Cd", klhelper::SupportSessionIdentifier());
    full.optionalValue = 9;
    const ByteArrayTuple blob = SerializeChatRecipient(full);
    // The full blob has 28 bytes: three IDs up to 12, the first name's count up to 14 and its
    // units up to 18, the second name's count up to 20 and its units up to 24, then the optional
    // value. The loop includes the full length as the uncut case.
    for (std::uint32_t cut = 0; cut <= blob.Length(); ++cut)
    {
        SCOPED_TRACE(cut);
        const ChatRecipient read = DeserializeChatRecipient(ByteArrayTuple::Copy(blob.Data(), cut));
        EXPECT_EQ(read.accountId, cut >= 4 ? 1u : 0u);
        EXPECT_EQ(read.extraId, cut >= 12 ? 3u : 0u);
        // Only whole units count: a cut at 16 leaves "A", and the odd byte at 17 adds nothing.
        EXPECT_EQ(read.name, cut >= 18 ? L"Ab" : cut >= 16 ? L"A" : L"");
        EXPECT_EQ(read.secondName, cut >= 24 ? L"Cd" : cut >= 22 ? L"C" : L"");
        // One to three bytes of the value, at cuts 25 to 27, count as no value and give the
        // default.
        EXPECT_EQ(read.optionalValue, cut == blob.Length() ? 9u : 1u);
    }

    // A count far beyond the blob takes only the units that are there.
    const ChatRecipient overlong = DeserializeChatRecipient(ChatBytesFromHex(ids + "ffff"
                                                                                   "4100"
                                                                                   "42"));
    // The count claims 65535 units, but one unit and a lone byte follow. The lone byte is no
    // character, and nothing is left for the second name.
    EXPECT_EQ(overlong.name, L"A");
    EXPECT_EQ(overlong.secondName, L"");
}

TEST(LegacyChatRecipientBlob, NamesBeyondTheCountAreCutSoTheNextFieldStaysInPlace)
{
    // The count field has 16 bits. Written unchecked, 70000 would wrap to 4464, and the reader
    // would take the remaining units for the next name.
    const std::wstring longName(70000, L'x');
    ChatRecipient recipient(1, 2, 0, longName, L"after", klhelper::SupportSessionIdentifier());
    recipient.optionalValue = 6;
    const ChatRecipient read = DeserializeChatRecipient(SerializeChatRecipient(recipient));
    EXPECT_EQ(read.name, std::wstring(0xFFFF, L'x'));
    EXPECT_EQ(read.secondName, L"after");
    EXPECT_EQ(read.optionalValue, 6u);

    // A cut through a surrogate pair drops the pair whole.
    const std::wstring pairAtTheCut = std::wstring(0xFFFE, L'y') + L"\U0001F600";
    // The name has 65536 units, one too many. Cutting at 65535 would leave half of the pair at the
    // end, so the name stops at 65534.
    recipient.name = pairAtTheCut;
    EXPECT_EQ(DeserializeChatRecipient(SerializeChatRecipient(recipient)).name,
              std::wstring(0xFFFE, L'y'));
}

// A command as the senders write it, through the wire form and back.
struct SubTypeCase
{
    const char* name;
    std::int32_t subType;
    bool withList;
    bool withText;
};

// Builds a valid command that tests may spoil afterwards. The listed recipients are written only
// if the case asks for a list; otherwise they are ignored.
BCommand WriteChatCommand(const SubTypeCase& c, const std::vector<ChatRecipient>& listed)
{
    BCommand command = Cmd::MakeCommand();
    command.AddParamUInt(Cmd::kParamMode,
                         c.subType == Cmd::kSendInvite ? Cmd::kModeInvitation : Cmd::kModeSignedIn);
    command.AddParamUInt(Cmd::kParamSubType, static_cast<std::uint32_t>(c.subType));
    // With account 0 the sender is identified by the machine ID written next.
    command.AddParamUInt(Cmd::kParamSenderAccountId, 0);
    command.AddParamUInt(Cmd::kParamSenderQuorlixId, 123456789);
    command.AddParam(Cmd::kParamSenderName, std::wstring(L"Ann"));
    command.AddParam(Cmd::kParamSenderSecondName, std::wstring(L"A."));
    // The two ID arrays are parallel, and entry i of both describes one recipient: first machine
    // 987654321 without an account, then account 31 without a machine. Their counts must agree, or
    // the reader refuses the command.
    command.AddParam(Cmd::kParamAccountIds, ChatIdArray({0, 31}));
    command.AddParam(Cmd::kParamQuorlixIds, ChatIdArray({987654321, 0}));
    command.AddParamUInt(Cmd::kParamChatId, 0xCAFEF00Du);
    if (c.withText)
    {
        command.AddParam(Cmd::kParamText, std::wstring(L"hello \u00fcber"));
        Cmd::AddSendTimeParam(
            command, boost::posix_time::ptime(boost::gregorian::date(2024, 1, 31),
                                              boost::posix_time::time_duration(10, 15, 2, 250000)));
    }
    // Only invitations carry a timeout. For other sub-types the reader falls back to the setting.
    if (c.subType == Cmd::kSendInvite)
    {
        command.AddParamUInt(Cmd::kParamInviteTimeout, 45);
    }
    if (c.withList)
    {
        AddParamVector(command, Cmd::kParamRecipients, listed, &SerializeChatRecipient);
    }
    return command;
}

TEST(LegacyChatCommand, SubTypesRoundTripWithTheirRecipients)
{
    kltest::GuiSettingsFixture settings;  // "MsgBoxDefaultTimeout" 30
    // The values in this recipient differ from the defaults, so a field dropped from the list
    // shows up in the checks below.
    ChatRecipient second(0, 987654321, 12, L"Bo", L"B.", klhelper::SupportSessionIdentifier());
    second.optionalValue = 4;
    const std::vector<ChatRecipient> listed = {Person(31, 0, L"Cy"), second};
    const SubTypeCase cases[] = {
        {"message", Cmd::kSendMessage, false, true},
        {"invitation", Cmd::kSendInvite, true, true},
        {"join", Cmd::kSendJoin, false, false},
        {"leave", Cmd::kSendLeave, false, false},
        {"full list", Cmd::kSendFullList, true, false},
    };
    for (const SubTypeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BCommand written = WriteChatCommand(c, listed);
        // The command passes through its serialized bytes, so the checks cover what a receiver
        // gets and not only what was set in memory.
        const BCommand received = klhelper::DeserializeBCommand(written.Serialize());
        EXPECT_EQ(received.GetCommandType(), 31);
        EXPECT_EQ(received.GetParamUChar(254).second, 3);

        LegacyChatCommandData data;
        ASSERT_TRUE(LegacyChatCommandData::TryDeserializeLegacyChatCommand(received, data));
        EXPECT_EQ(data.GetSubType(), c.subType);
        EXPECT_EQ(data.GetChatId(), 0xCAFEF00Du);
        EXPECT_EQ(data.GetAccountIdList(), (std::vector<std::uint32_t>{0, 31}));
        EXPECT_EQ(data.GetQuorlixIdList(), (std::vector<std::uint32_t>{987654321, 0}));
        const ChatRecipient sender = data.GetSender();
        EXPECT_EQ(sender, Person(0, 123456789));
        EXPECT_EQ(sender.name, L"Ann");
        EXPECT_EQ(sender.secondName, L"A.");
        EXPECT_EQ(data.GetText(), c.withText ? L"hello \u00fcber" : L"");
        EXPECT_EQ(data.GetSendTime(), c.withText ? L"20240131T101502.250000" : L"");
        // The invitation wrote 45; without the parameter the default of 30 comes from the settings
        // fixture.
        EXPECT_EQ(data.GetInviteTimeout(), c.subType == Cmd::kSendInvite ? 45 : 30);
        EXPECT_FALSE(data.GetMessageFlag());

        const std::list<ChatRecipient> read = data.GetListedRecipients();
        ASSERT_EQ(read.size(), c.withList ? 2u : 0u);
        if (c.withList)
        {
            // The recipient vector itself is byte-exact: per blob its length
            // and the blob.
            ByteArrayTuple first = SerializeChatRecipient(listed[0]);
            ByteArrayTuple other = SerializeChatRecipient(listed[1]);
            // For the first recipient the blob is 12 bytes of IDs, 6 for "Cy", 2 for the empty
            // name and 4 for the value, 24 in all, so the vector begins with "18000000". There is
            // no count of items in front.
            EXPECT_EQ(ChatHex(received.GetParam(Cmd::kParamRecipients)),
                      ChatHex(ChatIdArray({first.Length()})) + ChatHex(first) +
                          ChatHex(ChatIdArray({other.Length()})) + ChatHex(other));
            // The order of the list is kept, unlike in a recipient set, which sorts its members.
            EXPECT_EQ(read.front(), listed[0]);
            EXPECT_EQ(read.front().name, L"Cy");
            EXPECT_EQ(read.back().extraId, 12u);
            EXPECT_EQ(read.back().secondName, L"B.");
            EXPECT_EQ(read.back().optionalValue, 4u);
        }
    }
}

TEST(LegacyChatCommand, SenderIsKnownByAccountWhenItHasOne)
{
    BCommand command = WriteChatCommand({"message", 1, false, true}, {});
    // Adding the parameter again replaces the 0 that the builder wrote. The machine ID stays in
    // the command, but the sender becomes (555, 0), known by the account alone.
    command.AddParamUInt(Cmd::kParamSenderAccountId, 555);
    // Any doubt between "is 1" and "is not 0" is settled by the 7, which must read as true.
    klhelper::AddParamUInt8(command, Cmd::kParamMessageFlag, 7);
    LegacyChatCommandData data;
    ASSERT_TRUE(LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data));
    EXPECT_EQ(data.GetSender(), Person(555, 0));
    EXPECT_TRUE(data.GetMessageFlag());
}

TEST(LegacyChatCommand, CommandsWithoutTheirRequiredPartsAreRefused)
{
    struct Case
    {
        const char* name;
        // Damages the otherwise valid command in one way, so that a refusal can be traced to that
        // part.
        std::function<void(BCommand&)> spoil;
        bool accepted;
    };
    // Takes three of the four bytes of one ID, so the parameter is present but too short to hold a
    // number.
    const auto threeBytes = [](BCommand& c, std::uint8_t number)
    { c.AddParam(number, ChatIdArray({7}).Data(), 3); };
    const Case cases[] = {
        {"as written", [](BCommand&) {}, true},
        {"no chat id", [](BCommand& c) { c.RemoveParam(13); }, false},
        {"chat id of 3 bytes", [&](BCommand& c) { threeBytes(c, 13); }, false},
        {"no sub-type", [](BCommand& c) { c.RemoveParam(7); }, false},
        {"sub-type of 8 bytes",
         [](BCommand& c) {
             c.AddParam(7, ChatIdArray({1, 0}));
         },
         false},
        {"no sender machine", [](BCommand& c) { c.RemoveParam(3); }, false},
        {"sender machine of 3 bytes", [&](BCommand& c) { threeBytes(c, 3); }, false},
        {"no account IDs", [](BCommand& c) { c.RemoveParam(4); }, false},
        {"no machine IDs", [](BCommand& c) { c.RemoveParam(6); }, false},
        {"more machine IDs than accounts",
         [](BCommand& c) {
             c.AddParam(6, ChatIdArray({1, 2, 3}));
         },
         false},
        {"account IDs of 3 bytes, as present as empty",
         [&](BCommand& c)
         {
             // Three bytes hold no whole ID, so this gives zero accounts against one machine. The
             // parameter counts as present, and the command fails on the unequal counts instead.
             threeBytes(c, 4);
             c.AddParam(6, ChatIdArray({1}));
         },
         false},
        {"6 and 4 bytes give one ID each",
         [](BCommand& c)
         {
             // Six bytes hold one whole ID and two spare bytes, which are ignored. One account
             // then matches one machine and the command is accepted.
             c.AddParam(4, ChatIdArray({8, 0}).Data(), 6);
             c.AddParam(6, ChatIdArray({9}));
         },
         true},
        {"no sender account, name or texts",
         [](BCommand& c)
         {
             // These parameters are optional; removing all of them at once still leaves a command
             // that can be read.
             for (std::uint8_t number : {1, 8, 10, 12, 17, 249})
                 c.RemoveParam(number);
         },
         true},
    };
    // One capture spans all cases, so the count at the end is a total: the case with three machine
    // IDs and the one with a three-byte account array.
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BCommand command = WriteChatCommand({"message", 1, false, true}, {});
        c.spoil(command);
        LegacyChatCommandData data;
        const bool accepted = LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data);
        EXPECT_EQ(accepted, c.accepted);
        if (!accepted)
        {
            // The output is written only on success.
            EXPECT_EQ(data.GetChatId(), 0u);
            EXPECT_EQ(data.GetText(), L"");
        }
    }
    EXPECT_EQ(log.CountContaining("LegacyChatCommandData::TryDeserializeLegacyChatCommand: "
                                  "GetRecipients quorlixIDs != accountIDs"),
              2u);
}

TEST(LegacyChatCommand, HostileRecipientVectorsThrowAndLeaveTheOutputAlone)
{
    const std::string blob = ChatHex(SerializeChatRecipient(Person(1, 2, L"ok")));
    // Two hex digits make one byte, so half the text length is the length to write in front of the
    // blob.
    const std::string blobLength =
        ChatHex(ChatIdArray({static_cast<std::uint32_t>(blob.size() / 2)}));
    struct Case
    {
        const char* name;
        std::string vector;
        const char* error;  // null: read
        std::size_t items;
    };
    const Case cases[] = {
        {"one blob", blobLength + blob, nullptr, 1},
        {"empty items",
         "00000000"
         "00000000",
         nullptr, 2},
        {"length 10 with 9 left",
         "0a000000"
         "000000000000000000",
         "BCommand::GetParamVector(): length is larger than bytes left in buffer", 0},
        {"three trailing bytes", blobLength + blob + "010203",
         "BCommand::GetParamVector(): length could not be read", 0},
        {"length of all ones", "ffffffff" + blob,
         "BCommand::GetParamVector(): length is larger than bytes left in buffer", 0},
        {"length just past the limit", "fcffff7f" + blob,
         "BCommand::GetParamVector(): length is larger than bytes left in buffer", 0},
        {"lone byte", "00", "BCommand::GetParamVector(): length could not be read", 0},
    };
    // Each item is a 32-bit length followed by that many bytes, and one bad item spoils the whole
    // vector, even after a good one. A length is compared with the bytes left, so 10 fails with 9
    // remaining, and 0xFFFFFFFF must not wrap around in that comparison. A length of 0 is valid
    // and still yields a recipient.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BCommand command = WriteChatCommand({"full list", 4, false, false}, {});
        command.AddParam(Cmd::kParamRecipients, ChatBytesFromHex(c.vector));
        LegacyChatCommandData data;
        if (c.error == nullptr)
        {
            ASSERT_TRUE(LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data));
            EXPECT_EQ(data.GetListedRecipients().size(), c.items);
            continue;
        }
        // Missing required parts give a false result, but a broken vector throws, so callers have
        // to handle both. The failure after the call catches a vector that was read without
        // complaint.
        try
        {
            LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data);
            ADD_FAILURE() << "accepted";
        }
        catch (const klhelper::CException& error)
        {
            EXPECT_STREQ(error.what(), c.error);
        }
        // The chat ID itself was valid in the command. Its absence here shows that nothing is
        // copied to the output before the whole command has been read.
        EXPECT_EQ(data.GetChatId(), 0u);
    }

    std::vector<ChatRecipient> untouched = {Person(1, 1)};
    // An absent parameter is not an error: the result is false and the vector keeps the item it
    // had.
    EXPECT_FALSE(TryGetParamVector(Cmd::MakeCommand(), Cmd::kParamRecipients,
                                   &DeserializeChatRecipient, untouched));
    EXPECT_EQ(untouched.size(), 1u);
    // An empty list writes no parameter at all.
    BCommand none = Cmd::MakeCommand();
    AddParamVector(none, Cmd::kParamRecipients, std::vector<ChatRecipient>(),
                   &SerializeChatRecipient);
    EXPECT_FALSE(none.HasParam(Cmd::kParamRecipients));
}

TEST(LegacyChatCommand, UpgradeNotificationsEndWithTheMarker)
{
    const std::wstring& marker = LegacyChatCommandData::LegacyUpgradeNotificationMarker;
    ASSERT_EQ(marker.size(), 16u);
    // The marker begins with a space, a no-break space and a soft hyphen, so it hardly shows when
    // printed and is compared by code here.
    EXPECT_EQ(marker.substr(0, 3), L" \u00a0\u00ad");
    struct Case
    {
        std::wstring text;
        bool filtered;
    };
    const Case cases[] = {
        {marker, false},
        {L"x" + marker, true},
        {L"Please upgrade: " + marker, true},
        {marker + L"x", false},
        {L"x" + marker.substr(1), false},
        {L"", false},
    };
    // The marker has to be whole, stand at the very end and follow at least one character. The
    // marker alone is therefore an ordinary message, as is one whose marker lacks its first
    // character.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.size());
        BCommand command = WriteChatCommand({"message", 1, false, false}, {});
        command.AddParam(Cmd::kParamText, c.text);
        LegacyChatCommandData data;
        ASSERT_TRUE(LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data));
        EXPECT_EQ(LegacyChatCommandData::IsKLLegacyUpgradeNotification(data), c.filtered);
    }
}

// The own machine in these cases: 900.
constexpr std::uint32_t kOwnMachine = 900;

// Splits the pairs into the two parallel ID arrays and puts them in place of the builder's, then
// returns the command as read back. Each pair is an account and a machine, with 0 for none.
LegacyChatCommandData Addressed(std::int32_t subType,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ids)
{
    std::vector<std::uint32_t> accounts;
    std::vector<std::uint32_t> machines;
    for (const auto& [account, machine] : ids)
    {
        accounts.push_back(account);
        machines.push_back(machine);
    }
    BCommand command = WriteChatCommand({"", subType, false, false}, {});
    command.AddParam(Cmd::kParamAccountIds, ChatIdArray(accounts));
    command.AddParam(Cmd::kParamQuorlixIds, ChatIdArray(machines));
    LegacyChatCommandData data;
    // A fatal assertion needs a function returning void, so a failed read is only reported here
    // and the test continues with default data.
    EXPECT_TRUE(LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data));
    return data;
}

TEST(LegacyChatCommand, RecipientsFindTheOwnParticipant)
{
    kltest::GuiSettingsFixture settings;
    settings.Set(L"ClientIdOfSession", static_cast<int>(kOwnMachine));
    // The cases hold only weak pointers, so this owner has to live until the loop is done.
    auto me = std::make_shared<LegacyBuddyListAccessFuncs>();
    int asked = 0;
    // Captures the counter by reference, which shows at the end how often the account was looked
    // up.
    me->getOwnAccountInfo = [&asked](OwnAccountInfo& info)
    {
        ++asked;
        info.accountId = 77;
        info.name = L"Me";
        info.secondName = L"M.";
        return true;
    };
    // Locking this empty pointer gives null, the same as when the functions have been destroyed.
    const std::weak_ptr<LegacyBuddyListAccessFuncs> none;
    struct Case
    {
        const char* name;
        std::uint32_t edition;
        std::weak_ptr<LegacyBuddyListAccessFuncs> access;
        std::int32_t subType;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;
        ChatRecipientSet recipients;
        ChatRecipient own;  // as found; (0, 0) when not
        std::wstring ownName;
        const char* logged;
    };
    const Case cases[] = {
        {"support edition, by machine",
         kltest::kSupportEdition,
         none,
         1,
         {{0, kOwnMachine}, {5, 0}},
         {Person(0, kOwnMachine), Person(5, 0)},
         Person(0, kOwnMachine),
         L"",
         nullptr},
        {"support edition, an account on the own machine",
         kltest::kSupportEdition,
         none,
         1,
         {{5, kOwnMachine}, {0, 31}},
         {Person(5, 0), Person(0, 31)},
         Person(5, 0),
         L"",
         nullptr},
        {"own account with names",
         kltest::kFullClientEdition,
         me,
         1,
         {{77, 0}, {0, 31}},
         {Person(77, 0), Person(0, 31)},
         Person(77, 0),
         L"Me",
         nullptr},
        {"an invitation puts the own account on this machine",
         kltest::kFullClientEdition,
         me,
         2,
         {{77, 0}, {0, 31}},
         {Person(77, kOwnMachine), Person(0, 31)},
         Person(77, 0),
         L"Me",
         nullptr},
        {"full client without access functions",
         kltest::kFullClientEdition,
         none,
         1,
         {{77, 0}},
         {},
         Person(0, 0),
         L"",
         "LegacyChatCommandData::GetRecipients: legacyBuddyListAccessFuncs is null"},
        {"an entry without any ID",
         kltest::kSupportEdition,
         none,
         1,
         {{0, 31}, {0, 0}},
         {},
         Person(0, 0),
         L"",
         "LegacyChatCommandData::GetRecipients: no quorlix or account id"},
        {"not addressed here",
         kltest::kSupportEdition,
         none,
         1,
         {{0, 31}, {6, 32}},
         {Person(0, 31), Person(6, 0)},
         Person(0, 0),
         L"",
         "LegacyChatCommandData::GetRecipients: Did not find myself inside the recipients"},
    };
    // In the support edition the own entry is the one with machine 900, even when it also names an
    // account; the full client goes by the account, 77. An entry with an account loses its machine
    // in the set, so (5, 900) becomes (5, 0), except that an invitation sets the own account to
    // (77, 900) while the own recipient stays (77, 0). Missing access functions or an entry
    // without an ID empty the whole set, but not finding oneself keeps it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::ChatEditionScope edition(c.edition);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const LegacyChatCommandData data = Addressed(c.subType, c.ids);
        // Starts as (0, 0) and has to remain so when the own participant is not found.
        ChatRecipient own;
        const ChatRecipientSet recipients =
            LegacyChatCommandData::GetRecipients(data, kOwnMachine, c.access, own);
        EXPECT_EQ(recipients, c.recipients);
        EXPECT_EQ(own, c.own);
        EXPECT_EQ(own.name, c.ownName);
        // A case without an expected message must log nothing from this function at all, so the
        // search then uses the bare function name.
        EXPECT_EQ(log.Contains(c.logged ? c.logged : "LegacyChatCommandData::GetRecipients"),
                  c.logged != nullptr)
            << log.Text();
    }
    // Asked anew for every entry.
    EXPECT_EQ(asked, 4);
}

TEST(LegacyChatCommand, SendTimeIsWrittenAsPythonsStrftimeWritesIt)
{
    if (!kltest::PythonAvailable())
        GTEST_SKIP() << "no python3";
    using boost::gregorian::date;
    using boost::posix_time::ptime;
    using boost::posix_time::time_duration;
    // Times travel to Python as microseconds since this date and are split there into seconds and
    // a remainder.
    const ptime epoch(date(1970, 1, 1));
    const ptime times[] = {
        ptime(date(2024, 1, 31), time_duration(10, 15, 2, 250000)),
        ptime(date(2024, 2, 29), time_duration(0, 0, 0, 0)),
        ptime(date(1999, 12, 31), time_duration(23, 59, 59, 999999)),
        ptime(date(2038, 1, 19), time_duration(3, 14, 8, 1)),
        ptime(date(1970, 1, 1), time_duration(0, 0, 1, 0)),
        ptime(date(2100, 3, 1), time_duration(12, 0, 0, 500000)),
    };
    std::string arguments;
    std::wstring ours;
    // The times cover a leap day, the last microsecond of a year, the first second past the signed
    // 32-bit range in 2038, and March 2100, a year without a leap day. A single microsecond must
    // print as ".000001", and whole seconds print no fraction.
    for (const ptime& time : times)
    {
        const auto micros = (time - epoch).total_microseconds();
        // Every value ends with a comma, so the split in Python has an empty last item, which the
        // script drops.
        arguments += std::to_string(micros) + ",";
        ours += Cmd::FormatSendTime(time) + L"\n";
    }
    const auto python = kltest::RunPython(
        "import sys,time\n"
        "for v in sys.argv[1].split(',')[:-1]:\n"
        "  s,us=divmod(int(v),1000000)\n"
        "  t=time.strftime('%Y%m%dT%H%M%S',time.gmtime(s))\n"
        "  print(t+('.%06d'%us if us else ''))\n",
        {arguments});
    ASSERT_TRUE(python.has_value());
    // The texts hold only digits, the letter T, dots and line breaks, so narrowing them is exact.
    EXPECT_EQ(std::string(ours.begin(), ours.end()), *python);

    // A default ptime is not a date at all, and it must give an empty text instead of a formatted
    // special value.
    EXPECT_EQ(Cmd::FormatSendTime(ptime()), L"");
}

}  // namespace
}  // namespace ChatLogic
}  // namespace klguibackend
