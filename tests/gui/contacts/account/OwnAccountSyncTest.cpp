#include "gui/contacts/account/OwnAccountSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/client/controller/CClient.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/gui/FakeAccount.h"
#include "tests/support/gui/ManualMainThread.h"

namespace klgui
{
namespace
{
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kSyncSession = 4711;
constexpr std::uint32_t kSyncOtherSession = 4712;
const ParticipantIdentifier kSyncOwn(300, kSyncSession);
const ParticipantIdentifier kSyncPartner(301, kSyncSession);
constexpr std::uint32_t kSyncOwnAccount = 91000042;
constexpr std::uint32_t kSyncOtherAccount = 91000077;
const std::string kSyncOwnPictures = "https://pictures.example/91000042/";
const std::string kSyncNewPictures = "https://pictures.example/91000042/v2/";

void RaiseSyncPictureChanged(std::uint32_t accountId)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetUInt(klshared::PROPERTY_ACCOUNT_ID, accountId);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_ACCOUNT_PICTURE_CHANGED,
                                                   properties);
}

void RaiseSyncSynchronized(std::uint32_t session)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
}

// One session whose participant manager the network side fills (this side
// and a partner), the contact-list root, the account and its publishing as
// the application installs them. Participant changes this side makes go to
// the fake endpoint and are applied here, as the network side would confirm
// them.
class OwnAccountSyncTest : public kltest::ClientFixture
{
protected:
    OwnAccountSyncTest() : ClientFixture(kSyncSession)
    {
        manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(kSyncOwn);
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(Script::Participant(kSyncOwn, 4, L"Me"));
        manager->Received_MeetingCommand(Script::Participant(kSyncPartner, 4, L"Partner"));
        CBListRoot::SetInstance(CBListRoot::Create());
    }
    ~OwnAccountSyncTest() override
    {
        sync.reset();
        publishing.reset();
        CBListRoot::SetInstance(nullptr);
    }

    void Complete() { manager->Received_MeetingCommand(Script::SynchronizationComplete()); }
    void SignIn(std::uint32_t id, const std::string& pictures)
    {
        SetRootIdentity(id, pictures);
        account->SetLoginState(klguibackend::Account::LoggedIn);
    }
    void SignOut()
    {
        account->SetLoginState(klguibackend::Account::WaitingForNetwork);
        SetRootIdentity(0, "");
    }
    // What the account's sign-in tells the contact-list root.
    static void SetRootIdentity(std::uint32_t id, const std::string& pictures)
    {
        klbuddytypes::tAccountProperties properties;
        properties.accountID = id;
        properties.pictureBaseURL = pictures;
        if (const auto root = CBListRoot::GetInstance())
        {
            root->SetAccountProperties(properties);
        }
    }
    // The own record's account ID (none while nothing was published) and
    // picture address.
    std::optional<std::uint32_t> OwnAccountID() const
    {
        return manager->GetMyParticipant().GetAccountID();
    }
    std::string OwnPictures() const { return manager->GetMyParticipant().GetPictureBaseURL(); }
    // The participant changes this side sent to the network side since the
    // last call.
    std::size_t TakeSentChanges() { return TakeSentOf(11, 6).size(); }

    std::shared_ptr<klshared::CParticipantManager> manager;
    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::unique_ptr<OwnAccountPublishing> publishing =
        std::make_unique<OwnAccountPublishing>(account);
    std::shared_ptr<IOwnAccountSync> sync;
};

enum class SyncStep
{
    MakeSync,
    Complete,
    SignIn,
    SignOut,
    // The account's picture address changes without a trigger of its own.
    NewPictures,
    OwnPictureChanged,
    OtherPictureChanged,
    OtherSessionSynchronized,
    DestroySync,
    RemoveRoot,
};

struct SyncCase
{
    const char* name;
    std::vector<SyncStep> steps;
    std::optional<std::uint32_t> accountId;
    std::string pictures;
};

TEST_F(OwnAccountSyncTest, TheOwnRecordFollowsTheSignedInAccountAsTheTriggersArrive)
{
    const std::vector<SyncCase> cases = {
        {"published once the session is synchronised",
         {SyncStep::MakeSync, SyncStep::SignIn, SyncStep::Complete},
         kSyncOwnAccount,
         kSyncOwnPictures},
        {"a session synchronised before the sign-in gets it with the sign-in",
         {SyncStep::MakeSync, SyncStep::Complete, SyncStep::SignIn},
         kSyncOwnAccount,
         kSyncOwnPictures},
        {"a sync made for a synchronised session publishes at once",
         {SyncStep::Complete, SyncStep::SignIn, SyncStep::MakeSync},
         kSyncOwnAccount,
         kSyncOwnPictures},
        {"nobody signed in: account 0 and no address",
         {SyncStep::MakeSync, SyncStep::Complete},
         0u,
         ""},
        {"signing out republishes account 0 and an empty address",
         {SyncStep::MakeSync, SyncStep::Complete, SyncStep::SignIn, SyncStep::SignOut},
         0u,
         ""},
        {"the own account's new picture is republished",
         {SyncStep::MakeSync, SyncStep::Complete, SyncStep::SignIn, SyncStep::NewPictures,
          SyncStep::OwnPictureChanged},
         kSyncOwnAccount,
         kSyncNewPictures},
        {"another account's picture changes nothing",
         {SyncStep::MakeSync, SyncStep::Complete, SyncStep::SignIn, SyncStep::NewPictures,
          SyncStep::OtherPictureChanged},
         kSyncOwnAccount,
         kSyncOwnPictures},
        {"any session's synchronisation republishes",
         {SyncStep::MakeSync, SyncStep::Complete, SyncStep::SignIn, SyncStep::NewPictures,
          SyncStep::OtherSessionSynchronized},
         kSyncOwnAccount,
         kSyncNewPictures},
        {"without the contact-list root nothing is published",
         {SyncStep::RemoveRoot, SyncStep::MakeSync, SyncStep::SignIn, SyncStep::Complete},
         std::nullopt,
         ""},
        {"after the sync is gone no trigger publishes",
         {SyncStep::MakeSync, SyncStep::Complete, SyncStep::SignIn, SyncStep::DestroySync,
          SyncStep::SignOut, SyncStep::OtherSessionSynchronized},
         kSyncOwnAccount,
         kSyncOwnPictures},
    };
    for (const SyncCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has a session of its own.
        param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kSyncSession;
        manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(kSyncOwn);
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(Script::Participant(kSyncOwn, 4, L"Me"));
        CBListRoot::SetInstance(CBListRoot::Create());
        SignOut();
        for (const SyncStep step : c.steps)
        {
            switch (step)
            {
                case SyncStep::MakeSync:
                    sync = std::make_shared<OwnAccountSync>(
                        std::weak_ptr<klclientbase::CParticipantManagerBase>(manager));
                    break;
                case SyncStep::Complete:
                    Complete();
                    break;
                case SyncStep::SignIn:
                    SignIn(kSyncOwnAccount, kSyncOwnPictures);
                    break;
                case SyncStep::SignOut:
                    SignOut();
                    break;
                case SyncStep::NewPictures:
                    SetRootIdentity(kSyncOwnAccount, kSyncNewPictures);
                    break;
                case SyncStep::OwnPictureChanged:
                    RaiseSyncPictureChanged(kSyncOwnAccount);
                    break;
                case SyncStep::OtherPictureChanged:
                    RaiseSyncPictureChanged(kSyncOtherAccount);
                    break;
                case SyncStep::OtherSessionSynchronized:
                    RaiseSyncSynchronized(kSyncOtherSession);
                    break;
                case SyncStep::DestroySync:
                    sync.reset();
                    break;
                case SyncStep::RemoveRoot:
                    CBListRoot::SetInstance(nullptr);
                    break;
            }
        }
        EXPECT_EQ(OwnAccountID(), c.accountId);
        EXPECT_EQ(OwnPictures(), c.pictures);
        sync.reset();
    }
}

TEST_F(OwnAccountSyncTest, RepublishingUnchangedValuesSendsNothingToTheNetworkSide)
{
    sync = std::make_shared<OwnAccountSync>(
        std::weak_ptr<klclientbase::CParticipantManagerBase>(manager));
    Complete();
    // Nobody signed in: account 0 takes the place of none.
    EXPECT_EQ(TakeSentChanges(), 1u);
    SignIn(kSyncOwnAccount, kSyncOwnPictures);
    // The account ID, then the address, each as its own change.
    EXPECT_EQ(TakeSentChanges(), 2u);
    RaiseSyncSynchronized(kSyncOtherSession);
    RaiseSyncPictureChanged(kSyncOwnAccount);
    EXPECT_EQ(TakeSentChanges(), 0u);
    EXPECT_EQ(OwnAccountID(), kSyncOwnAccount);
}

TEST_F(OwnAccountSyncTest, ASyncThatOutlivesItsManagerDoesNothing)
{
    sync = std::make_shared<OwnAccountSync>(
        std::weak_ptr<klclientbase::CParticipantManagerBase>(manager));
    Complete();
    TakeSentChanges();
    param.reset();
    manager.reset();
    SignIn(kSyncOwnAccount, kSyncOwnPictures);
    RaiseSyncSynchronized(kSyncOtherSession);
    EXPECT_EQ(TakeSentChanges(), 0u);
}

// The link to the network side, holding up the first send after Arm until
// Release: an update is then under way on the sending thread.
class HeldSendEndpoint : public kltest::FakeIpcEndpoint
{
public:
    HeldSendEndpoint() : FakeIpcEndpoint(2, 1) {}
    void SendCommand(const klhelper::BCommand& command, std::uint32_t mask) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_armed)
            {
                m_armed = false;
                m_held = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_held; });
            }
        }
        FakeIpcEndpoint::SendCommand(command, mask);
    }
    void Arm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
    }
    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_held = false;
};

// An event arrives on another thread and its update is under way when the
// session ends: the destructor returns only after that update, and no later
// trigger publishes anything.
TEST_F(OwnAccountSyncTest, TheDestructorWaitsForAnUpdateUnderWayAndNoneRunsAfterIt)
{
    const auto held = std::make_shared<HeldSendEndpoint>();
    klshared::SetSettingsIpcEndpoint(held);
    sync = std::make_shared<OwnAccountSync>(
        std::weak_ptr<klclientbase::CParticipantManagerBase>(manager));
    Complete();
    SignIn(kSyncOwnAccount, kSyncOwnPictures);

    SetRootIdentity(kSyncOtherAccount, kSyncNewPictures);
    held->Arm();
    std::thread raiser([] { RaiseSyncSynchronized(kSyncOtherSession); });
    held->WaitUntilHeld();
    std::atomic<bool> destroyed{false};
    std::thread ending(
        [this, &destroyed]
        {
            std::shared_ptr<IOwnAccountSync> last = std::move(sync);
            last.reset();
            destroyed = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed) << "the destructor returned while an update was under way";
    held->Release();
    ending.join();
    raiser.join();
    // The update under way finished: both values.
    EXPECT_EQ(OwnAccountID(), kSyncOtherAccount);
    EXPECT_EQ(OwnPictures(), kSyncNewPictures);

    SetRootIdentity(kSyncOwnAccount, kSyncOwnPictures);
    RaiseSyncSynchronized(kSyncOtherSession);
    RaiseSyncPictureChanged(kSyncOwnAccount);
    SignOut();
    EXPECT_EQ(OwnAccountID(), kSyncOtherAccount);
    klshared::SetSettingsIpcEndpoint(endpoint);
}

// A trigger raised on another thread publishes on the main thread, where
// the own record's presentation state changes: a copy of the record taken
// on the raising thread meanwhile would have undone that change.
TEST_F(OwnAccountSyncTest, ATriggerOfAnotherThreadPublishesOnTheMainThread)
{
    kltest::ManualMainThread mainThread;
    sync = std::make_shared<OwnAccountSync>(
        std::weak_ptr<klclientbase::CParticipantManagerBase>(manager));
    Complete();
    SignIn(kSyncOwnAccount, kSyncOwnPictures);
    mainThread.RunPending();
    ASSERT_EQ(OwnAccountID(), kSyncOwnAccount);
    const std::uint32_t before = manager->GetMyParticipant().GetParam104();
    manager->SetParticipantParam104(kSyncOwn, before == 1 ? 0 : 1);
    const std::uint32_t presented = manager->GetMyParticipant().GetParam104();

    SetRootIdentity(kSyncOtherAccount, kSyncNewPictures);
    std::thread raiser([] { RaiseSyncSynchronized(kSyncOtherSession); });
    raiser.join();
    EXPECT_EQ(OwnAccountID(), kSyncOwnAccount) << "nothing was published on the raising thread";
    mainThread.RunPending();
    EXPECT_EQ(OwnAccountID(), kSyncOtherAccount);
    EXPECT_EQ(OwnPictures(), kSyncNewPictures);
    EXPECT_EQ(manager->GetMyParticipant().GetParam104(), presented);
}

TEST_F(OwnAccountSyncTest, TheLoginStateSettingFollowsTheAccountsStates)
{
    EXPECT_FALSE(IsBuddyListLoggedIn());
    using klguibackend::Account::LoginState;
    const struct
    {
        LoginState state;
        bool signedIn;
    } states[] = {{klguibackend::Account::WaitingForNetwork, false},
                  {klguibackend::Account::LoggedIn, true},
                  {klguibackend::Account::LoggedOut, false},
                  {klguibackend::Account::LoggedIn, true},
                  {klguibackend::Account::NoNetwork, false}};
    for (const auto& s : states)
    {
        account->SetLoginState(s.state);
        EXPECT_EQ(IsBuddyListLoggedIn(), s.signedIn) << "state " << s.state;
        EXPECT_EQ(settings->GetBool(L"BuddyLoginState"), s.signedIn) << "state " << s.state;
    }
    account->SetLoginState(klguibackend::Account::LoggedIn);
    // A publishing made while the account is signed in writes it at once;
    // once it is gone the account's states are no longer followed.
    settings->SetProperty(L"BuddyLoginState", klhelper::PropertyValue(false), true,
                          klhelper::ChangedByLogic);
    publishing.reset();
    publishing = std::make_unique<OwnAccountPublishing>(account);
    EXPECT_TRUE(IsBuddyListLoggedIn());
    publishing.reset();
    account->SetLoginState(klguibackend::Account::WaitingForNetwork);
    EXPECT_TRUE(IsBuddyListLoggedIn());
}

// The publishing installs the factory through which every session endpoint
// makes its sync at start-up; the sync publishes the account on that
// session's record once the network side has synchronised it.
TEST_F(OwnAccountSyncTest, EverySessionEndpointGetsItsSyncAtStartUp)
{
    SignIn(kSyncOwnAccount, kSyncOwnPictures);
    auto sessionParam = klshared::CreateConnectParam(nullptr, false);
    sessionParam->sessionID = kSyncOtherSession;
    sessionParam->connectionMode = 1;
    auto client = CClient::Create(sessionParam);
    client->SetPseudoSocket(socket);
    EXPECT_EQ(client->GetOwnAccountSync(), nullptr);
    client->StartParticipantManager();
    const std::shared_ptr<IOwnAccountSync> first = client->GetOwnAccountSync();
    ASSERT_NE(first, nullptr);
    client->StartParticipantManager();
    EXPECT_NE(client->GetOwnAccountSync(), first);

    Script network(*endpoint, client->GetParticipantManager());
    const auto own = client->GetParticipantManager()->GetMyParticipantIdentifier();
    network.Play(Script::Participant(own, 4, L"Me"));
    EXPECT_EQ(client->GetParticipantManager()->GetMyParticipant().GetAccountID(), std::nullopt);
    network.Play(Script::SynchronizationComplete());
    EXPECT_EQ(client->GetParticipantManager()->GetMyParticipant().GetAccountID(), kSyncOwnAccount);
    EXPECT_EQ(client->GetParticipantManager()->GetMyParticipant().GetPictureBaseURL(),
              kSyncOwnPictures);

    // Without the publishing no endpoint gets one.
    publishing.reset();
    client->StartParticipantManager();
    EXPECT_EQ(client->GetOwnAccountSync(), nullptr);
}

}  // namespace
}  // namespace klgui
