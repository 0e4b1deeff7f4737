#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArray.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/account/LoginToken.h"
#include "datatransfer/cloudstorage/CloudFileInfo.h"
#include "gui/cloudstorage/AccountStorageProviderConnector.h"
#include "gui/cloudstorage/CloudStorageAccessManagerImpl.h"
#include "gui/cloudstorage/CloudStorageAuthenticationsJson.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/PropertyFlags.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/gui/FakeAccount.h"

namespace
{

using kldatatransceiver::CloudStorage::CloudStorageAuthentication;
using klgui::AccountStorageProviderConnector;
using klgui::CloudStorage::Authentications;
using klgui::CloudStorage::CloudStorageAccessManagerImpl;
using klhelper::BCommand;
using klhelper::ByteArrayTuple;

constexpr std::uint32_t kAccountId = 4711;
constexpr std::uint32_t kSessionId = 99;
constexpr int kClientId = 123456789;

std::string Bytes(const ByteArrayTuple& tuple)
{
    return tuple.Empty() ? std::string()
                         : std::string(reinterpret_cast<const char*>(tuple.Data()), tuple.Length());
}

ByteArrayTuple Tuple(const std::string& bytes)
{
    return ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The account storage of the servers behind the secure network: records by
// storage id and key with a version that each store changes. Requests take
// effect when sent; answers wait in a queue until the test delivers them, so
// that two computers' requests can interleave.
class FakeAccountStorage
{
public:
    struct Record
    {
        std::string value;
        std::string version;
    };
    using Completion = klencrypt::ISecureNetwork::Completion;

    // The next request for `key` fails in transport.
    void FailNext(const std::wstring& key) { m_failNext[key] = true; }

    void Handle(std::uint32_t destination, const BCommand& request, Completion completion)
    {
        requests.push_back(request);
        EXPECT_EQ(destination, 24u);
        const std::wstring key = request.GetParamString(5).second;
        const std::string record = Bytes(request.GetParam(4)) + "/" + klhelper::ToUtf8(key);
        if (m_failNext[key])
        {
            m_failNext[key] = false;
            m_answers.emplace_back(
                std::move(completion),
                std::make_pair(boost::system::errc::make_error_code(boost::system::errc::timed_out),
                               BCommand()));
            return;
        }
        const bool versioned = request.GetParamUInt(3).second == 2;
        const bool store = request.GetCommandType() == 1;
        BCommand answer(store ? 2 : 4, 31, nullptr);
        const auto found = records.find(record);
        if (store)
        {
            if (versioned &&
                Bytes(request.GetParam(7)) !=
                    (found == records.end() ? std::string(16, '\0') : found->second.version))
            {
                answer.AddParamUInt(1, 8);
            }
            else
            {
                records[record] = {Bytes(request.GetParam(6)),
                                   std::string(15, '\0') + char(++m_versions)};
                answer.AddParamUInt(1, 0);
            }
        }
        else if (found == records.end())
        {
            answer.AddParamUInt(1, 7);
        }
        else
        {
            answer.AddParamUInt(1, 0);
            answer.AddParam(2, Tuple(found->second.value));
            if (versioned)
            {
                answer.AddParam(3, Tuple(found->second.version));
            }
        }
        m_answers.emplace_back(std::move(completion),
                               std::make_pair(boost::system::error_code(), answer));
    }

    // Delivers answers (and those their completions cause) until none wait.
    void DeliverAll()
    {
        while (!m_answers.empty())
        {
            auto next = std::move(m_answers.front());
            m_answers.pop_front();
            next.first(next.second.first, next.second.second);
        }
    }

    std::map<std::string, Record> records;
    std::vector<BCommand> requests;

private:
    std::deque<std::pair<Completion, std::pair<boost::system::error_code, BCommand>>> m_answers;
    std::map<std::wstring, bool> m_failNext;
    int m_versions = 0;
};

class FakeSecureNetwork : public klencrypt::ISecureNetwork
{
public:
    explicit FakeSecureNetwork(FakeAccountStorage& storage) : m_storage(storage) {}
    void SendSecureCommand(std::uint32_t destination, const BCommand& command,
                           Completion completion) override
    {
        m_storage.Handle(destination, command, std::move(completion));
    }
    void SendSecurePayload(std::uint32_t, klhelper::SecureNetworkCommands::PayloadType,
                           const ByteArrayTuple&, Completion) override
    {
        ADD_FAILURE() << "no payloads to the account storage";
    }
    boost::signals2::connection RegisterCommandReceiver(int, DataReceiver) override { return {}; }

private:
    FakeAccountStorage& m_storage;
};

// One signed-in account (contact-list root with its key chain, contact list
// signed in, account state 4) whose computers share one account storage.
class CloudStorageAccessManagerTest : public ::testing::Test
{
protected:
    CloudStorageAccessManagerTest()
    {
        klshared::SetUserSettings(m_settings);
        m_settings->SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(kClientId), false,
                                klhelper::ChangedByLogic);
        SetBuddyListLoggedIn(true);
        const auto root = klgui::CBListRoot::Create();
        klbuddytypes::tAccountProperties properties;
        properties.accountID = kAccountId;
        properties.sessionID = kSessionId;
        properties.loginProof = Tuple("session authentication blob");
        root->SetAccountProperties(properties);
        root->SetEncryption(Encryption());
        klgui::CBListRoot::SetInstance(root);
        m_account->SetLoginState(klguibackend::Account::LoggedIn);
    }
    ~CloudStorageAccessManagerTest() override
    {
        klgui::CBListRoot::SetInstance(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    // The key chain is made once: RSA key generation is slow under the
    // sanitizers.
    static std::shared_ptr<klencrypt::BuddyDataEncryption> Encryption()
    {
        static const std::shared_ptr<klencrypt::BuddyDataEncryption> encryption = []
        {
            const std::wstring password = L"account password";
            const auto keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(password, 0);
            auto made = std::make_shared<klencrypt::BuddyDataEncryption>(password);
            made->SetEncryptedAccountKey(keys.keyWrappedByPassword);
            made->SetWrappedDataKey(keys.wrappedDataKey);
            return made;
        }();
        return encryption;
    }

    void SetBuddyListLoggedIn(bool loggedIn)
    {
        m_settings->SetProperty(L"BuddyLoginState", klhelper::PropertyValue(loggedIn), false,
                                klhelper::ChangedByLogic);
    }

    std::shared_ptr<CloudStorageAccessManagerImpl> NewComputer(
        std::shared_ptr<klguibackend::Account::IAccount> account = nullptr)
    {
        auto manager = std::make_shared<CloudStorageAccessManagerImpl>(
            account ? account : m_account, [this] { return m_network; });
        manager->Init();
        return manager;
    }

    // The authentications the page would receive now.
    std::wstring Request(CloudStorageAccessManagerImpl& manager)
    {
        std::wstring received = L"<none>";
        manager.RequestCloudStorageAuthentications([&received](const std::wstring& text)
                                                   { received = text; });
        m_storage.DeliverAll();
        return received;
    }

    std::wstring Save(CloudStorageAccessManagerImpl& manager, const std::wstring& provider,
                      const std::wstring& access, const std::wstring& refresh)
    {
        std::wstring received = L"<none>";
        manager.SaveCloudStorageAuthentication(
            CloudStorageAuthentication{provider, access, refresh},
            [&received](const std::wstring& text) { received = text; });
        m_storage.DeliverAll();
        return received;
    }

    std::string& StoredList()
    {
        return m_storage.records[std::string(kStorageId, 16) + "/ConnectedStorages"].value;
    }

    static constexpr const char kStorageId[] =
        "\xb1\x05\xe3\x79\x01\xc2\x42\x7f\x99\x78\x18\x51\xc9\x23\x13\xbb";

    kltest::SettingsTestHome m_home;
    kltest::LogFileCapture m_log;
    std::shared_ptr<klgui::UserSettingsGUI> m_settings = klgui::CreateUserSettingsGUI().first;
    FakeAccountStorage m_storage;
    std::shared_ptr<FakeSecureNetwork> m_network = std::make_shared<FakeSecureNetwork>(m_storage);
    std::shared_ptr<kltest::FakeAccount> m_account = std::make_shared<kltest::FakeAccount>();
};

TEST_F(CloudStorageAccessManagerTest, RequestsAreSignedAndFramedForTheAccountStorage)
{
    const auto connector =
        std::make_shared<AccountStorageProviderConnector>(m_account, [this] { return m_network; });
    connector->Init();
    klgui::AccountStorageId id{};
    id[0] = 0xab;
    klgui::AccountStorageVersion version{};
    version[15] = 7;
    ASSERT_TRUE(connector->StoreVersionedValue(id, L"Key", Tuple("value"), version, {}));
    ASSERT_TRUE(connector->LoadValue(id, L"Key", {}));
    ASSERT_EQ(m_storage.requests.size(), 2u);

    const BCommand store = m_storage.requests[0];
    EXPECT_EQ(store.GetCommandType(), 1);
    EXPECT_EQ(store.GetParamUChar(254).second, 31);
    EXPECT_FALSE(store.HasParam(250));
    EXPECT_EQ(store.GetParamUInt(3).second, 2u);
    EXPECT_EQ(Bytes(store.GetParam(4)), std::string(reinterpret_cast<char*>(id.data()), 16));
    // The key as UTF-16LE with its terminating zero.
    EXPECT_EQ(Bytes(store.GetParam(5)), std::string("K\0e\0y\0\0\0", 8));
    EXPECT_EQ(Bytes(store.GetParam(6)), "value");
    EXPECT_EQ(Bytes(store.GetParam(7)), std::string(reinterpret_cast<char*>(version.data()), 16));
    const klencrypt::LoginToken token(store.GetParamByteArray(2), store.GetParamByteArray(1));
    EXPECT_TRUE(token.IsValid());
    EXPECT_EQ(token.GetServiceName(), "AccountStorageProvider");
    EXPECT_EQ(token.GetAccountID(), kAccountId);

    const BCommand load = m_storage.requests[1];
    EXPECT_EQ(load.GetCommandType(), 3);
    EXPECT_EQ(load.GetParamUInt(3).second, 1u);
    EXPECT_FALSE(load.HasParam(6));
    EXPECT_FALSE(load.HasParam(7));
    // One token per sign-in, reused by every request.
    EXPECT_TRUE(Bytes(load.GetParam(2)) == Bytes(store.GetParam(2)));

    // Signed out: the token goes; the next sign-in builds a fresh one.
    m_account->SetLoginState(klguibackend::Account::WaitingForNetwork);
    SetBuddyListLoggedIn(false);
    EXPECT_FALSE(connector->LoadValue(id, L"Key", {}));
    SetBuddyListLoggedIn(true);
    m_account->SetLoginState(klguibackend::Account::LoggedIn);
    ASSERT_TRUE(connector->LoadValue(id, L"Key", {}));
    EXPECT_NE(Bytes(m_storage.requests.back().GetParam(2)), Bytes(store.GetParam(2)));
}

TEST_F(CloudStorageAccessManagerTest, WithoutContactListSignInNothingIsSent)
{
    SetBuddyListLoggedIn(false);
    const auto manager = NewComputer();
    bool called = false;
    manager->RequestCloudStorageAuthentications([&called](const std::wstring&) { called = true; });
    manager->SaveCloudStorageAuthentication({L"drive", L"a", L"r"},
                                            [&called](const std::wstring&) { called = true; });
    m_storage.DeliverAll();
    EXPECT_TRUE(m_storage.requests.empty());
    EXPECT_FALSE(called);
    EXPECT_TRUE(manager->IsAvailable());
    EXPECT_FALSE(
        std::make_shared<CloudStorageAccessManagerImpl>(nullptr, [this] { return m_network; })
            ->IsAvailable());
}

TEST_F(CloudStorageAccessManagerTest, ResultNames)
{
    const std::pair<std::uint32_t, std::wstring> cases[] = {
        {0, L"NoError"},
        {1, L"AckNotHandled"},
        {2, L"CommandParsingFailed"},
        {3, L"DatabaseError"},
        {4, L"AccountAuthorizationError"},
        {5, L"KeyTooLarge"},
        {6, L"ValueTooLarge"},
        {7, L"NoValueFound"},
        {8, L"VersionMismatch"},
        {9, L""},
        {0xffffffffu, L""},
    };
    for (const auto& [code, name] : cases)
    {
        EXPECT_EQ(AccountStorageProviderConnector::AccountStorageResultToString(code), name)
            << code;
    }
}

TEST_F(CloudStorageAccessManagerTest, FirstUseCreatesTheKeyAndTheFirstSaveIsKept)
{
    const auto manager = NewComputer();
    m_storage.DeliverAll();
    // The key record was created with the "no record" version.
    const std::string keyRecord = std::string(kStorageId, 16) + "/CloudStorageKey";
    ASSERT_EQ(m_storage.records.count(keyRecord), 1u);
    EXPECT_EQ(Request(*manager), L"");

    const std::wstring json =
        L"{\"oauthData\":[{\"accessToken\":\"at1\",\"provider\":\"drive\",\"refreshToken\":"
        L"\"rt1\"}]}\n";
    EXPECT_EQ(Save(*manager, L"drive", L"at1", L"rt1"), json);
    ASSERT_FALSE(StoredList().empty());
    EXPECT_EQ(StoredList().find("drive"), std::string::npos) << "stored in the clear";
    EXPECT_EQ(Request(*manager), json);

    // A fresh manager (another session) loads the same key and reads it.
    EXPECT_EQ(Request(*NewComputer()), json);
}

TEST_F(CloudStorageAccessManagerTest, TheFirstSaveOfAnAccountWithoutKeyIsKept)
{
    SetBuddyListLoggedIn(false);
    const auto manager = NewComputer();
    SetBuddyListLoggedIn(true);
    EXPECT_NE(Save(*manager, L"box", L"a", L"r"), L"<none>");
    EXPECT_NE(Request(*NewComputer()).find(L"\"provider\":\"box\""), std::wstring::npos);
}

TEST_F(CloudStorageAccessManagerTest, TwoComputersCreatingTheKeyShareTheFirstOne)
{
    const auto first = NewComputer();
    const auto second = NewComputer();
    // Both loads find no key; both try to create one; the second store
    // answers a version mismatch and that computer loads the first one's.
    m_storage.DeliverAll();
    EXPECT_TRUE(m_log.Contains("A CloudStorage Key already exists. Load the existing key."));
    Save(*first, L"drive", L"at1", L"rt1");
    EXPECT_NE(Request(*second).find(L"at1"), std::wstring::npos);
}

TEST_F(CloudStorageAccessManagerTest, MergingReplacesTokensOfAKnownProvider)
{
    const auto manager = NewComputer();
    Save(*manager, L"drive", L"at1", L"rt1");
    Save(*manager, L"box", L"bt1", L"brt1");
    Save(*manager, L"drive", L"at2", L"");
    Save(*manager, L"Drive", L"x", L"y");
    Authentications list;
    ASSERT_TRUE(klgui::CloudStorage::ParseAuthentications(Request(*manager), list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].provider, L"drive");
    EXPECT_EQ(list[0].accessToken, L"at2");
    EXPECT_EQ(list[0].refreshToken, L"rt1");
    EXPECT_EQ(list[1].provider, L"box");
    EXPECT_EQ(list[2].provider, L"Drive");
}

TEST_F(CloudStorageAccessManagerTest, AFailedReadNeverOverwritesTheStoredList)
{
    const auto manager = NewComputer();
    Save(*manager, L"drive", L"at1", L"rt1");
    const std::string stored = StoredList();

    m_storage.FailNext(L"ConnectedStorages");
    EXPECT_EQ(Save(*manager, L"box", L"bt", L"brt"), L"<none>");
    EXPECT_EQ(StoredList(), stored);

    // A record that does not decrypt: the page gets an empty text, both
    // failures are logged, and a save leaves the record alone.
    StoredList() = "not a ciphertext of this key";
    EXPECT_EQ(Request(*manager), L"");
    EXPECT_TRUE(m_log.Contains("Encryption error"));
    EXPECT_TRUE(m_log.Contains("CloudStorageAccessManagerImpl: Error on Parse from Json."));
    EXPECT_EQ(Save(*manager, L"box", L"bt", L"brt"), L"<none>");
    EXPECT_EQ(StoredList(), "not a ciphertext of this key");
}

TEST_F(CloudStorageAccessManagerTest, SigningOutEmptiesTheKeyAndTheNextRequestLoadsIt)
{
    const auto manager = NewComputer();
    Save(*manager, L"drive", L"at1", L"rt1");
    const std::size_t before = m_storage.requests.size();
    m_account->SetLoginState(klguibackend::Account::WaitingForNetwork);
    m_account->SetLoginState(klguibackend::Account::LoggedIn);
    m_storage.DeliverAll();
    EXPECT_NE(Request(*manager).find(L"at1"), std::wstring::npos);
    // The sign-in loaded the key again before the list was read.
    ASSERT_GT(m_storage.requests.size(), before);
    EXPECT_EQ(m_storage.requests[before].GetParamString(5).second, L"CloudStorageKey");
}

TEST_F(CloudStorageAccessManagerTest, AnswersAfterTheManagerIsGoneAreDropped)
{
    auto manager = NewComputer();
    bool called = false;
    manager->RequestCloudStorageAuthentications([&called](const std::wstring&) { called = true; });
    manager.reset();
    m_storage.DeliverAll();
    EXPECT_FALSE(called);
}

}  // namespace
