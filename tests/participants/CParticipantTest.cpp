#include "participants/CParticipant.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/wire/BCommand.h"

namespace klhelper
{
namespace
{

std::vector<std::uint8_t> Bytes(const BCommand& command, std::uint8_t number)
{
    const ByteArrayTuple tuple = command.GetParam(number);
    return std::vector<std::uint8_t>(tuple.Data(), tuple.Data() + tuple.Length());
}

CParticipant FullRecord()
{
    return CParticipant(ParticipantIdentifier(0x0102030405060708LL), RolePresenter | RoleOrganizer,
                        L"Ann", 0xA1B2C3D4u, true, 1, {0x1111, 0x0807060504030201ULL}, 25,
                        "https://pic");
}

TEST(CParticipantTest, TheRecordCommandHasTheExpectedParametersAndReadsBack)
{
    BCommand command(CParticipant::kRecordCommandType);
    ASSERT_TRUE(FullRecord().WriteToCommand(command));

    EXPECT_EQ(Bytes(command, 1), (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Bytes(command, 100), (std::vector<std::uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(Bytes(command, 101), (std::vector<std::uint8_t>{'A', 0, 'n', 0, 'n', 0, 0, 0}));
    EXPECT_EQ(Bytes(command, 107), (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(Bytes(command, 102), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(Bytes(command, 104), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(Bytes(command, 105), (std::vector<std::uint8_t>{0x11, 0x11, 0, 0, 0, 0, 0, 0,  //
                                                              1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Bytes(command, 106), (std::vector<std::uint8_t>{25, 0, 0, 0}));
    EXPECT_EQ(Bytes(command, 108),
              (std::vector<std::uint8_t>{'h', 't', 't', 'p', 's', ':', '/', '/', 'p', 'i', 'c'}));

    // Through the wire form into a fresh record.
    BCommand parsed;
    const ByteArrayTuple wire = command.Serialize();
    parsed.Deserialize(wire.Data(), static_cast<std::int32_t>(wire.Length()));
    const CParticipant read(parsed);
    EXPECT_EQ(read.GetParticipantIdentifier(), ParticipantIdentifier(0x0102030405060708LL));
    EXPECT_EQ(read.GetRoles(), 5u);
    EXPECT_EQ(read.GetName(), L"Ann");
    EXPECT_EQ(read.GetAccountID(), std::optional<std::uint32_t>(0xA1B2C3D4u));
    EXPECT_TRUE(read.IsVisible());
    EXPECT_EQ(read.GetParam104(), 1u);
    EXPECT_EQ(read.GetCapabilityWord(1), 0x0807060504030201ULL);
    EXPECT_EQ(read.GetPictureBaseURL(), "https://pic");
    EXPECT_TRUE(read.HasFeatureLevel(25));

    BCommand other(5);
    EXPECT_FALSE(read.WriteToCommand(other));
    EXPECT_FALSE(other.HasParam(1));
}

TEST(CParticipantTest, EmptyValuesAreLeftOutExceptTheName)
{
    CParticipant record(ParticipantIdentifier(9));
    BCommand command(CParticipant::kRecordCommandType);
    ASSERT_TRUE(record.WriteToCommand(command));
    EXPECT_EQ(Bytes(command, 101), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_FALSE(command.HasParam(105));
    EXPECT_FALSE(command.HasParam(107));
    EXPECT_FALSE(command.HasParam(108));
    EXPECT_EQ(record.GetRoles(), 0u);

    // Reading a command without account ID keeps the one the record had.
    CParticipant reader(ParticipantIdentifier(1));
    reader.SetAccountID(77);
    reader.ReadFromCommand(command);
    EXPECT_EQ(reader.GetAccountID(), std::optional<std::uint32_t>(77));
    EXPECT_EQ(reader.GetParticipantIdentifier(), ParticipantIdentifier(9));
}

TEST(CParticipantTest, ReadingAppliesItsRulesToOddCommands)
{
    CParticipant full = FullRecord();

    // Another type: only the roles change, to spectator.
    CParticipant copy = full;
    copy.ReadFromCommand(BCommand(5));
    EXPECT_EQ(copy.GetRoles(), static_cast<std::uint32_t>(RoleSpectator));
    EXPECT_EQ(copy.GetName(), L"Ann");
    EXPECT_EQ(copy.GetCapabilityWord(1), 0x0807060504030201ULL);
    EXPECT_TRUE(copy.HasFeatureLevel(25));

    // The right type without roles, words or feature level: spectator, no
    // words, level 0; everything else stays.
    CParticipant bare = full;
    bare.ReadFromCommand(BCommand(CParticipant::kRecordCommandType));
    EXPECT_EQ(bare.GetRoles(), static_cast<std::uint32_t>(RoleSpectator));
    EXPECT_EQ(bare.GetCapabilityWord(1), 0u);
    EXPECT_FALSE(bare.HasFeatureLevel(25));
    EXPECT_EQ(bare.GetName(), L"Ann");
    EXPECT_EQ(bare.GetPictureBaseURL(), "https://pic");

    // Wrong widths count as absent; a wrong identifier width invalidates.
    BCommand odd(CParticipant::kRecordCommandType);
    const std::uint8_t three[3] = {1, 2, 3};
    odd.AddParam(1, three, 3);
    odd.AddParam(100, three, 3);
    odd.AddParam(102, three, 3);
    odd.AddParamUInt(104, 7);
    std::uint8_t words[20] = {};
    words[8] = 0x42;
    odd.AddParam(105, words, 20);
    CParticipant target = full;
    target.ReadFromCommand(odd);
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(target.GetRoles(), static_cast<std::uint32_t>(RoleSpectator));
    EXPECT_TRUE(target.IsVisible());
    EXPECT_EQ(target.GetParam104(), 2u);
    EXPECT_EQ(target.GetCapabilityWord(0), 0u);
    EXPECT_EQ(target.GetCapabilityWord(1), 0x42u);
    EXPECT_EQ(target.GetCapabilityWord(2), 0u);
    EXPECT_EQ(target.GetCapabilityWord(-1), 0u);

    // The setter does not limit.
    target.SetParam104(7);
    EXPECT_EQ(target.GetParam104(), 7u);

    // A name without terminator reads as empty.
    BCommand unterminated(CParticipant::kRecordCommandType);
    const std::uint8_t name[2] = {'A', 0};
    unterminated.AddParam(101, name, 2);
    target.ReadFromCommand(unterminated);
    EXPECT_EQ(target.GetName(), L"");
}

TEST(CParticipantTest, RoleAccessorsAndFeatureLevels)
{
    CParticipant record(ParticipantIdentifier(3));
    record.SetRoles(RoleSpectator);
    record.SetPresenter(true);
    record.SetOrganizer(true);
    EXPECT_EQ(record.GetRoles(), 7u);
    record.SetPresenter(false);
    EXPECT_EQ(record.GetRoles(), 6u);
    EXPECT_TRUE(record.HasRole(RolePresenter | RoleOrganizer));
    EXPECT_FALSE(record.IsPresenter());
    EXPECT_TRUE(record.IsOrganizer());

    const struct
    {
        std::uint32_t level;
        bool has25;
    } levels[] = {{25, true}, {2, true},  {4, true},  {6, true},   {7, true},
                  {30, true}, {0, false}, {1, false}, {24, false}, {9, false}};
    for (const auto& entry : levels)
    {
        SCOPED_TRACE(entry.level);
        const CParticipant withLevel(ParticipantIdentifier(1), 0, L"", std::nullopt, false, 0, {},
                                     entry.level, "");
        EXPECT_EQ(withLevel.HasFeatureLevel(25), entry.has25);
    }
}

TEST(CParticipantTest, RoleNumbersAndTexts)
{
    EXPECT_EQ(RoleBitsToRoleNumber(6), 2);
    EXPECT_EQ(RoleBitsToRoleNumber(5), 1);
    EXPECT_EQ(RoleBitsToRoleNumber(4), 3);
    EXPECT_EQ(RoleBitsToRoleNumber(8), 0);

    const struct
    {
        std::uint32_t roles;
        bool prefix;
        const char* text;
    } texts[] = {{5, true, "Role_Presenter, Role_Organizer"},
                 {0, false, "Unknown"},
                 {8, false, "Unknown"},
                 {0, true, "Role_Unknown"},
                 {15, false, "Presenter, Spectator, Organizer"}};
    for (const auto& entry : texts)
    {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(RolesToString(entry.roles, entry.prefix), entry.text);
    }
}

TEST(CParticipantTest, TwoRecordsCopiedIntoEachOtherFromTwoThreadsDoNotBlock)
{
    CParticipant first = FullRecord();
    CParticipant second(ParticipantIdentifier(2));
    second.SetName(L"Bob");
    auto copyInto = [](CParticipant& target, const CParticipant& source)
    {
        for (int round = 0; round < 2000; ++round)
        {
            target = source;
        }
    };
    std::thread one(copyInto, std::ref(first), std::cref(second));
    std::thread two(copyInto, std::ref(second), std::cref(first));
    one.join();
    two.join();
    EXPECT_EQ(first.GetName(), second.GetName());

    first = first;
    EXPECT_EQ(first.GetName(), second.GetName());
}

}  // namespace
}  // namespace klhelper
