#include "settings/classes/MachineSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/Guid.h"
#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/SRP.h"
#include "crypto/legacy/CEncryption.h"
#include "platform/application/services/LaunchJobsRecorder.h"
#include "platform/files/AtomicFile.h"
#include "settings/network/MasterServer.h"
#include "settings/network/NetworkSideServices.h"
#include "settings/plist/PlistXml.h"
#include "settings/records/SRPPasswordHelper.h"
#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsCommand.h"
#include "settings/store/SettingsExceptions.h"
#include "settings/store/SettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMigration.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace klnetwork
{
namespace
{
using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using klhelper::PropertyValue;
using Recorder = klplatform::LaunchJobsRecorder;

namespace K = MachineSettingsKeys;
namespace C = MachineSettingsClientKeys;

// A machine-settings key exchanged with the other processes (0x8 without 0x4).
constexpr const wchar_t* kExchangedKey = L"AddOnChannels";
constexpr const wchar_t* kNotTakenOverKey = L"Is_Logged_In";

class RecordingServices : public INetworkSideServices
{
public:
    struct Sent
    {
        BCommand command;
        std::uint32_t mask;
        int session;
    };

    void SendToProcesses(const BCommand& command, std::uint32_t mask, int session) override
    {
        sent.push_back({command, mask, session});
    }
    void UpdateOnlineState() override { ++onlineStateUpdates; }
    void LoadMasterSignatureKey() override { ++signatureKeyLoads; }
    bool HasKeepAliveClient() override { return true; }
    void ForceNewMasterLogin() override { ++newMasterLogins; }
    void StartKeepAliveSession() override { keepAlive.push_back("start"); }
    void StopKeepAliveSession() override { keepAlive.push_back("stop"); }
    void SetMachineStatisticsValue(std::uint32_t parameter, std::uint64_t value) override
    {
        statistics[parameter] = value;
    }
    void CreateLanAcceptServer() override { lanServer.push_back("create"); }
    void StopLanAcceptServer() override { lanServer.push_back("stop"); }
    void ConnectOnlineNotification(klhelper::ISettings&) override { ++onlineNotifications; }

    std::vector<Sent> sent;
    int onlineStateUpdates = 0;
    int signatureKeyLoads = 0;
    int newMasterLogins = 0;
    int onlineNotifications = 0;
    std::vector<std::string> keepAlive;
    std::vector<std::string> lanServer;
    std::map<std::uint32_t, std::uint64_t> statistics;
};

std::wstring KeyOf(const BCommand& command)
{
    return command.GetParamString(klhelper::SettingsCommandFormat::kKeyParameter).second;
}

PropertyValue ValueOf(const BCommand& command)
{
    return command
        .GetParamAny(klhelper::SettingsCommandFormat::kValueParameter,
                     klhelper::SettingsCommandFormat::kValueDescriptorParameter)
        .second;
}

std::shared_ptr<MachineSettings> CreateMachineSettings()
{
    return std::make_shared<MachineSettings>();
}

class MachineSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klplatform::SetLaunchJobs(m_jobs);
        m_settings = CreateMachineSettings();
        m_settings->SetNetworkSideServices(m_services);
    }
    void TearDown() override
    {
        klplatform::SetLaunchJobs(nullptr);
        klhelper::ProcessSituation::OverrideRoot(false);
        klhelper::SetEdition(2);
    }

    // A settings command from another process; no previous value when absent.
    static BCommand ReceivedCommand(const std::wstring& key, const PropertyValue& value,
                                    const std::optional<PropertyValue>& previous)
    {
        BCommand command = klhelper::BuildSettingsCommand(key, value);
        if (previous)
        {
            command.AddParamAny(klhelper::SettingsCommandFormat::kPreviousValueParameter, *previous,
                                klhelper::SettingsCommandFormat::kPreviousDescriptorParameter);
        }
        return command;
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<Recorder> m_jobs = std::make_shared<Recorder>();
    std::shared_ptr<RecordingServices> m_services = std::make_shared<RecordingServices>();
    std::shared_ptr<MachineSettings> m_settings;
};

struct KeyRow
{
    const wchar_t* key;
    PropertyValue defaultValue;
    std::uint32_t attributes;
    std::uint32_t valueType;
};

// The machine keys with their kinds, defaults and both words.
std::vector<KeyRow> MachineKeyTable()
{
    const ByteArrayTuple bytes;
    const std::vector<int> ints;
    const std::vector<std::wstring> texts;
    return {
        {L"UsageEnvironment", 0, 0x40000001, 0x2},
        {L"UsageEnvironmentBackup", 0, 0x40000001, 0x2},
        {L"LastRouterPerformance", L"", 0x40000001, 0x8},
        {L"LastKeepalivePerformance", L"", 0x40000001, 0x8},
        {L"PK", bytes, 0x40000001, 0xA0},
        {L"SK", bytes, 0x40000001, 0xA0},
        {L"Certificate", bytes, 0x40000001, 0x20},
        {L"CertificateKey", bytes, 0x40000001, 0x120},
        {L"LastAsyncTimestamp", L"", 0x40000001, 0x8},
        {L"MaxPacketSizeWithPriorization", 2048, 0x40000001, 0x2},
        {L"MaxHttpPacketSizeWithPriorization", 16384, 0x40000001, 0x2},
        {L"LimitForGetInsteadPost", 300, 0x40000021, 0x2},
        {L"ForceUseHttp", 0, 0x40001921, 0x2},
        {L"Temp\\ProxyPasswordA", L"", 0x40000621, 0x8},
        {L"Temp\\ProxyPasswordW", L"", 0x40000621, 0x8},
        {L"Temp\\OptionsPasswordA", L"", 0x40000621, 0x8},
        {L"Temp\\OptionsPasswordW", L"", 0x40000621, 0x8},
        {L"AllowedConnectionProtocols", 15, 0x40001921, 0x2},
        {L"ConnectionProtocol", 2, 0x40000661, 0x2},
        {L"UDPMaxPunches", 20, 0x40001701, 0x2},
        {L"UDPPingVersion", 2, 0x40001921, 0x2},
        {L"LastMACUsed", texts, 0x40002001, 0x48},
        {L"RemoteMonitoring_LastStates", ints, 0x40000001, 0x42},
        {L"RemoteMonitoring_AckAccountIDs", ints, 0x40000001, 0xC2},
        {L"RemoteMonitoring_Timestamps", texts, 0x40000001, 0x48},
        {L"OstravaneAgentInstalledTimeout", 120, 0x40000625, 0x2},
        {L"Temp\\SecurityPasswordExported", L"", 0x40000621, 0x88},
        {L"Temp\\MultiPwdMgmtPWDsExported", texts, 0x40000621, 0x48},
        {L"VPN_IP", 0, 0x40000600, 0x2},
        {L"ProxyAutoList", texts, 0x40001905, 0x48},
    };
}

std::set<std::wstring> RegisteredKeys(klhelper::ISettings& settings)
{
    std::set<std::wstring> keys;
    settings.ForEachProperty([&keys](const std::wstring& key, const auto&, const PropertyValue&)
                             { keys.insert(key); },
                             false);
    return keys;
}

TEST(MachineSettingsRegistrationTest, EveryKeyHasItsDefaultAndBothWordsAndNoneIsMissing)
{
    kltest::SettingsTestHome home;
    MachineSettings settings;
    std::set<std::wstring> tableKeys;
    for (const KeyRow& row : MachineKeyTable())
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(row.key));
        tableKeys.insert(row.key);
        ASSERT_TRUE(settings.IsPropertyRegistered(row.key));
        EXPECT_EQ(settings.GetDefaultValue(row.key), row.defaultValue);
        EXPECT_EQ(settings.GetPropertyValue(row.key).Kind(), row.defaultValue.Kind());
        EXPECT_EQ(settings.GetPropertyFlags(row.key),
                  klhelper::PropertyFlags(row.attributes, row.valueType));
    }

    klasiolib::AsioSettings base;
    std::set<std::wstring> ownKeys = RegisteredKeys(settings);
    for (const std::wstring& key : RegisteredKeys(base))
    {
        ownKeys.erase(key);
    }
    EXPECT_EQ(ownKeys, tableKeys);
}

TEST_F(MachineSettingsTest, ValuesSurviveARestartAndPrivateKeysAreMadeOnce)
{
    ASSERT_TRUE(m_settings->LoadMachineSettings(0, 0));
    const ByteArrayTuple pk = m_settings->GetByteArrayPtrTuple(K::PK);
    const ByteArrayTuple sk = m_settings->GetByteArrayPtrTuple(K::SK);
    EXPECT_FALSE(pk.Empty());
    EXPECT_FALSE(sk.Empty());
    EXPECT_FALSE(pk.ContentEquals(sk));
    EXPECT_EQ(m_settings->GetString(klhelper::BaseSettingsKeys::Version),
              klhelper::GetVersionString());
    EXPECT_NE(m_settings->GetInt(klhelper::BaseSettingsKeys::ClientIC), 0);

    m_settings->SetProperty(K::UsageEnvironment, 7, false, klhelper::ChangedByUser);
    m_settings->SetProperty(K::LastMACUsed, std::vector<std::wstring>{L"0a1b2c3d4e5f"}, false,
                            klhelper::ChangedByUser);
    m_settings->SetProperty(K::RemoteMonitoring_AckAccountIDs, std::vector<int>{4, -5}, false,
                            klhelper::ChangedByUser);
    const int clientIc = m_settings->GetInt(klhelper::BaseSettingsKeys::ClientIC);
    const std::uint32_t checksum = klhelper::CEncryption::GetPublicKeysChecksum();
    ASSERT_NE(checksum, 0u);
    m_settings.reset();

    const std::shared_ptr<MachineSettings> restarted = CreateMachineSettings();
    ASSERT_TRUE(restarted->LoadMachineSettings(0, 0));
    EXPECT_EQ(restarted->GetInt(K::UsageEnvironment), 7);
    EXPECT_EQ(restarted->GetPropertyValue(K::LastMACUsed),
              PropertyValue(std::vector<std::wstring>{L"0a1b2c3d4e5f"}));
    EXPECT_EQ(restarted->GetPropertyValue(K::RemoteMonitoring_AckAccountIDs),
              PropertyValue(std::vector<int>{4, -5}));
    EXPECT_EQ(restarted->GetInt(klhelper::BaseSettingsKeys::ClientIC), clientIc);
    // The stored keys are installed again rather than replaced. The built-in-key
    // cipher pads them with zeros to whole blocks; the key encoding ends where it did.
    EXPECT_EQ(klhelper::CEncryption::GetPublicKeysChecksum(), checksum);
    for (const auto& [key, made] : {std::pair{K::PK, pk}, std::pair{K::SK, sk}})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(key));
        const ByteArrayTuple loaded = restarted->GetByteArrayPtrTuple(key);
        ASSERT_GE(loaded.Length(), made.Length());
        EXPECT_LT(loaded.Length(), made.Length() + 16);
        EXPECT_TRUE(ByteArrayTuple::Copy(loaded.Data(), made.Length()).ContentEquals(made));
    }
}

TEST_F(MachineSettingsTest, SetSendsOnlyRealChangesOfExchangedKeys)
{
    std::vector<int> previousValues;
    m_settings->ConnectIntChanged(kExchangedKey, [&](const std::wstring&, int previous)
                                  { previousValues.push_back(previous); });

    m_settings->SetProperty(kExchangedKey, 0, false, klhelper::ChangedByUser);
    EXPECT_TRUE(m_services->sent.empty());
    EXPECT_TRUE(previousValues.empty());

    m_settings->SetProperty(kExchangedKey, 3, false, klhelper::ChangedByUser);
    ASSERT_EQ(m_services->sent.size(), 1u);
    EXPECT_EQ(m_services->sent[0].command.GetCommandType(), 3);
    EXPECT_EQ(m_services->sent[0].command.GetParamUChar(BCommand::kParamCommandClass).second, 1);
    EXPECT_EQ(KeyOf(m_services->sent[0].command), kExchangedKey);
    EXPECT_EQ(ValueOf(m_services->sent[0].command), PropertyValue(3));
    EXPECT_FALSE(m_services->sent[0].command.HasParam(4));
    EXPECT_EQ(m_services->sent[0].mask, 518u);
    EXPECT_EQ(m_services->sent[0].session, -1);
    EXPECT_EQ(previousValues, std::vector<int>{0});

    m_settings->SetProperty(K::UsageEnvironment, 9, false, klhelper::ChangedByUser);
    EXPECT_EQ(m_settings->GetInt(K::UsageEnvironment), 9);
    EXPECT_EQ(m_services->sent.size(), 1u);
}

TEST_F(MachineSettingsTest, ValuesForThisRunAreAppliedButNeitherStoredNorSent)
{
    ASSERT_TRUE(m_settings->LoadMachineSettings(0, 0));
    m_settings->ConnectNetworkHandlers();
    m_services->sent.clear();
    m_services->lanServer.clear();

    m_settings->SetPropertyForThisRun(C::General_DirectLAN, true);
    EXPECT_TRUE(m_settings->GetBool(C::General_DirectLAN));
    EXPECT_EQ(m_services->lanServer, std::vector<std::string>{"create"});
    EXPECT_TRUE(m_services->sent.empty());
    m_settings.reset();

    const std::shared_ptr<MachineSettings> restarted = CreateMachineSettings();
    ASSERT_TRUE(restarted->LoadMachineSettings(0, 0));
    EXPECT_FALSE(restarted->GetBool(C::General_DirectLAN));
}

TEST_F(MachineSettingsTest, ReceivedCommandAppliesOnMatchAndAnswersConflictWithOwnValue)
{
    struct Case
    {
        const char* name;
        int local;
        std::optional<PropertyValue> previous;
        int received;
        int expectedLocal;
        std::optional<int> expectedAnswer;
    };
    const std::vector<Case> cases = {
        {"previous matches", 1, PropertyValue(1), 5, 5, 5},
        {"conflict", 3, PropertyValue(1), 5, 3, 3},
        {"nothing new", 5, PropertyValue(5), 5, 5, std::nullopt},
        {"already there, other previous", 5, PropertyValue(1), 5, 5, 5},
        {"no previous value", 1, std::nullopt, 5, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings->SetProperty(kExchangedKey, c.local, false, klhelper::ChangedByUser);
        m_services->sent.clear();
        std::vector<int> previousValues;
        boost::signals2::scoped_connection connection =
            m_settings->ConnectIntChanged(kExchangedKey, [&](const std::wstring&, int previous)
                                          { previousValues.push_back(previous); });

        m_settings->SetPropertyFromCommand(ReceivedCommand(kExchangedKey, c.received, c.previous));

        EXPECT_EQ(m_settings->GetInt(kExchangedKey), c.expectedLocal);
        const bool applied = c.previous && *c.previous == PropertyValue(c.local);
        EXPECT_EQ(previousValues, applied ? std::vector<int>{c.local} : std::vector<int>{});
        if (c.expectedAnswer)
        {
            ASSERT_EQ(m_services->sent.size(), 1u);
            EXPECT_EQ(ValueOf(m_services->sent[0].command), PropertyValue(*c.expectedAnswer));
            EXPECT_EQ(m_services->sent[0].mask, 518u);
        }
        else
        {
            EXPECT_TRUE(m_services->sent.empty());
        }
    }
}

TEST_F(MachineSettingsTest, ReceivedCommandsThatMayNotChangeTheKeyAreIgnored)
{
    struct Case
    {
        const char* name;
        BCommand command;
        const wchar_t* key;
        PropertyValue expected;
    };
    BCommand noValue(3, 1, nullptr);
    noValue.AddParam(1, std::wstring(kExchangedKey));
    noValue.AddParamAny(klhelper::SettingsCommandFormat::kPreviousValueParameter, PropertyValue(0),
                        klhelper::SettingsCommandFormat::kPreviousDescriptorParameter);
    const std::vector<Case> cases = {
        {"not taken over", ReceivedCommand(kNotTakenOverKey, true, PropertyValue(false)),
         kNotTakenOverKey, false},
        {"not exchanged", ReceivedCommand(K::UsageEnvironment, 4, PropertyValue(0)),
         K::UsageEnvironment, 0},
        {"unknown key", ReceivedCommand(L"NoSuchKey", 4, PropertyValue(0)), L"NoSuchKey",
         PropertyValue()},
        {"no value", noValue, kExchangedKey, 0},
        {"value of another kind", ReceivedCommand(kExchangedKey, L"text", PropertyValue(0)),
         kExchangedKey, 0},
        {"empty key", ReceivedCommand(L"", 4, PropertyValue(0)), kExchangedKey, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_services->sent.clear();
        EXPECT_NO_THROW(m_settings->SetPropertyFromCommand(c.command));
        EXPECT_EQ(m_settings->GetPropertyValue(c.key), c.expected);
        EXPECT_TRUE(m_services->sent.empty());
    }
}

TEST_F(MachineSettingsTest, CustomServerNameIsStoredAndBuiltInNamesMeanTheDefault)
{
    namespace B = klhelper::BaseSettingsKeys;
    m_settings->SetProperty(K::AllowedConnectionProtocols, 12, false, klhelper::ChangedByUser);
    m_settings->SetProperty(B::Gatewayname, L"support.example.org", false, klhelper::ChangedByUser);
    EXPECT_EQ(m_settings->GetString(B::Gatewayname), L"support.example.org");
    EXPECT_TRUE(m_settings->GetBool(B::Uses_CustomServer));
    EXPECT_EQ(m_settings->GetInt(K::ConnectionProtocol), 4);
    EXPECT_EQ(m_services->signatureKeyLoads, 1);
    EXPECT_EQ(m_services->newMasterLogins, 1);
    const auto gatewaySend = std::find_if(m_services->sent.begin(), m_services->sent.end(),
                                          [](const RecordingServices::Sent& sent)
                                          { return KeyOf(sent.command) == B::Gatewayname; });
    ASSERT_NE(gatewaySend, m_services->sent.end());
    EXPECT_EQ(gatewaySend->mask, 6u);
    EXPECT_EQ(ValueOf(gatewaySend->command), PropertyValue(L"support.example.org"));

    for (const std::wstring& builtIn :
         {klhelper::DefaultBuiltInMasterServer(), klhelper::DefaultBuiltInMasterServerEarlier()})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(builtIn));
        m_settings->SetProperty(B::Gatewayname, L"support.example.org", false,
                                klhelper::ChangedByUser);
        m_settings->SetProperty(B::Gatewayname, builtIn, false, klhelper::ChangedByUser);
        EXPECT_EQ(m_settings->GetString(B::Gatewayname), L"");
        EXPECT_FALSE(m_settings->GetBool(B::Uses_CustomServer));
    }

    // Already the default: nothing changes (a send repeats the unchanged value).
    const int loads = m_services->signatureKeyLoads;
    m_services->sent.clear();
    m_settings->SetProperty(B::Gatewayname, klhelper::DefaultBuiltInMasterServer(), false,
                            klhelper::ChangedByUser);
    EXPECT_EQ(m_services->signatureKeyLoads, loads);
    EXPECT_EQ(m_settings->GetString(B::Gatewayname), L"");
    for (const auto& sent : m_services->sent)
    {
        EXPECT_EQ(ValueOf(sent.command), PropertyValue(L""));
    }
}

// The machine settings as a process finds them in a preference file that an
// administrator or another tool wrote (python's plistlib writes a bool as
// <true/>): root reads the machine-wide product domain, an ordinary user the
// machine domain of their own preferences, and neither reads the other's. A
// stored gateway name makes the machine its own server, as setting it does;
// the flag itself is never read from the file.
TEST_F(MachineSettingsTest, StoredGatewayNameFromTheProcesssOwnDomainMakesTheCustomServer)
{
    namespace B = klhelper::BaseSettingsKeys;
    const std::string loopback =
        "<key>Gatewayname</key><string>127.0.0.1</string>"
        "<key>Uses_CustomServer</key><true/>"
        "<key>UseTestMasterKeys</key><integer>1</integer>";
    struct Case
    {
        const char* name;
        bool root;
        bool machineWideFile;
        std::string entries;
        std::wstring gateway;
        bool customServer;
        bool testKeys;
    };
    const std::vector<Case> cases = {
        {"root, machine-wide file", true, true, loopback, L"127.0.0.1", true, true},
        {"ordinary user, own machine domain", false, false, loopback, L"127.0.0.1", true, true},
        {"root ignores a user's machine domain", true, false, loopback, L"", false, false},
        {"a user ignores the machine-wide file", false, true, loopback, L"", false, false},
        {"the built-in master host is no server of its own", false, false,
         "<key>Gatewayname</key><string>master.kolmarinth.com</string>", L"master.kolmarinth.com",
         false, false},
        {"the flag alone names no server", false, false,
         "<key>Uses_CustomServer</key><integer>1</integer>", L"", false, false},
        // A bool setting is stored as the integer 0 or 1; a plist boolean
        // reads as not stored and the default holds.
        {"a plist boolean is no stored bool", false, false,
         "<key>Gatewayname</key><string>10.9.8.7</string><key>UseTestMasterKeys</key><true/>",
         L"10.9.8.7", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::SettingsTestHome home;
        klhelper::ProcessSituation::OverrideRoot(c.root);
        const std::string path =
            c.machineWideFile
                ? home.MachinePreferences(klhelper::StoragePlistOSX::kApplicationId)
                : home.UserPreferences(klhelper::StoragePlistOSX::kMachineApplicationId);
        ASSERT_EQ(klplatform::CreateDirectories(path.substr(0, path.rfind('/')), 0755), 0);
        ASSERT_EQ(klplatform::ReplaceFileAtomically(
                      path,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                          c.entries + "</dict></plist>\n",
                      0600),
                  0);

        const std::shared_ptr<MachineSettings> settings = CreateMachineSettings();
        settings->SetNetworkSideServices(m_services);
        m_services->sent.clear();
        ASSERT_TRUE(settings->LoadMachineSettings(0, 0));
        EXPECT_EQ(settings->GetString(B::Gatewayname), c.gateway);
        EXPECT_EQ(settings->GetBool(B::Uses_CustomServer), c.customServer);
        EXPECT_EQ(settings->GetBool(B::UseTestMasterKeys), c.testKeys);
        // The other processes hear the flag when it turns on.
        const bool flagSent = std::any_of(m_services->sent.begin(), m_services->sent.end(),
                                          [](const RecordingServices::Sent& sent)
                                          { return KeyOf(sent.command) == B::Uses_CustomServer; });
        EXPECT_EQ(flagSent, c.customServer);
        klhelper::ProcessSituation::OverrideRoot(false);
    }
}

TEST_F(MachineSettingsTest, ConnectionProtocolFollowsTheAllowedSetInItsOrder)
{
    const std::vector<std::pair<int, int>> cases = {{15, 2}, {12, 4}, {8, 8}, {0, 2},
                                                    {5, 1},  {3, 2},  {9, 1}, {4, 4}};
    for (const auto& [allowed, expected] : cases)
    {
        SCOPED_TRACE(allowed);
        m_settings->SetProperty(K::AllowedConnectionProtocols, allowed, false,
                                klhelper::ChangedByUser);
        EXPECT_EQ(m_settings->ConnectionProtocolFromAllowed(), expected);
    }
}

class InstallerPasswordTest : public MachineSettingsTest
{
protected:
    std::shared_ptr<klhelper::StorageInterface> MachineStorage()
    {
        return klhelper::CreateSettingsStorage(1, false);
    }
    void HandOver(const std::wstring& password)
    {
        const auto storage = MachineStorage();
        storage->SetString(klhelper::BaseSettingsKeys::MIDAttractionGUID, kMachineText);
        storage->SaveCryptedString(K::TempSecurityPasswordExported, password,
                                   klhelper::PropertyFlags(0x40000621, 0x88));
        storage->Synchronize();
    }
    const std::wstring kMachineText = L"{00112233-4455-6677-8899-aabbccddeeff}";
};

TEST_F(InstallerPasswordTest, HandedOverPasswordBecomesAVerifierAndIsDeleted)
{
    HandOver(L"Secret-123");
    ASSERT_TRUE(m_settings->LoadMachineSettings(0, 0));

    const ByteArrayTuple record = m_settings->GetByteArrayPtrTuple(C::PermanentPassword);
    ASSERT_FALSE(record.Empty());
    const klshared::SRPPasswordData data =
        klshared::CSRPPasswordHelper::DeserializePasswordData(record);
    EXPECT_EQ(data.salt.Length(), klencrypt::SRP::SaltLength);
    const std::wstring identifier =
        klshared::CSRPPasswordHelper::HashIdentifier(L"2" + kMachineText);
    EXPECT_EQ(identifier.size(), 88u);
    EXPECT_EQ(klshared::CSRPPasswordHelper::GetMyIdentifier(*m_settings), identifier);
    EXPECT_TRUE(data.verifier.ContentEquals(
        klencrypt::SRP::CreatePasswordVerifier(data.salt, identifier, L"Secret-123")));
    EXPECT_FALSE(data.verifier.ContentEquals(
        klencrypt::SRP::CreatePasswordVerifier(data.salt, identifier, L"Secret-124")));

    EXPECT_FALSE(MachineStorage()->HasValue(K::TempSecurityPasswordExported));
    EXPECT_EQ(m_settings->GetString(K::TempSecurityPasswordExported), L"");

    // A later start finds nothing to import and keeps the record.
    const std::shared_ptr<MachineSettings> restarted = CreateMachineSettings();
    ASSERT_TRUE(restarted->LoadMachineSettings(0, 0));
    EXPECT_TRUE(restarted->GetByteArrayPtrTuple(C::PermanentPassword).ContentEquals(record));
}

TEST_F(InstallerPasswordTest, EmptyHandedOverPasswordIsDeletedWithoutARecord)
{
    HandOver(L"");
    ASSERT_TRUE(m_settings->LoadMachineSettings(0, 0));
    EXPECT_TRUE(m_settings->GetByteArrayPtrTuple(C::PermanentPassword).Empty());
    EXPECT_FALSE(MachineStorage()->HasValue(K::TempSecurityPasswordExported));
}

TEST(SRPPasswordDataTest, SerialisedFormRoundTripsAndMalformedRecordsAreRejected)
{
    const std::vector<std::uint8_t> wire = {2, 0, 0, 0, 0xAA, 0xBB, 1, 0, 0, 0, 0xCC};
    const ByteArrayTuple bytes = ByteArrayTuple::Copy(wire.data(), wire.size());
    const klshared::SRPPasswordData data =
        klshared::CSRPPasswordHelper::DeserializePasswordData(bytes);
    EXPECT_EQ(data.verifier.Length(), 2u);
    EXPECT_EQ(data.salt.Length(), 1u);
    EXPECT_TRUE(klshared::CSRPPasswordHelper::SerializePasswordData(data).ContentEquals(bytes));

    for (std::size_t length : {0, 4, 7, 8, 10})
    {
        SCOPED_TRACE(length);
        EXPECT_THROW(klshared::CSRPPasswordHelper::DeserializePasswordData(
                         ByteArrayTuple::Copy(wire.data(), static_cast<std::uint32_t>(length))),
                     klhelper::CSerializationException);
    }
    std::vector<std::uint8_t> longer = wire;
    longer.push_back(0);
    EXPECT_THROW(klshared::CSRPPasswordHelper::DeserializePasswordData(
                     ByteArrayTuple::Copy(longer.data(), longer.size())),
                 klhelper::CSerializationException);
    std::vector<std::uint8_t> huge = wire;
    huge[3] = 0xFF;
    EXPECT_THROW(klshared::CSRPPasswordHelper::DeserializePasswordData(
                     ByteArrayTuple::Copy(huge.data(), huge.size())),
                 klhelper::CSerializationException);
}

TEST_F(MachineSettingsTest, AttractionGuidBackupIsCopiedOnlyIntoAnEmptyMainKey)
{
    namespace B = klhelper::BaseSettingsKeys;
    const std::wstring backup = L"{0123456789abcdef0123456789abcdef}";
    const std::wstring backupText =
        klhelper::GuidToString(klhelper::StringToGuid(backup), klhelper::GuidFormatBraces);
    const std::wstring main = L"{ffffffff-0000-1111-2222-333333333333}";
    struct Case
    {
        const char* name;
        std::wstring main;
        std::wstring backup;
        std::wstring expectedMain;
        std::wstring expectedBackup;
    };
    const std::vector<Case> cases = {
        {"backup does not parse", L"", L"not a guid", L"", L"not a guid"},
        {"empty main", L"", backup, backupText, L""},
        {"main already set", main, backup, main, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings->SetProperty(B::MIDAttractionGUID, c.main, false, klhelper::ChangedByUser);
        m_settings->SetProperty(B::MIDAttractionGUIDBackup, c.backup, false,
                                klhelper::ChangedByUser);
        m_settings->ImportAttractionGuidBackup();
        EXPECT_EQ(m_settings->GetString(B::MIDAttractionGUID), c.expectedMain);
        EXPECT_EQ(m_settings->GetString(B::MIDAttractionGUIDBackup), c.expectedBackup);
    }
}

TEST_F(MachineSettingsTest, AlwaysOnlineChangeIsRevertedWhenTheHelperIsRefused)
{
    klhelper::SetEdition(1);
    klhelper::PreferenceDomain machineDomain(klhelper::StoragePlistOSX::kMachineApplicationId,
                                             klhelper::PreferenceUserScope::CurrentUser,
                                             klhelper::PreferenceHostScope::AnyHost);
    const klhelper::PlistValue marker = klhelper::PlistValue::Integer(42);
    ASSERT_TRUE(machineDomain.SetValue("Marker", &marker));

    m_settings->SetProperty(C::Always_Online, true, false, klhelper::ChangedByUser);

    EXPECT_FALSE(m_settings->GetBool(C::Always_Online));
    const auto records = m_jobs->GetRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request, Recorder::Request::LaunchPrivilegedHelper);
    const klplatform::HelperArgumentFlags& arguments = records[0].helperArguments;
    EXPECT_TRUE(arguments.deleteOverrides);
    EXPECT_TRUE(arguments.updateLaunchPropertyLists);
    EXPECT_FALSE(arguments.launchPropertyListValue);
    EXPECT_TRUE(arguments.loadDaemon);
    EXPECT_TRUE(arguments.addAuthPluginMechanism);
    EXPECT_FALSE(arguments.removeAuthPluginMechanism);
    EXPECT_FALSE(arguments.uninstall);
    EXPECT_EQ(m_services->onlineStateUpdates, 2);

    // The machine domain was handed over for the user domain.
    std::string file;
    ASSERT_EQ(klplatform::ReadWholeFile(klhelper::UserDefaultsMigration::ApplicationSupportPath() +
                                            "/com.kolmarinth.kolmarinth10",
                                        file),
              0);
    EXPECT_NE(file.find("Marker"), std::string::npos);
}

TEST_F(MachineSettingsTest, AlwaysOnlineChangeTellsTheInterfaceWhenTheHelperStarted)
{
    klhelper::SetEdition(1);
    m_jobs->SetAnswer(Recorder::Request::LaunchPrivilegedHelper, true);
    m_settings->SetProperty(C::Always_Online, true, false, klhelper::ChangedByUser);
    EXPECT_TRUE(m_settings->GetBool(C::Always_Online));
    const auto stateChange = std::find_if(m_services->sent.begin(), m_services->sent.end(),
                                          [](const RecordingServices::Sent& sent)
                                          { return sent.command.GetCommandType() == 109; });
    ASSERT_NE(stateChange, m_services->sent.end());
    EXPECT_EQ(stateChange->mask, 2u);
    EXPECT_EQ(stateChange->command.GetParamInt(1).second, 0);
}

TEST_F(MachineSettingsTest, AlwaysOnlineOffAsRootUnloadsTheService)
{
    klhelper::SetEdition(1);
    m_jobs->SetAnswer(Recorder::Request::WriteLaunchDaemonPropertyLists, true);
    m_jobs->SetAnswer(Recorder::Request::LaunchPrivilegedHelper, true);
    m_settings->SetProperty(C::Always_Online, true, false, klhelper::ChangedByUser);
    klhelper::ProcessSituation::OverrideRoot(true);
    m_jobs->ClearRecords();
    m_services->sent.clear();

    m_settings->SetProperty(C::Always_Online, false, false, klhelper::ChangedByUser);

    const auto records = m_jobs->GetRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].request, Recorder::Request::WriteLaunchDaemonPropertyLists);
    EXPECT_TRUE(records[0].launchPropertyListValue);
    EXPECT_EQ(records[1].request, Recorder::Request::RemoveAuthPluginMechanism);
    EXPECT_EQ(records[2].request, Recorder::Request::UnloadServiceDaemon);
    std::vector<int> commandTypes;
    for (const auto& sent : m_services->sent)
    {
        if (sent.mask == 2u)
        {
            commandTypes.push_back(sent.command.GetCommandType());
            EXPECT_EQ(sent.session, -1);
        }
    }
    EXPECT_EQ(commandTypes, (std::vector<int>{110, 109}));
}

TEST_F(MachineSettingsTest, AlwaysOnlineOutsideFullClientOnlyUpdatesTheOnlineState)
{
    m_settings->SetProperty(C::Always_Online, true, false, klhelper::ChangedByUser);
    EXPECT_TRUE(m_settings->GetBool(C::Always_Online));
    EXPECT_TRUE(m_jobs->GetRecords().empty());
    EXPECT_EQ(m_services->onlineStateUpdates, 1);
}

TEST_F(MachineSettingsTest, LanSwitchesDriveTheLanServerAndTheKeepAliveSession)
{
    m_settings->ConnectNetworkHandlers();
    EXPECT_EQ(m_services->onlineNotifications, 1);

    m_settings->SetProperty(C::LanOnly, true, false, klhelper::ChangedByUser);
    EXPECT_EQ(m_services->lanServer, std::vector<std::string>{"create"});
    EXPECT_EQ(m_services->statistics[15], 1u);
    EXPECT_EQ(m_services->keepAlive, std::vector<std::string>{"stop"});

    m_settings->SetProperty(C::General_DirectLAN, true, false, klhelper::ChangedByUser);
    m_settings->SetProperty(C::LanOnly, false, false, klhelper::ChangedByUser);
    EXPECT_EQ(m_services->lanServer, (std::vector<std::string>{"create", "create", "create"}));
    EXPECT_EQ(m_services->keepAlive, (std::vector<std::string>{"stop", "start"}));

    m_settings->SetProperty(C::General_DirectLAN, false, false, klhelper::ChangedByUser);
    EXPECT_EQ(m_services->lanServer.back(), "stop");
}

TEST_F(MachineSettingsTest, FullSendAndInternalSynchronisationPickTheirKeys)
{
    std::set<std::wstring> all;
    m_settings->SendAllMachineSettings(
        [&all](const BCommand& command)
        {
            all.insert(KeyOf(command));
            return true;
        });
    std::set<std::wstring> internal;
    m_settings->SynchroniseAllInternalMachineSettings(
        [&internal](const BCommand& command)
        {
            internal.insert(KeyOf(command));
            return true;
        });

    for (const std::wstring& key : all)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(key));
        const std::uint32_t attributes = m_settings->GetPropertyFlags(key).attributes;
        EXPECT_NE(attributes & 0x8u, 0u);
        EXPECT_EQ(internal.count(key) == 1, (attributes & 0x20000000u) == 0);
    }
    EXPECT_EQ(all.count(kExchangedKey), 1u);
    EXPECT_EQ(all.count(klhelper::BaseSettingsKeys::Logging), 1u);
    EXPECT_EQ(internal.count(klhelper::BaseSettingsKeys::Logging), 0u);
    EXPECT_EQ(all.count(K::UsageEnvironment), 0u);
}

TEST_F(MachineSettingsTest, AddedQueryIsFalseInTheListedEditions)
{
    const std::vector<std::pair<std::uint32_t, bool>> cases = {
        {2, true}, {1, true}, {3, false}, {5, false}, {21, false}, {12, false}};
    for (const auto& [module, expected] : cases)
    {
        SCOPED_TRACE(module);
        klhelper::SetEdition(module);
        EXPECT_EQ(m_settings->IsAvailable(), expected);
    }
}

}  // namespace
}  // namespace klnetwork
