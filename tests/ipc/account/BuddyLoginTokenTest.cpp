#include "ipc/account/BuddyLoginToken.h"

#include <gtest/gtest.h>

#include "ipc/account/GatewaySessionAutoUpdate.h"

namespace klinterprocessbase
{
namespace
{

BuddyLoginToken MakeToken(const std::wstring& text, const std::wstring& secret, std::uint32_t id)
{
    BuddyLoginToken token;
    token.SetToken(text);
    token.SetTokenSecret(secret);
    token.SetTokenId(id);
    return token;
}

TEST(BuddyLoginTokenTest, ValidOnlyWithTextAndIdWhateverTheSecret)
{
    const struct
    {
        const char* name;
        const wchar_t* text;
        const wchar_t* secret;
        std::uint32_t id;
        bool valid;
    } cases[] = {
        {"fresh", L"", L"", 0, false},
        {"text without ID", L"tok", L"secret", 0, false},
        {"ID without text", L"", L"secret", 7, false},
        {"text and ID", L"tok", L"", 7, true},
        {"all three", L"tok", L"secret", 0xFFFFFFFFu, true},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(MakeToken(entry.text, entry.secret, entry.id).IsValid(), entry.valid);
    }
    EXPECT_FALSE(BuddyLoginToken().IsValid());
}

TEST(BuddyLoginTokenTest, CopyingTakesAllThreeAndACleanTokenClears)
{
    BuddyLoginToken receiver = MakeToken(L"old", L"old secret", 3);
    receiver.SetBuddyLoginToken(MakeToken(L"new", L"new secret", 9));
    EXPECT_EQ(receiver.GetToken(), L"new");
    EXPECT_EQ(receiver.GetTokenSecret(), L"new secret");
    EXPECT_EQ(receiver.GetTokenId(), 9u);

    receiver.SetBuddyLoginToken(receiver);
    EXPECT_EQ(receiver.GetTokenSecret(), L"new secret");

    BuddyLoginToken cleared = MakeToken(L"x", L"y", 1);
    cleared.ClearBuddyLoginToken();
    EXPECT_TRUE(cleared.GetToken().empty());
    EXPECT_TRUE(cleared.GetTokenSecret().empty());
    EXPECT_EQ(cleared.GetTokenId(), 0u);

    receiver.SetBuddyLoginToken(cleared);
    EXPECT_TRUE(receiver.GetToken().empty());
    EXPECT_TRUE(receiver.GetTokenSecret().empty());
    EXPECT_EQ(receiver.GetTokenId(), 0u);
    EXPECT_FALSE(receiver.IsValid());
}

TEST(GatewaySessionAutoUpdateTest, NoSessionsCountZero)
{
    EXPECT_EQ(GatewaySessionAutoUpdate::SessionCount(), 0);
}

}  // namespace
}  // namespace klinterprocessbase
