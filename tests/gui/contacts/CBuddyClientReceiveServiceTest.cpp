// The contact-list receiver against the loopback account service: the
// account signs in, the service's login answer fills the contact tree, and
// the changes the service pushes reach the tree with their events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/account/AccountCommandHandler.h"
#include "gui/contacts/account/LoginKey.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListGroup.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CBListMachine.h"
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

constexpr std::uint32_t kServiceMachineId = 1000077;
constexpr std::uint32_t kServiceCarolId = 4100003;
constexpr std::uint32_t kServiceFriends = 700;
constexpr std::uint32_t kServiceWork = 701;
constexpr std::uint32_t kServiceDesk = 9001;
constexpr std::uint32_t kServiceBob = 9002;
constexpr std::uint32_t kServiceBobAccount = 4100042;

class ReceiverServiceTest : public ::testing::Test
{
protected:
    ReceiverServiceTest()
    {
        m_settings = std::make_shared<kltest::TestUserSettings>();
        EXPECT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
        m_settings->SetProperty(L"Is_Logged_In", klhelper::PropertyValue(true), false,
                                klhelper::ChangedByLogic);
        m_settings->SetProperty(L"ClientIdOfSession",
                                klhelper::PropertyValue(static_cast<int>(kServiceMachineId)), false,
                                klhelper::ChangedByLogic);
        m_root->SetLoginResponseHandler(
            [](const std::shared_ptr<BCommand>& answer, const std::wstring& password)
            { Receive::ReceivedLoginResponse(*answer, password); });
        CBListRoot::SetInstance(m_root);
        m_service.SetContactListSink([](const BCommand& pushed)
                                     { Receive::ProcessCommand(pushed); });
        m_connection = Receive::ConnectBuddyCommandReceived(
            [this](Receive::eCmd event, const BuddyEventPayload&) { m_events.push_back(event); });
    }
    ~ReceiverServiceTest() override
    {
        m_connection.disconnect();
        if (m_account)
        {
            m_account->Shutdown();
        }
        m_account.reset();
        Drain();
        m_sender->GetHandler()->Clear();
        CBListRoot::SetInstance(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    void SignIn()
    {
        Detail::Account::Parts parts;
        parts.callbackDispatcher = m_sender->GetDispatcher();
        parts.workDispatcher = m_sender->GetDispatcher();
        parts.legacyBuddyList = m_root;
        parts.sender = m_sender;
        parts.settings = m_settings;
        parts.makeCommandHandler = [](const std::shared_ptr<klclientbase::IDispatcher>& d)
        { return std::make_shared<Detail::AccountCommandHandler>(d); };
        parts.upgradesAccounts = [] { return false; };
        parts.announceSignIn = [] {};
        m_account = Detail::Account::Create(std::move(parts));
        auto key = std::make_shared<Detail::LoginKey>(false);
        key->SetAccountName(L"carol");
        key->SetPassword(L"carol-pw");
        key->SetTwoFactorPrompt([](klguibackend::Account::TwoFactorCompletion completion)
                                { completion(0, true); });
        auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<
            std::shared_ptr<klguibackend::Account::LoginResult>>>();
        callback->onResult = [](const std::shared_ptr<klguibackend::Account::LoginResult>&) {};
        callback->onError = [](const klguibackend::ErrorCode&) {};
        m_account->Login(key, callback);
        Drain();
    }

    void Drain()
    {
        while (m_sender->RunPosted() + m_service.Pump() != 0)
        {
        }
    }

    // A record pushed to carol's connection, with what it raised.
    std::vector<Receive::eCmd> Push(const BCommand& record)
    {
        m_events.clear();
        EXPECT_TRUE(m_service.GetService().PushContactRecord(L"carol", record));
        Drain();
        return std::exchange(m_events, {});
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings;
    std::shared_ptr<kltest::ScriptedAccountSender> m_sender =
        std::make_shared<kltest::ScriptedAccountSender>();
    kltest::AccountServiceAnswers m_service{
        *m_sender,
        kServiceMachineId,
        {*kltest::AccountServiceFixture::ParseAccount("carol:carol-pw:id=" +
                                                      std::to_string(kServiceCarolId))}};
    std::shared_ptr<CBListRoot> m_root = CBListRoot::Create(nullptr);
    std::shared_ptr<Detail::Account> m_account;
    boost::signals2::connection m_connection;
    std::vector<Receive::eCmd> m_events;
};

BCommand ServicePush(std::uint8_t type,
                     std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> values)
{
    BCommand command(type);
    for (const auto& value : values)
    {
        command.AddParamUInt(value.first, value.second);
    }
    return command;
}

TEST_F(ReceiverServiceTest, TheLoginAnswerFillsTheTreeAndPushedChangesChangeIt)
{
    m_service.GetService().EditContacts(
        [](kltest::ContactListServiceModel& model)
        {
            auto& list = model.ListOf(kServiceCarolId);
            list.groups[L"Friends"].id = kServiceFriends;
            list.groups[L"Work"].id = kServiceWork;
            kltest::ContactListServiceModel::Entry desk;
            desk.entryId = kServiceDesk;
            desk.groupId = kServiceFriends;
            desk.machineID = 1000020;
            desk.alias = L"Desk";
            list.entries[desk.entryId] = desk;
            kltest::ContactListServiceModel::Entry bob;
            bob.entryId = kServiceBob;
            bob.groupId = kServiceFriends;
            bob.accountID = kServiceBobAccount;
            bob.accountName = L"bob";
            bob.alias = L"Bob";
            list.entries[bob.entryId] = bob;
            list.displayName = L"Carol C.";
        });
    SignIn();
    ASSERT_TRUE(m_account->IsLoggedIn());

    // The login answer: the account and the list.
    const auto account = m_root->GetAccountProperties();
    EXPECT_EQ(account.accountID, kServiceCarolId);
    EXPECT_EQ(account.displayName, L"Carol C.");
    EXPECT_EQ(account.sessionID, m_account->GetSessionData()->sessionNumber);
    ASSERT_NE(m_root->GetGroup(kServiceFriends), nullptr);
    ASSERT_NE(m_root->GetGroup(kServiceWork), nullptr);
    ASSERT_NE(m_root->GetComputer(kServiceDesk), nullptr);
    ASSERT_NE(m_root->GetContact(kServiceBob), nullptr);
    EXPECT_EQ(m_root->GetComputer(kServiceDesk)->GetName(), L"Desk");

    using E = Receive::eCmd;
    // Each push with its events and what it changed.
    BCommand rename = ServicePush(13, {{18, kServiceDesk}});
    rename.AddParam(9, std::wstring(L"Laptop"));
    EXPECT_EQ(Push(rename), std::vector<E>{Receive::BC_RENAME});
    EXPECT_EQ(m_root->GetComputer(kServiceDesk)->GetName(), L"Laptop");

    BCommand renameGroup = ServicePush(12, {{17, kServiceWork}});
    renameGroup.AddParam(10, std::wstring(L"Office"));
    EXPECT_EQ(Push(renameGroup), std::vector<E>{Receive::BC_RENAME});
    EXPECT_EQ(m_root->GetGroup(kServiceWork)->GetName(), L"Office");

    EXPECT_EQ(Push(ServicePush(11, {{18, kServiceDesk}, {17, kServiceWork}})),
              std::vector<E>{Receive::BC_MOVE_BUDDY});
    EXPECT_EQ(m_root->GetGroupIDByBuddyID(kServiceDesk), kServiceWork);

    EXPECT_EQ(Push(ServicePush(25, {{18, kServiceDesk}, {27, 4}, {28, 5}})),
              (std::vector<E>{Receive::BC_PROPERTY, Receive::BC_PROPERTY}));
    EXPECT_EQ(m_root->GetComputer(kServiceDesk)->GetSmartAccessOutgoing(), 4u);
    EXPECT_EQ(m_root->GetComputer(kServiceDesk)->GetSmartAccessIncoming(), 5u);

    EXPECT_EQ(Push(ServicePush(9, {{18, kServiceDesk}, {24, 0}, {25, 1}})),
              std::vector<E>{Receive::BC_STATE});
    EXPECT_EQ(m_root->GetComputer(kServiceDesk)->GetState(), 1u);

    EXPECT_EQ(
        Push(ServicePush(
            9, {{18, kServiceBob}, {24, kServiceBobAccount}, {7, 1000555}, {26, 555}, {25, 0}})),
        std::vector<E>{Receive::BC_ADD_MACHINE});
    ASSERT_NE(m_root->GetContact(kServiceBob)->FindMachineBySessionID(555), nullptr);
    EXPECT_EQ(Push(ServicePush(33, {{26, 555}, {39, 3}})),
              std::vector<E>{Receive::BC_MACHINE_STATE});
    EXPECT_EQ(m_root->GetContact(kServiceBob)->FindMachineBySessionID(555)->GetState(), 3u);

    BCommand properties = ServicePush(70, {{17, kServiceFriends}, {65, 1}});
    const std::uint8_t shared = 1;
    properties.AddParam(79, &shared, 1);
    EXPECT_EQ(Push(properties), std::vector<E>{Receive::BC_GROUP_SHARED_STATUS});
    EXPECT_TRUE(m_root->GetGroup(kServiceFriends)->IsShared());
    EXPECT_EQ(m_root->GetGroup(kServiceFriends)->GetExpandState(), 1u);
    EXPECT_EQ(Push(ServicePush(86, {{17, kServiceWork}})),
              std::vector<E>{Receive::BC_GROUP_SHARED_STATUS});
    EXPECT_TRUE(m_root->GetGroup(kServiceWork)->IsShared());

    BCommand members = ServicePush(85, {{17, kServiceFriends}});
    members.SetParamVectorOfString(78, {L"ann"});
    EXPECT_EQ(Push(members), std::vector<E>{Receive::BC_GROUP_MEMBER_LIST});

    EXPECT_EQ(Push(ServicePush(90, {{84, 512}})), std::vector<E>{Receive::BC_COMPANY_RIGHTS});
    EXPECT_EQ(m_root->GetAccountProperties().companyRights, 512u);

    EXPECT_EQ(Push(ServicePush(7, {{18, kServiceBob}})),
              (std::vector<E>{Receive::BC_REMOVE_BUDDY, Receive::BC_CONTACT_DELETED}));
    EXPECT_EQ(Push(ServicePush(14, {{17, kServiceWork}})),
              std::vector<E>{Receive::BC_REMOVE_GROUP});
    EXPECT_EQ(Push(ServicePush(19, {})), std::vector<E>{Receive::BC_CLEAR});
    EXPECT_TRUE(m_root->GetChildren().empty());
}

// The service's picture addresses as the client reads them: its own and its
// contacts' in the login answer, and a contact's change of its picture
// (that account's change request) pushed to the accounts that list it.
TEST_F(ReceiverServiceTest, PictureAddressesReachTheAccountAndItsContacts)
{
    const std::string carolPicture = "https://127.0.0.1:4443/pictures/4100003/1/[size].jpg";
    const std::string bobPicture = "https://127.0.0.1:4443/pictures/4100042/1/[size].jpg";
    const std::string newBobPicture = "https://127.0.0.1:4443/pictures/4100042/2/[size].jpg";
    m_service.GetService().EditContacts(
        [&](kltest::ContactListServiceModel& model)
        {
            auto& list = model.ListOf(kServiceCarolId);
            list.groups[L"Friends"].id = kServiceFriends;
            kltest::ContactListServiceModel::Entry bob;
            bob.entryId = kServiceBob;
            bob.groupId = kServiceFriends;
            bob.accountID = kServiceBobAccount;
            bob.accountName = L"bob";
            list.entries[bob.entryId] = bob;
            model.pictureBaseURLs[kServiceCarolId] = carolPicture;
            model.pictureBaseURLs[kServiceBobAccount] = bobPicture;
        });
    SignIn();
    ASSERT_TRUE(m_account->IsLoggedIn());
    EXPECT_EQ(m_root->GetAccountProperties().pictureBaseURL, carolPicture);
    ASSERT_NE(m_root->GetContact(kServiceBob), nullptr);
    EXPECT_EQ(m_root->GetContact(kServiceBob)->GetPictureBaseURL(), bobPicture);

    std::vector<kltest::ContactListServiceModel::Outgoing> out;
    m_service.GetService().EditContacts(
        [&](kltest::ContactListServiceModel& model)
        {
            BCommand change(16, 3, nullptr);
            change.AddParamUInt(BCommand::kParamCommandId, 77);
            change.AddParam(114, newBobPicture);
            model.Answer(kServiceBobAccount, change, out);
            EXPECT_EQ(model.pictureBaseURLs[kServiceBobAccount], newBobPicture);
        });
    // Bob's answer (success), then carol's push.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].accountID, kServiceBobAccount);
    EXPECT_EQ(out[0].record.GetParamUInt(2).second, 0u);
    EXPECT_EQ(out[1].accountID, kServiceCarolId);
    EXPECT_EQ(Push(out[1].record), std::vector<Receive::eCmd>{Receive::BC_PROPERTY});
    EXPECT_EQ(m_root->GetContact(kServiceBob)->GetPictureBaseURL(), newBobPicture);
}

}  // namespace
}  // namespace klgui
