#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/account/SRP.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/account/UpgradeAccount.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace
{

using klgui::UpgradeAccount;
namespace Param = klgui::BuddyCommand::Param;
namespace UpgradeParam = klgui::BuddyCommand::UpgradeParam;

constexpr std::uint32_t kAccount = 3000001;
constexpr std::uint32_t kSession = 5001;
const std::wstring kPassword = L"old kind of account \u00e9";

klhelper::ByteArrayTuple Proof()
{
    return klhelper::ByteArrayTuple::Copy("proof", 5);
}

klbuddytypes::BuddyResponse Answer(std::uint32_t error = 0)
{
    klbuddytypes::BuddyResponse response;
    response.errorCode = error;
    response.text = error == 0 ? L"" : L"refused by the server";
    return response;
}

// An upgrade whose commands are kept instead of sent, made by a process
// whose contact-list root holds it.
class UpgradeAccountTest : public ::testing::Test
{
protected:
    void SetUp() override { klgui::CBListRoot::SetInstance(m_root); }
    void TearDown() override { klgui::CBListRoot::SetInstance(nullptr); }

    std::shared_ptr<UpgradeAccount> Make(bool withPassword)
    {
        m_keys = std::make_shared<klencrypt::BuddyDataEncryption>(kPassword);
        auto upgrade =
            withPassword
                ? std::make_shared<UpgradeAccount>(kAccount, kPassword, m_keys, kSession, Proof())
                : std::make_shared<UpgradeAccount>(kAccount, m_keys, kSession, Proof());
        upgrade->SetSender([this](klhelper::BCommand command) { m_sent.push_back(command); });
        m_root->SetUpgrade(upgrade);
        return upgrade;
    }
    std::vector<int> SentTypes() const
    {
        std::vector<int> types;
        for (const auto& command : m_sent)
        {
            types.push_back(command.GetCommandType());
        }
        return types;
    }

    std::shared_ptr<klgui::CBListRoot> m_root = klgui::CBListRoot::Create();
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_keys;
    std::vector<klhelper::BCommand> m_sent;
};

// An empty list: the key chain, then the end, each after the answer to the
// one before; the servers get a chain that the next sign-in opens with the
// password, and a verifier of the password for the salt given.
TEST_F(UpgradeAccountTest, AnEmptyListSendsTheKeyChainThenTheEnd)
{
    auto upgrade = Make(true);
    upgrade->Start();
    upgrade->Finish();
    ASSERT_EQ(SentTypes(), std::vector<int>({102}));
    const klhelper::BCommand& chain = m_sent[0];
    EXPECT_EQ(chain.GetParamUInt(6).second, kAccount);
    EXPECT_EQ(chain.GetParamUInt(22).second, kSession);
    EXPECT_EQ(chain.GetParam(93).Length(), 5u);
    for (const std::uint8_t number : {90, 91, 96, 97, 99, 200})
    {
        EXPECT_GT(chain.GetParam(number).Length(), 0u) << int(number);
    }
    EXPECT_TRUE(klencrypt::SRP::CreatePasswordVerifier(chain.GetParam(UpgradeParam::kSalt),
                                                       std::to_wstring(kAccount), kPassword)
                    .ContentEquals(chain.GetParam(UpgradeParam::kVerifier)));
    klencrypt::BuddyDataEncryption nextSignIn(kPassword);
    EXPECT_NO_THROW(
        nextSignIn.SetEncryptedAccountKey(chain.GetParam(UpgradeParam::kKeyWrappedByPassword)));
    EXPECT_NO_THROW(nextSignIn.SetWrappedDataKey(chain.GetParam(UpgradeParam::kWrappedDataKey)));

    EXPECT_TRUE(m_root->IsUpgrading());
    upgrade->AnswerReceived(Answer());
    EXPECT_EQ(SentTypes(), std::vector<int>({102, 105}));
    // The end needs no answer: the root lets the upgrade go.
    EXPECT_FALSE(m_root->IsUpgrading());
}

// Groups go before entries whatever the order they were queued in, one
// command at a time; an entry's secrets open with its group's key as the
// servers keep it, and an entry without secrets carries only its ID. (An
// entry's secrets are encrypted as it is queued: its group comes first, as
// in the list.)
TEST_F(UpgradeAccountTest, GroupsGoFirstAndEntriesOpenWithTheirGroupsKey)
{
    auto upgrade = Make(true);
    upgrade->Start();
    upgrade->AddGroupKeyCommand(7);
    upgrade->AddEntryCommand(11, 7, L"desk password", L"a note \U0001F600");
    upgrade->AddEntryCommand(12, 7, L"", L"");
    upgrade->AddGroupKeyCommand(8);
    upgrade->Finish();
    for (int answered = 0; answered < 6; ++answered)
    {
        ASSERT_EQ(m_sent.size(), std::size_t(answered + 1));
        upgrade->AnswerReceived(Answer());
    }
    ASSERT_EQ(SentTypes(), std::vector<int>({102, 104, 104, 103, 103, 105}));
    EXPECT_EQ(m_sent[1].GetParamUInt(Param::kGroupID).second, 7u);
    EXPECT_EQ(m_sent[2].GetParamUInt(Param::kGroupID).second, 8u);

    klencrypt::BuddyDataEncryption other(kPassword);
    other.SetEncryptedAccountKey(m_sent[0].GetParam(UpgradeParam::kKeyWrappedByPassword));
    other.SetEncryptedGroupKey(7, m_sent[1].GetParam(Param::kGroupKey));
    const klhelper::BCommand& secrets = m_sent[3];
    EXPECT_EQ(secrets.GetParamUInt(Param::kEntryID).second, 11u);
    EXPECT_EQ(other.DecryptForGroup(7, secrets.GetParam(Param::kPassword)), L"desk password");
    EXPECT_EQ(other.DecryptForGroup(7, secrets.GetParam(Param::kNote)), L"a note \U0001F600");
    const klhelper::BCommand& bare = m_sent[4];
    EXPECT_EQ(bare.GetParamUInt(Param::kEntryID).second, 12u);
    EXPECT_FALSE(bare.HasParam(Param::kPassword));
    EXPECT_FALSE(bare.HasParam(Param::kNote));
}

// Without the password the upgrade begins with the group keys. An error
// answer ends it: nothing queued before or after it goes out, nor the end.
TEST_F(UpgradeAccountTest, AnErrorAnswerStopsEverythingAfterIt)
{
    klencrypt::BuddyDataEncryption::AccountKeys chain =
        klencrypt::BuddyDataEncryption::CreateAccountKeys(kPassword, 0);
    auto upgrade = Make(false);
    m_keys->SetEncryptedAccountKey(chain.keyWrappedByPassword);
    upgrade->AddGroupKeyCommand(7);
    upgrade->AddEntryCommand(11, 7, L"desk password", L"");
    EXPECT_TRUE(m_sent.empty()) << "nothing leaves before the start";
    upgrade->Start();
    ASSERT_EQ(SentTypes(), std::vector<int>({104}));
    upgrade->AnswerReceived(Answer(5));
    EXPECT_TRUE(upgrade->IsAborted());
    upgrade->AddEntryCommand(12, 7, L"", L"");
    upgrade->Finish();
    EXPECT_EQ(SentTypes(), std::vector<int>({104}));
    // The root lets it go: an upgrade held after its end would keep the
    // account from its requests and from signing out.
    EXPECT_FALSE(m_root->IsUpgrading());
}

// A group key that cannot be made (no account key to wrap it with) is left
// out; the upgrade goes on with the rest.
TEST_F(UpgradeAccountTest, AGroupKeyThatCannotBeMadeIsLeftOut)
{
    auto upgrade = Make(false);
    upgrade->Start();
    upgrade->AddGroupKeyCommand(7);
    upgrade->AddEntryCommand(12, 7, L"", L"");
    upgrade->Finish();
    ASSERT_EQ(SentTypes(), std::vector<int>({103}));
    upgrade->AnswerReceived(Answer());
    EXPECT_EQ(SentTypes(), std::vector<int>({103, 105}));
}

}  // namespace
