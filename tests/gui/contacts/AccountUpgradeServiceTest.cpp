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

#include "core/wire/BCommand.h"
#include "gui/contacts/BListComputer.h"
#include "gui/contacts/BuddyTypes.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/CBuddyClientReceive.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/account/AccountCommandHandler.h"
#include "gui/contacts/account/LoginKey.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/AccountServiceAnswers.h"
#include "tests/support/gui/ContactListServiceModel.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klgui
{
namespace
{

namespace Detail = klguibackend::Detail;
using klhelper::BCommand;
using Receive = CBuddyClientReceive;

constexpr std::uint32_t kUpgradeMachineId = 1000079;
constexpr std::uint32_t kUpgradeOlaId = 4100009;
constexpr std::uint32_t kUpgradeGroup = 700;
constexpr std::uint32_t kUpgradeDesk = 9001;
const std::wstring kUpgradeOlaPassword = L"ola-pass-3";

class AccountUpgradeServiceTest : public ::testing::Test
{
protected:
    AccountUpgradeServiceTest()
    {
        m_settings = std::make_shared<kltest::TestUserSettings>();
        EXPECT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
        m_settings->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(true), false,
                                klhelper::ChangedByLogic);
        m_settings->SetProperty(L"ClientIdOfSession",
                                klhelper::PropertyValue(static_cast<int>(kUpgradeMachineId)), false,
                                klhelper::ChangedByLogic);
        Receive::Shutdown();
        Receive::Initialize(m_timers);
        m_root->SetLoginResponseHandler(
            [](const std::shared_ptr<BCommand>& answer, const std::wstring& password)
            { Receive::ReceivedLoginResponse(*answer, password); });
        CBListRoot::SetInstance(m_root);
        m_service.SetContactListSink([](const BCommand& record)
                                     { Receive::ProcessCommand(record); });
    }
    ~AccountUpgradeServiceTest() override
    {
        if (m_account)
        {
            m_account->Shutdown();
        }
        m_account.reset();
        Drain();
        m_sender->GetHandler()->Clear();
        Receive::Shutdown();
        CBListRoot::SetInstance(nullptr);
        klshared::SetSettingsIpcEndpoint(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    void SignIn()
    {
        if (!m_account)
        {
            Detail::Account::Parts parts;
            parts.callbackDispatcher = m_sender->GetDispatcher();
            parts.workDispatcher = m_sender->GetDispatcher();
            parts.legacyBuddyList = m_root;
            parts.sender = m_sender;
            parts.settings = m_settings;
            parts.makeCommandHandler = [](const std::shared_ptr<klclientbase::IDispatcher>& d)
            { return std::make_shared<Detail::AccountCommandHandler>(d); };
            parts.upgradesAccounts = [] { return true; };
            parts.announceSignIn = [] {};
            m_account = Detail::Account::Create(std::move(parts));
            Drain();
            // The contact list's requests go over the link, to the service.
            klshared::SetSettingsIpcEndpoint(m_link);
        }
        // Detached: the password stays the sign-in's, no token is made.
        auto key = klguibackend::Account::CreateLoginKey(true);
        key->SetAccountName(L"ola");
        key->SetPassword(kUpgradeOlaPassword);
        key->SetTwoFactorPrompt([](klguibackend::Account::TwoFactorCompletion completion)
                                { completion(0, true); });
        auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<
            std::shared_ptr<klguibackend::Account::LoginResult>>>();
        callback->onResult = [](const std::shared_ptr<klguibackend::Account::LoginResult>&) {};
        callback->onError = [](const klguibackend::ErrorCode&) {};
        m_account->Login(key, callback);
        Drain();
    }

    // The account's requests to the service, the contact list's over the
    // link, until nothing is left to hand on.
    void Drain()
    {
        for (;;)
        {
            int handed = m_sender->RunPosted() + m_service.Pump();
            for (const auto& sent : m_link->TakeSent())
            {
                m_service.DeliverContactRequest(sent.command);
                ++handed;
            }
            if (handed == 0)
            {
                return;
            }
        }
    }

    std::vector<std::string> ContactLines() const
    {
        std::vector<std::string> lines;
        std::copy_if(m_service.Lines().begin(), m_service.Lines().end(), std::back_inserter(lines),
                     [](const std::string& line) { return line.rfind("contacts ola ", 0) == 0; });
        return lines;
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings;
    std::shared_ptr<kltest::FakeIpcEndpoint> m_link = std::make_shared<kltest::FakeIpcEndpoint>(
        klshared::ISettingsIpcEndpoint::kInterfaceProcessType,
        klshared::ISettingsIpcEndpoint::kServiceProcessType);
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<kltest::ScriptedAccountSender> m_sender =
        std::make_shared<kltest::ScriptedAccountSender>();
    kltest::AccountServiceAnswers m_service{
        *m_sender,
        kUpgradeMachineId,
        {*kltest::AccountServiceFixture::ParseAccount("ola:ola-pass-3:old:id=" +
                                                      std::to_string(kUpgradeOlaId))}};
    std::shared_ptr<CBListRoot> m_root = CBListRoot::Create(nullptr);
    std::shared_ptr<Detail::Account> m_account;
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
