#include "session/login/LoginCommands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{

klhelper::BCommand VersionCommandWith(const std::string& bytes)
{
    klhelper::BCommand command = login::CreateLoginCommand(login::KLCmdNegotiateVersion);
    command.AddParam(login::version::kText, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return command;
}

TEST(LoginCommandsTest, OwnVersionIsTenCharactersAndTwoZeroBytes)
{
    const klhelper::BCommand command = login::CreateVersionCommand();
    EXPECT_EQ(command.GetCommandType(), 53);
    EXPECT_EQ(command.GetParamUChar(254), std::make_pair(1u, std::uint8_t{4}));
    EXPECT_FALSE(command.HasParam(250));
    const klhelper::ByteArrayTuple text = command.GetParam(1);
    ASSERT_EQ(text.Length(), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), 12),
              std::string("KL 010.000\0\0", 12));
}

TEST(LoginCommandsTest, PartnerVersionTexts)
{
    const struct
    {
        std::string bytes;
        login::VersionParse result;
        int major;
        int minor;
    } cases[] = {
        {std::string("KL 010.000\0\0", 12), login::VersionParse::Parsed, 10, 0},
        {std::string("KL 5.3\0\0\0\0\0\0", 12), login::VersionParse::Parsed, 5, 3},
        {std::string("KL 015.007ab", 12), login::VersionParse::Parsed, 15, 7},
        {std::string("KL 010.000\0", 11), login::VersionParse::WrongLength, 0, 0},
        {std::string("KL 010.000\0\0\0", 13), login::VersionParse::WrongLength, 0, 0},
        {std::string(), login::VersionParse::WrongLength, 0, 0},
        {std::string("RFB 003.008\n", 12), login::VersionParse::OldPartner, 0, 0},
        {std::string("KL abc.def\0\0", 12), login::VersionParse::Unknown, 0, 0},
        {std::string("KL 010\0\0\0\0\0\0", 12), login::VersionParse::Unknown, 0, 0},
        {std::string("XY 010.000\0\0", 12), login::VersionParse::Unknown, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        const login::PartnerVersion parsed =
            login::ParseVersionCommand(VersionCommandWith(c.bytes));
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(parsed.major, c.major);
        EXPECT_EQ(parsed.minor, c.minor);
    }
}

TEST(LoginCommandsTest, AcceptedTypesTravelAsConsecutiveLittleEndianWords)
{
    klhelper::BCommand challenge = login::CreateLoginCommand(login::KLCmdAuthenticate);
    login::SetAcceptedTypes(challenge, {1, 3, 5, 4, 2, 7, 8});
    const klhelper::ByteArrayTuple bytes = challenge.GetParam(25);
    ASSERT_EQ(bytes.Length(), 28u);
    EXPECT_EQ(std::memcmp(bytes.Data(), "\x01\0\0\0\x03\0\0\0\x05\0\0\0", 12), 0);
    EXPECT_EQ(login::GetAcceptedTypes(challenge),
              (std::vector<std::uint32_t>{1, 3, 5, 4, 2, 7, 8}));

    klhelper::BCommand none = login::CreateLoginCommand(login::KLCmdAuthenticate);
    login::SetAcceptedTypes(none, {});
    EXPECT_FALSE(none.HasParam(25));
    EXPECT_TRUE(login::GetAcceptedTypes(none).empty());

    // A ragged list is not read at all.
    none.AddParam(25, "\x01\0\0\0\x02", 5);
    EXPECT_TRUE(login::GetAcceptedTypes(none).empty());
}

TEST(LoginCommandsTest, CancelNeedsTheAuthenticateCommandOfClassFourWithTheFlagSet)
{
    klhelper::BCommand cancel = login::CreateLoginCommand(login::KLCmdAuthenticate);
    EXPECT_FALSE(login::IsCancel(cancel));
    login::AddBool(cancel, 28, false);
    EXPECT_FALSE(login::IsCancel(cancel));
    login::AddBool(cancel, 28, true);
    EXPECT_TRUE(login::IsCancel(cancel));

    klhelper::BCommand otherClass(5, 2, nullptr);
    login::AddBool(otherClass, 28, true);
    EXPECT_FALSE(login::IsCancel(otherClass));
    klhelper::BCommand otherType = login::CreateLoginCommand(login::KLCmdConnectionMode);
    login::AddBool(otherType, 28, true);
    EXPECT_FALSE(login::IsCancel(otherType));
}

}  // namespace
}  // namespace klshared
