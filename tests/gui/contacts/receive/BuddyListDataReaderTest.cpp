#include "gui/contacts/receive/BuddyListDataReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/CException.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/gui/BuddyListDataWriter.h"

namespace klgui
{
namespace
{

using kltest::BuddyListDataWriter;

// What the reader handed over, in order.
struct RecordingVisitor : BuddyListDataVisitor
{
    void OnGroup(const klbuddytypes::GroupRecord& group) override
    {
        order += 'G';
        groups.push_back(group);
    }
    void OnEntry(const klbuddytypes::EntryRecord& entry) override
    {
        order += 'E';
        entries.push_back(entry);
    }
    void OnMachine(const klbuddytypes::MachineRecord& machine) override
    {
        order += 'M';
        machines.push_back(machine);
    }

    std::string order;
    std::vector<klbuddytypes::GroupRecord> groups;
    std::vector<klbuddytypes::EntryRecord> entries;
    std::vector<klbuddytypes::MachineRecord> machines;
};

// The message of the reader's exception; empty when it read to the end.
std::string Read(const std::string& bytes, RecordingVisitor& visitor, bool completeList = false)
{
    try
    {
        BuddyListDataReader::Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                  completeList, visitor);
    }
    catch (const klhelper::CException& error)
    {
        return error.what();
    }
    return {};
}

std::string Bytes(const klhelper::ByteArrayTuple& tuple)
{
    return tuple.Empty() ? std::string()
                         : std::string(reinterpret_cast<const char*>(tuple.Data()), tuple.Length());
}

// The texts of the fixtures as python encodes them, with characters beyond
// the 16-bit range; the wide forms below are what the reader must give.
const std::vector<std::wstring> kWideTexts = {L"Friends \U0001F600", L"Bob's desk \U0001D11E",
                                              L"b\u00FCro@example.org", L"Zo\u00EB \u4E2D\u6587",
                                              L""};
const char* const kPythonTexts =
    "import sys\n"
    "texts = ['Friends \\U0001F600', \"Bob's desk \\U0001D11E\", 'b\\u00fcro@example.org',\n"
    "         'Zo\\u00eb \\u4e2d\\u6587', '']\n"
    "for s in texts:\n"
    "    print((s.encode('utf-16-le') + b'\\0\\0').hex())\n";

std::vector<std::string> PythonTexts()
{
    std::vector<std::string> texts;
    const auto output = kltest::RunPython(kPythonTexts);
    if (!output)
    {
        return texts;
    }
    std::size_t start = 0;
    while (start < output->size())
    {
        const std::size_t end = output->find('\n', start);
        const std::string hex = output->substr(start, end - start);
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        {
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        texts.push_back(bytes);
        start = end == std::string::npos ? output->size() : end + 1;
    }
    return texts;
}

TEST(BuddyListDataReader, ReadsEveryFieldOfTheThreeRecordsWithPythonsTexts)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const std::vector<std::string> python = PythonTexts();
    ASSERT_EQ(python.size(), kWideTexts.size());
    for (std::size_t i = 0; i < python.size(); ++i)
    {
        // The writer's own texts are python's, so fixtures may use either.
        EXPECT_EQ(BuddyListDataWriter::Utf16Text(kWideTexts[i]), python[i]) << i;
    }

    BuddyListDataWriter data;
    data.Group()
        .U32(17, 5)
        .Field(10, python[0])
        .U32(65, 1)
        .U32(76, 3)
        .Flag(79, true)
        .Flag(80, true)
        .U32(81, 81)
        .Field(82, python[3])
        .Field(89, std::string("\x01\x02\x03", 3))
        .U32(111, 111)
        .U32(112, 112)
        .U32(57, 570)
        .U32(59, 590)
        .U32(70, 700);
    data.Entry()
        .U32(18, 1001)
        .U32(17, 5)
        .U32(7, 1000002)
        .Field(8, python[2])
        .Field(9, python[1])
        .U32(24, 77)
        .U32(25, 2)
        .U32(27, 27)
        .U32(28, 28)
        .Field(33, python[4])
        .Field(35, "pw-block")
        .Field(36, "note-block")
        .U32(40, 0)
        .U32(45, 45)
        .U32(52, 52)
        .U32(104, 104)
        .Flag(50, true)
        .Flag(102, true)
        .Field(106, "skipped")
        .Field(117, "")
        .U32(113, 113)
        .Field(114, "https://pictures.example/")
        .U32(68, 680);
    data.Machine()
        .U32(18, 1001)
        .U32(7, 1000003)
        .U32(26, 9001)
        .U32(39, 3)
        .U32(40, 40)
        .U32(113, 0)
        .U32(45, 2)
        .U32(64, 640);

    RecordingVisitor visitor;
    EXPECT_EQ(Read(data.Bytes(), visitor, true), "");
    ASSERT_EQ(visitor.order, "GEM");

    const klbuddytypes::GroupRecord& group = visitor.groups[0];
    EXPECT_EQ(group.groupID, 5u);
    EXPECT_EQ(group.name, kWideTexts[0]);
    EXPECT_EQ(group.expandState, 1u);
    EXPECT_EQ(group.sharedPermission, 3u);
    EXPECT_TRUE(group.shared);
    EXPECT_TRUE(group.externalSync);
    EXPECT_EQ(group.tag81Value, 81u);
    EXPECT_EQ(group.tag82Text, kWideTexts[3]);
    EXPECT_EQ(Bytes(group.groupKey), std::string("\x01\x02\x03", 3));
    EXPECT_EQ(group.tag111Value, 111u);
    EXPECT_EQ(group.tag112Value, 112u);
    klbuddytypes::ConnectionProperties groupProperties;
    groupProperties.Set(57, 570);
    groupProperties.Set(59, 590);
    groupProperties.Set(70, 700);
    EXPECT_EQ(group.connectionProperties, groupProperties);

    const klbuddytypes::EntryRecord& entry = visitor.entries[0];
    EXPECT_EQ(entry.entryID, 1001u);
    EXPECT_EQ(entry.groupID, 5u);
    EXPECT_EQ(entry.clientID, 1000002u);
    EXPECT_EQ(entry.login, kWideTexts[2]);
    EXPECT_EQ(entry.alias, kWideTexts[1]);
    EXPECT_EQ(entry.accountID, 77u);
    EXPECT_EQ(entry.state, 2u);
    EXPECT_EQ(entry.smartAccessOutgoing, 27u);
    EXPECT_EQ(entry.smartAccessIncoming, 28u);
    ASSERT_TRUE(entry.displayName.has_value());  // sent, though empty
    EXPECT_EQ(*entry.displayName, L"");
    EXPECT_EQ(Bytes(entry.password), "pw-block");
    EXPECT_EQ(Bytes(entry.note), "note-block");
    EXPECT_EQ(entry.supportedFeatures, std::optional<std::uint32_t>(0));
    EXPECT_EQ(entry.clientType, 45u);
    EXPECT_EQ(entry.accountType, 52u);
    EXPECT_EQ(entry.accountFeatures, 104u);
    EXPECT_TRUE(entry.hadConnection);
    EXPECT_TRUE(entry.tag102Flag);
    EXPECT_EQ(entry.supportedFeatures2, std::optional<std::uint32_t>(113));
    EXPECT_EQ(entry.pictureBaseURL, "https://pictures.example/");
    EXPECT_EQ(entry.connectionProperties.Get(68), 680u);

    const klbuddytypes::MachineRecord& machine = visitor.machines[0];
    EXPECT_EQ(machine.entryID, 1001u);
    EXPECT_EQ(machine.clientID, 1000003u);
    EXPECT_EQ(machine.machineID, 9001u);
    EXPECT_EQ(machine.state, 3u);
    EXPECT_EQ(machine.supportedFeatures, std::optional<std::uint32_t>(40));
    EXPECT_EQ(machine.supportedFeatures2, std::optional<std::uint32_t>(0));
    EXPECT_EQ(machine.clientType, 2u);
    EXPECT_TRUE(machine.completeList);
    EXPECT_EQ(machine.connectionProperties.Get(64), 640u);
}

TEST(BuddyListDataReader, FieldsLeftOutGiveTheDefaults)
{
    BuddyListDataWriter data;
    data.Group().U32(17, 1);
    data.Entry().U32(18, 2).U32(24, 9);
    data.Machine().U32(18, 2).U32(26, 7);             // no state
    data.Machine().U32(18, 2).U32(26, 8).U32(39, 0);  // state 0

    RecordingVisitor visitor;
    EXPECT_EQ(Read(data.Bytes(), visitor), "");
    ASSERT_EQ(visitor.order, "GEMM");
    EXPECT_EQ(visitor.groups[0].expandState, 2u);
    EXPECT_FALSE(visitor.entries[0].displayName.has_value());
    EXPECT_FALSE(visitor.entries[0].supportedFeatures.has_value());
    EXPECT_FALSE(visitor.entries[0].supportedFeatures2.has_value());
    EXPECT_TRUE(visitor.entries[0].password.Empty());
    for (const auto& machine : visitor.machines)
    {
        EXPECT_EQ(machine.state, 1u) << machine.machineID;
        EXPECT_FALSE(machine.completeList);
        EXPECT_FALSE(machine.supportedFeatures.has_value());
    }
}

TEST(BuddyListDataReader, RecordsEndAtTheFirstForeignTag)
{
    BuddyListDataWriter data;
    // A repeated field overwrites; tag 18 is no group field, so it is a
    // record of its own (unknown, skipped by its length: here the four
    // bytes of the value) and the group ends before it.
    data.Group().U32(17, 1).Text(10, L"old").Text(10, L"new").U32(17, 3).U32(18, 99);
    // An unknown record tag 200 with length 3 skips exactly three bytes.
    data.Length(200, 3).Raw("\x13\x12\x11");
    // Tag 17 belongs to the entry that follows, not to the group before.
    data.Entry().U32(17, 3).U32(18, 10).U32(18, 11);
    // Entries follow each other directly; a machine's own tags end it.
    data.Entry().U32(18, 12).Machine().U32(18, 12).U32(26, 5).Group();

    RecordingVisitor visitor;
    EXPECT_EQ(Read(data.Bytes(), visitor), "");
    ASSERT_EQ(visitor.order, "GEEMG");
    EXPECT_EQ(visitor.groups[0].groupID, 3u);
    EXPECT_EQ(visitor.groups[0].name, L"new");
    EXPECT_EQ(visitor.entries[0].groupID, 3u);
    EXPECT_EQ(visitor.entries[0].entryID, 11u);
    EXPECT_EQ(visitor.entries[1].entryID, 12u);
    EXPECT_EQ(visitor.machines[0].machineID, 5u);
    // A record tag at the very end is an empty record.
    EXPECT_EQ(visitor.groups[1].groupID, 0u);
    EXPECT_EQ(visitor.groups[1].expandState, 2u);
}

TEST(BuddyListDataReader, AMalformedFieldEndsTheReadingAndKeepsWhatWasRead)
{
    struct Case
    {
        const char* name;
        std::string bad;  // what follows a complete group and entry, to the end
        const char* message;
    };
    const std::vector<Case> cases = {
        {"u32 of length 2", BuddyListDataWriter().Group().Field(17, "ab").Bytes(),
         "parameter length doesn't match an int"},
        {"connection property of length 5",
         BuddyListDataWriter().Machine().Field(57, "abcde").Bytes(),
         "parameter length doesn't match an int"},
        {"flag of length 2", BuddyListDataWriter().Entry().Field(50, "ab").Bytes(),
         "parameter length doesn't match a bool"},
        {"text longer than the data", BuddyListDataWriter().Entry().Length(9, 8).Raw("ab").Bytes(),
         "string size too large"},
        {"narrow text longer than the data",
         BuddyListDataWriter().Entry().Length(114, 0xFFFFFFFF).Bytes(), "string size too large"},
        {"block longer than the data",
         BuddyListDataWriter().Group().Length(89, 3).Raw("ab").Bytes(), "buffer size too large"},
        {"short length",
         BuddyListDataWriter().Entry().U32(18, 4).Raw(std::string("\x12\x04\0", 3)).Bytes(),
         "not enough data"},
        {"field tag without length", BuddyListDataWriter().Machine().Raw("\x1A").Bytes(),
         "not enough data"},
        {"unknown record longer than the data",
         BuddyListDataWriter().Length(200, 9).Raw("abc").Bytes(), "not enough data"},
        {"unknown record without length", BuddyListDataWriter().Record(201).Raw("\x01").Bytes(),
         "not enough data"},
        {"skipped entry field longer than the data",
         BuddyListDataWriter().Entry().Length(106, 4).Bytes(), "not enough data"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BuddyListDataWriter data;
        data.Group().U32(17, 1).Text(10, L"Friends");
        data.Entry().U32(18, 2).U32(17, 1);
        data.Raw(c.bad);

        RecordingVisitor visitor;
        EXPECT_EQ(Read(data.Bytes(), visitor), c.message);
        ASSERT_EQ(visitor.order, "GE");
        EXPECT_EQ(visitor.groups[0].name, L"Friends");
        EXPECT_EQ(visitor.entries[0].entryID, 2u);
    }
}

TEST(BuddyListDataReader, EveryCutOfAListReadsAPrefixOrFails)
{
    BuddyListDataWriter data;
    data.Group().U32(17, 1).Text(10, L"Friends \U0001F600").Field(89, "key");
    data.Entry().U32(18, 2).U32(17, 1).Text(9, L"Bob").Field(35, "pw").Field(114, "u");
    data.Machine().U32(18, 2).U32(26, 3);
    RecordingVisitor whole;
    ASSERT_EQ(Read(data.Bytes(), whole), "");

    // Each cut is copied into a buffer of its own size, so that the
    // sanitizer sees any read past it.
    for (std::size_t cut = 0; cut < data.Size(); ++cut)
    {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> bytes(data.Bytes().begin(), data.Bytes().begin() + cut);
        RecordingVisitor visitor;
        try
        {
            BuddyListDataReader::Read(bytes.data(), bytes.size(), false, visitor);
        }
        catch (const klhelper::CException&)
        {
        }
        EXPECT_EQ(visitor.order, whole.order.substr(0, visitor.order.size()));
    }
}

TEST(BuddyListDataReader, ListDataAreParameterFifteenFollowedByNinetyFour)
{
    BuddyListDataWriter data;
    data.Group().U32(17, 1).Text(10, L"Friends");
    data.Entry().U32(18, 2).U32(17, 1).Text(9, L"Bob");

    // Split inside the group's ID, inside its name; unsplit.
    for (const std::size_t split : {std::size_t{9}, std::size_t{30}, std::string::npos})
    {
        SCOPED_TRACE(split);
        const klhelper::BCommand command = kltest::ListDataCommand(8, data.Bytes(), split);
        const klhelper::ByteArrayTuple list = BuddyListDataReader::ListData(command);
        EXPECT_EQ(Bytes(list), data.Bytes());
        RecordingVisitor visitor;
        BuddyListDataReader::Read(list, false, visitor);
        ASSERT_EQ(visitor.order, "GE");
        EXPECT_EQ(visitor.groups[0].name, L"Friends");
        EXPECT_EQ(visitor.entries[0].alias, L"Bob");
    }
    // Only the continuation.
    klhelper::BCommand onlyContinuation(8, 3, nullptr);
    onlyContinuation.AddParam(94, data.Tuple());
    EXPECT_EQ(Bytes(BuddyListDataReader::ListData(onlyContinuation)), data.Bytes());
    // Neither.
    EXPECT_TRUE(BuddyListDataReader::ListData(klhelper::BCommand(8, 3, nullptr)).Empty());
    RecordingVisitor visitor;
    BuddyListDataReader::Read(klhelper::ByteArrayTuple(), false, visitor);
    EXPECT_EQ(visitor.order, "");
}

}  // namespace
}  // namespace klgui
