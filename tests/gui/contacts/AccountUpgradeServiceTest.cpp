// The upgrade of an account of the older kind against the loopback account
// service: the account signs in with its password, the interface makes its
// key chain and a key for its group, moves the computer's password from the
// legacy cipher to the group's key, and the next sign-in opens the list with
// the new chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/support/gui/AccountAtLoopbackService.h"
#include "tests/support/gui/ContactListServiceModel.h"

namespace klgui
{
namespace
{

namespace Detail = klguibackend::Detail;

constexpr std::uint32_t kUpgradeMachineId = 1000079;
constexpr std::uint32_t kUpgradeOlaId = 4100009;
constexpr std::uint32_t kUpgradeGroup = 700;
constexpr std::uint32_t kUpgradeDesk = 9001;
const std::wstring kUpgradeOlaPassword = L"ola-pass-3";

kltest::AccountAtLoopbackService::Options UpgradeOptions()
{
    kltest::AccountAtLoopbackService::Options options;
    options.machineId = kUpgradeMachineId;
    options.accounts = {*kltest::AccountServiceFixture::ParseAccount(
        "ola:ola-pass-3:old:id=" + std::to_string(kUpgradeOlaId))};
    options.upgradesAccounts = true;
    options.contactList = true;
    options.link = kltest::AccountAtLoopbackService::Link::ContactListToService;
    return options;
}

class AccountUpgradeServiceTest : public ::testing::Test
{
protected:
    void SignIn() { m_at.SignIn(L"ola", kUpgradeOlaPassword); }
    void Drain() { m_at.Drain(); }

    std::vector<std::string> ContactLines() const
    {
        std::vector<std::string> lines;
        std::copy_if(m_service.Lines().begin(), m_service.Lines().end(), std::back_inserter(lines),
                     [](const std::string& line) { return line.rfind("contacts ola ", 0) == 0; });
        return lines;
    }

    kltest::AccountAtLoopbackService m_at{UpgradeOptions()};
    kltest::AccountServiceAnswers& m_service = m_at.Service();
    const std::shared_ptr<CBListRoot>& m_root = m_at.Root();
    const std::shared_ptr<Detail::Account>& m_account = m_at.GetAccount();
};

TEST_F(AccountUpgradeServiceTest, TheListMovesToGroupKeysAndTheNextSignInOpensIt)
{
    // The server's list of the old account: a group without a key, a
    // computer whose password is in the legacy cipher of the account ID.
    const auto legacy = CBListRoot::Create(nullptr);
    klbuddytypes::tAccountProperties oldKind;
    oldKind.accountID = kUpgradeOlaId;
    legacy->SetAccountProperties(oldKind);
    const klhelper::ByteArrayTuple legacyPassword =
        legacy->EncryptString(L"desk-pw", kUpgradeGroup);
    ASSERT_FALSE(legacyPassword.Empty());
    m_service.GetService().EditContacts(
        [&](kltest::ContactListServiceModel& model)
        {
            auto& list = model.ListOf(kUpgradeOlaId);
            list.groups[L"Desks"].id = kUpgradeGroup;
            kltest::ContactListServiceModel::Entry desk;
            desk.entryId = kUpgradeDesk;
            desk.groupId = kUpgradeGroup;
            desk.machineID = 1000020;
            desk.alias = L"Desk";
            desk.password = legacyPassword;
            list.entries[desk.entryId] = desk;
        });

    SignIn();
    // The key chain, the group's key, the computer's secrets, the end: one
    // after the other's answer.
    const std::vector<std::string> upgrade = {"contacts ola 102", "contacts ola 104",
                                              "contacts ola 103", "contacts ola 105"};
    const auto lines = ContactLines();
    ASSERT_TRUE(m_account->IsLoggedIn());
    ASSERT_GE(lines.size(), upgrade.size()) << ::testing::PrintToString(m_service.Lines());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), upgrade);
    EXPECT_FALSE(m_root->IsUpgrading());

    // The next sign-in is one of an account with a key chain: the group's
    // key opens, and the computer's password with it.
    m_account->Logout(false, nullptr);
    Drain();
    m_root->Clear();
    SignIn();
    ASSERT_TRUE(m_account->IsLoggedIn());
    EXPECT_EQ(m_root->GetAccountProperties().encryptionMode & 1u, 1u);
    const auto computer = m_root->GetComputer(kUpgradeDesk);
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(m_root->DecryptString(computer->GetPassword(), kUpgradeGroup), L"desk-pw");
}

// The service refuses the group's key: nothing after it goes out and the
// upgrade ends unfinished.
TEST_F(AccountUpgradeServiceTest, AnErrorAnswerStopsTheUpgradeWhereItIs)
{
    m_service.GetService().EditContacts(
        [](kltest::ContactListServiceModel& model)
        {
            auto& list = model.ListOf(kUpgradeOlaId);
            list.groups[L"Desks"].id = kUpgradeGroup;
            kltest::ContactListServiceModel::Entry desk;
            desk.entryId = kUpgradeDesk;
            desk.groupId = kUpgradeGroup;
            desk.machineID = 1000020;
            list.entries[desk.entryId] = desk;
        });
    m_service.GetService().FailNext(104, kltest::AccountServiceFixture::Fault::Error, 5);
    SignIn();
    ASSERT_TRUE(m_account->IsLoggedIn());
    EXPECT_EQ(ContactLines(), std::vector<std::string>{"contacts ola 102"});
    const auto& lines = m_service.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "account fault 104"), 1);
    // The account is not held by it: it signs out, and the next sign-in
    // asks again.
    EXPECT_FALSE(m_root->IsUpgrading());
    m_account->Logout(false, nullptr);
    Drain();
    EXPECT_FALSE(m_account->IsLoggedIn());
}

}  // namespace
}  // namespace klgui
