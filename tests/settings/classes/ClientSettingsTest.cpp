#include "settings/classes/ClientSettings.h"

#include <gtest/gtest.h>

#include <set>

#include "core/identity/ProductEdition.h"
#include "settings/storage/StorageInterface.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsExceptions.h"
#include "tests/settings/KeyTableCheck.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"

namespace klclientbase
{
namespace
{
using namespace klhelper;

using Registration = kltest::KeyRegistration;

// Every key of the client settings with its kind, default and both flag
// words, in the order of registration; the computed defaults as they come out
// in the single-purpose support edition (module 2) on a machine that is not a
// multi-session server.
const std::vector<Registration>& ClientKeyTable()
{
    static const std::vector<Registration> table{
        {L"ProxyPasswordAES", PropertyKindString, L"", 0x4000190D, 0x88},
        {L"OptionsPasswordAES", PropertyKindString, L"", 0x40000009, 0x88},
        {L"ServerPasswordAES", PropertyKindString, L"", 0x40000009, 0x88},
        {L"PermanentPassword", PropertyKindByteArray, ByteArrayTuple(), 0x40000609, 0x120},
        {L"MultiPwdMgmtIDs", PropertyKindStringVector, std::vector<std::wstring>(), 0x40000609,
         0x48},
        {L"UpdateVersion", PropertyKindStringVector, std::vector<std::wstring>{L"10.0.41404 PH"},
         0x40000609, 0x48},
        {L"NetworkInfos", PropertyKindStringVector, std::vector<std::wstring>(), 0x40000609, 0x48},
        {L"MultiPwdMgmtPwdData", PropertyKindByteArrayVector, std::vector<ByteArrayTuple>(),
         0x40000609, 0x60},
        {L"useUDP", PropertyKindBool, true, 0x20000009, 0x10},
        {L"ACFullAccessOnLoginScreen", PropertyKindBool, false, 0x20000009, 0x10},
        {L"General_DirectLAN", PropertyKindBool, false, 0x20000009, 0x10},
        {L"Security_Adminrights", PropertyKindBool, false, 0x20000009, 0x10},
        {L"AccessControl\\AC_Server_Custom_DisableRemoteInputAtStart", PropertyKindBool, false,
         0x20000009, 0x10},
        {L"UseWhitelist", PropertyKindBool, false, 0x20000009, 0x10},
        {L"Apply_Blacklist_Or_Whitelist_On_Meeting", PropertyKindBool, false, 0x20000009, 0x10},
        {L"LanOnly", PropertyKindBool, false, 0x20000009, 0x10},
        {L"LogIncomingConnections", PropertyKindBool, true, 0x20000009, 0x10},
        {L"LogOutgoingConnections", PropertyKindBool, true, 0x20000009, 0x10},
        {L"RemoteMonitoring_Activated", PropertyKindBool, true, 0x20000009, 0x10},
        {L"UDPToRouter", PropertyKindBool, true, 0x40000009, 0x10},
        {L"RemoteAutoQDisableAero", PropertyKindBool, false, 0x40000009, 0x10},
        {L"UseUDPForLegacyClientsWithSessionReporting", PropertyKindBool, false, 0x40000009, 0x10},
        {L"Security\\Security_DoNotMinimize_ServerControl", PropertyKindBool, false, 0x40000009,
         0x10},
        {L"ProMonitoringActive", PropertyKindBool, false, 0x40000009, 0x10},
        {L"PendingReportAgentInstalled", PropertyKindBool, false, 0x40000009, 0x10},
        {L"PendingReportAgentUninstalled", PropertyKindBool, false, 0x40000009, 0x10},
        {L"PendingActivateBasicMonitoring", PropertyKindBool, false, 0x40000009, 0x10},
        {L"SendAlwaysCrashLogReport", PropertyKindBool, false, 0x40000009, 0x10},
        {L"Update_Available", PropertyKindBool, false, 0x40000009, 0x10},
        {L"CustomRouter", PropertyKindString, L"", 0x40000109, 0x8},
        {L"CPHPasswordId", PropertyKindString, L"", 0x40000028, 0x8},
        {L"CPHPasswordData", PropertyKindByteArray, ByteArrayTuple(), 0x40000028, 0x120},
        {L"CPMPassword", PropertyKindString, L"", 0x40000028, 0x88},
        {L"Security_AcceptIncoming", PropertyKindBool, true, 0x60000009, 0x10},
        {L"CustomID", PropertyKindString, L"", 0x80000068, 0x8},
        {L"VersionInfo", PropertyKindString, L"2.0", 0x8000066D, 0x8},
        {L"AccessControl\\AC_Server_AccessControlType", PropertyKindInt, 0, 0x20000009, 0x2},
        {L"AccessControl\\AC_Server_Custom_FileTransferAccess", PropertyKindInt, 0, 0x20000009,
         0x2},
        {L"AccessControl\\AC_Server_Custom_RemoteControlAccess", PropertyKindInt, 0, 0x20000009,
         0x2},
        {L"AccessControl\\AC_Server_Custom_DisableRemoteImput", PropertyKindInt, 0, 0x20000009,
         0x2},
        {L"AccessControl\\AC_Server_Custom_ControlRemoteKL", PropertyKindInt, 0, 0x20000009, 0x2},
        {L"AccessControl\\AC_Server_Custom_AllowVPN", PropertyKindInt, 0, 0x20000009, 0x2},
        {L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop", PropertyKindInt, 0, 0x20000009,
         0x2},
        {L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox", PropertyKindInt, 0,
         0x20000009, 0x2},
        {L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox", PropertyKindInt, 0,
         0x20000009, 0x2},
        {L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters", PropertyKindInt, 0,
         0x20000009, 0x2},
        {L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters", PropertyKindInt, 0,
         0x20000009, 0x2},
        {L"UpdateCheckInterval", PropertyKindInt, 604800, 0x20000009, 0x2},
        {L"AutoUpdateMode", PropertyKindInt, 1, 0x20000009, 0x2},
        {L"Security_PasswordStrength", PropertyKindInt, 0, 0x20000009, 0x2},
        {L"AccessControl\\AC_Client_Custom_ChangeDirAllowed", PropertyKindInt, 0, 0x20000002, 0x2},
        {L"Blacklist", PropertyKindStringVector, std::vector<std::wstring>(), 0x20000009, 0x48},
        {L"Whitelist", PropertyKindStringVector, std::vector<std::wstring>(), 0x20000009, 0x48},
        {L"BlacklistBuddy", PropertyKindStringVector, std::vector<std::wstring>(), 0x20000009,
         0x48},
        {L"WhitelistBuddy", PropertyKindStringVector, std::vector<std::wstring>(), 0x20000009,
         0x48},
        {L"BlacklistCompany", PropertyKindStringVector, std::vector<std::wstring>(), 0x20000009,
         0x48},
        {L"WhitelistCompany", PropertyKindStringVector, std::vector<std::wstring>(), 0x20000009,
         0x48},
        {L"BlacklistBuddyAccountID", PropertyKindIntVector, std::vector<int>(), 0x20000009, 0xC2},
        {L"WhitelistBuddyAccountID", PropertyKindIntVector, std::vector<int>(), 0x20000009, 0xC2},
        {L"BlacklistCompanyID", PropertyKindIntVector, std::vector<int>(), 0x20000009, 0x142},
        {L"WhitelistCompanyID", PropertyKindIntVector, std::vector<int>(), 0x20000009, 0x142},
        // A clear password: registered for encrypted storage (0x100) beside its string type.
        {L"Demo_Password", PropertyKindString, L"", 0x40000009, 0x108},
        {L"OwningManagerAccountName", PropertyKindString, L"", 0x40000009, 0x8},
        {L"OwningManagerCompanyName", PropertyKindString, L"", 0x40000009, 0x8},
        {L"ForceManualProxy", PropertyKindBool, false, 0x10001129, 0x10},
        {L"Is_Logged_In", PropertyKindBool, false, 0x4000060C, 0x10},
        {L"NetworkAvail", PropertyKindBool, true, 0x4000060C, 0x10},
        // The LAN port the network side could not take, exchanged as the network state.
        {L"LanPortInUse", PropertyKindInt, 0, 0x4000060C, 0x2},
        {L"ClientIdOfSession", PropertyKindInt, 0, 0x40000204, 0x2},
        {L"ClientIDOfServer", PropertyKindInt, 0, 0x40000204, 0x2},
        {L"UsernameOfSession", PropertyKindString, L"", 0x40000604, 0x8},
        {L"ClientIDOfTSUser", PropertyKindInt, 0, 0x40000206, 0x2},
        {L"Build_Time", PropertyKindString, L"Apr 16 2015 09:34:27", 0x80000009, 0x8},
        {L"Predefined_Session_Password_Data", PropertyKindByteArray, ByteArrayTuple(), 0x40000709,
         0x120},
        {L"Predefined_Session_Password_Text", PropertyKindString, L"", 0x40000709, 0x108},
        {L"SRPPasswordMachineIdentifier", PropertyKindString, L"", 0x40000709, 0x108},
        {L"Reboot_Autostart_Set", PropertyKindInt, 0, 0x40001109, 0x2},
        {L"Restore_Session_Do_Notify", PropertyKindInt, 0, 0x40001109, 0x2},
        {L"Restore_Session_Notify_ID", PropertyKindInt, 0, 0x40001109, 0x2},
        {L"Restore_Session_Token", PropertyKindInt, 0, 0x40001109, 0x2},
        {L"Restore_Session_Own_TS_ID", PropertyKindInt, 0, 0x40001109, 0x2},
        {L"Restore_Session_WinSession_Id", PropertyKindInt, -1, 0x40001109, 0x2},
        {L"Restore_Session_Token_Time", PropertyKindString, L"", 0x40001109, 0x8},
        {L"Restore_Session_InstantSupport_Id", PropertyKindInt, 0, 0x40000109, 0x2},
        {L"ChatToThisMachine", PropertyKindBool, true, 0x20001109, 0x10},
        {L"ConnectionHistory", PropertyKindIntVector, std::vector<int>(), 0x40000209, 0xC2},
        {L"Security\\Security_Limit_Authentication_Level", PropertyKindInt, 5, 0x40000009, 0x2},
        {L"Security\\Security_CustomText_PermitViewScreen", PropertyKindString, L"", 0x40000029,
         0x8},
        {L"AutoRecord_IncomingRemoteControl_StoragePath", PropertyKindString, L"", 0x40000029, 0x8},
        {L"DisableRemoteSessionRecord", PropertyKindBool, false, 0x10000029, 0x10},
        {L"DeactivateSessionRecorderAndPlayer", PropertyKindBool, false, 0x10000029, 0x10},
        {L"Can_Update", PropertyKindBool, false, 0x40000008, 0x10},
        {L"AutoLockOnSessionEnd", PropertyKindBool, false, 0x40000008, 0x10},
        {L"IsManagedDevice", PropertyKindBool, false, 0x40000008, 0x10},
        {L"Always_Online", PropertyKindBool, false, 0x20000409, 0x10},
        {L"ActiveSessionCount", PropertyKindInt, 0, 0x80000008, 0x2},
        {L"HideOnlineStateOfKL", PropertyKindBool, false, 0x20000009, 0x10},
        {L"MultiUserSupport", PropertyKindBool, false, 0x40000109, 0x10},
        {L"MultiUserSupportActivated", PropertyKindBool, false, 0x4000020C, 0x10},
        {L"CommunityKeepAlivePortsEnabled", PropertyKindInt, 0, 0x4000000D, 0x2},
        {L"Tile_Size2", PropertyKindInt, 64, 0x10000629, 0x2},
        {L"ExtCommunicationEnabled", PropertyKindBool, false, 0x40000669, 0x10},
        {L"IntroShown", PropertyKindInt, 0, 0x40000002, 0x2},
        {L"DefaultSettings\\IntroShown", PropertyKindBool, false, 0x50000029, 0x10},
        {L"MoveDetection", PropertyKindBool, true, 0x10000629, 0x10},
        {L"ServerScaling", PropertyKindBool, true, 0x10000629, 0x10},
        {L"Wol_Mode", PropertyKindInt, 0, 0x20000609, 0x2},
        {L"Wol_Port", PropertyKindInt, 0, 0x20000609, 0x2},
        {L"Wol_IP", PropertyKindString, L"", 0x20000609, 0x8},
        {L"Wol_Neighbors", PropertyKindIntVector, std::vector<int>(), 0x20000609, 0x42},
        {L"Wol_AutomaticDetection", PropertyKindBool, false, 0x40000609, 0x10},
        {L"Wol_ForceUpdate", PropertyKindBool, false, 0x40000609, 0x10},
        {L"Device_Auto_Assigned_To_Account", PropertyKindBool, false, 0x40000609, 0x10},
        {L"OwningManagerAccountRights", PropertyKindInt, 0, 0x40000068, 0x2},
        {L"OwningManagerAccountID", PropertyKindInt, 0, 0x40000008, 0x2},
        {L"MsgBoxDefaultTimeout", PropertyKindInt, 30, 0x80001129, 0x2},
        {L"AutoRecord_IncomingRemoteControl_Enabled", PropertyKindBool, false, 0x40000029, 0x10},
        {L"AutoRecord_IncomingRemoteControl_Confirm", PropertyKindBool, false, 0x40000029, 0x10},
        {L"DumpClipboardFormats", PropertyKindBool, false, 0x10001109, 0x10},
        {L"CurlVerboseLogging", PropertyKindBool, false, 0x10000609, 0x10},
        {L"LastGUICrashLogReported", PropertyKindDouble, 0.0, 0x40000009, 0x1},
        {L"LastDesktopCrashLogReported", PropertyKindDouble, 0.0, 0x40000009, 0x1},
        {L"LastServiceCrashLogReported", PropertyKindDouble, 0.0, 0x40000009, 0x1},
        {L"AutoUpdateIdleTimer", PropertyKindInt, 300, 0x10000009, 0x2},
        {L"AutoUpdateServerURL", PropertyKindString, L"", 0x40003109, 0x8},
        {L"AntimalwareActive", PropertyKindBool, false, 0x4000000D, 0x10},
        {L"EnableDiscovery", PropertyKindBool, false, 0x4000000D, 0x10},
        {L"Remote_Settings_KLClientSetting_Policy", PropertyKindString, L"", 0x40000005, 0x108},
        {L"Remote_Settings_Antivirus_Policy", PropertyKindString, L"", 0x40000005, 0x108},
    };
    return table;
}

std::set<std::wstring> RegisteredKeys(Settings& settings)
{
    std::set<std::wstring> keys;
    settings.ForEachProperty([&keys](const std::wstring& key, const std::shared_ptr<PropertyEntry>&,
                                     const PropertyValue&) { keys.insert(key); },
                             false);
    return keys;
}

class ClientSettingsTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
};

TEST_F(ClientSettingsTest, RegistersEveryKeyWithItsDefaultAndFlagWords)
{
    ClientSettings settings(kUserSettingsKind, {});
    ASSERT_EQ(ClientKeyTable().size(), 129u);
    std::set<std::wstring> expectedKeys;
    for (const Registration& row : ClientKeyTable())
    {
        SCOPED_TRACE(WStringToUtf8(row.key));
        // Every default here is a defined value, so it is compared in full.
        ASSERT_NE(row.defaultValue.Kind(), PropertyKindUndefined);
        kltest::ExpectKeyRegistered(settings, row, expectedKeys);
        EXPECT_EQ(settings.GetPropertyValue(row.key), row.defaultValue);
    }

    // Nothing beyond the table and the facade's own keys.
    Settings facadeOnly(kUserSettingsKind, {});
    const std::set<std::wstring> facadeKeys = RegisteredKeys(facadeOnly);
    for (const std::wstring& key : RegisteredKeys(settings))
    {
        EXPECT_TRUE(expectedKeys.count(key) == 1 || facadeKeys.count(key) == 1)
            << "unexpected key " << WStringToUtf8(key);
    }
    for (const std::wstring& key : expectedKeys)
    {
        EXPECT_EQ(facadeKeys.count(key), 0u) << "facade already owns " << WStringToUtf8(key);
    }
}

TEST_F(ClientSettingsTest, EditionDependentDefaultsFollowTheModuleAtConstruction)
{
    struct Case
    {
        std::uint32_t module;
        bool applyOnMeetings;
        bool enableDiscovery;
        const wchar_t* version;
    };
    const Case cases[] = {
        {2, false, false, L"10.0.41404 PH"},   // single-purpose support
        {3, false, false, L"10.0.41404 PHC"},  // customised support
        {4, true, true, L"10.0.41404 QH"},     // unattended
        {10, false, false, L"10.0.41404 PM"},  // meeting join
        {1, false, true, L"10.0.41404 "},      // full client
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        SetEdition(c.module);
        ClientSettings settings(kUserSettingsKind, {});
        EXPECT_EQ(settings.GetBool(L"Apply_Blacklist_Or_Whitelist_On_Meeting"), c.applyOnMeetings);
        EXPECT_EQ(settings.GetBool(L"EnableDiscovery"), c.enableDiscovery);
        EXPECT_EQ(settings.GetPropertyValue(L"UpdateVersion"),
                  PropertyValue(std::vector<std::wstring>{c.version}));
    }
    // Later edition changes do not move a built object's defaults.
    SetEdition(4);
    ClientSettings settings(kUserSettingsKind, {});
    SetEdition(2);
    EXPECT_TRUE(settings.GetBool(L"EnableDiscovery"));
}

TEST_F(ClientSettingsTest, MessageBoxTimeoutIsClampedToTenToThreeHundredSeconds)
{
    struct Case
    {
        int given;
        int stored;
    };
    const Case cases[] = {{5, 10},    {-7, 10},   {10, 10},   {11, 11},
                          {299, 299}, {300, 300}, {301, 300}, {1000000, 300}};
    ClientSettings settings(kUserSettingsKind, {});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given);
        settings.SetProperty(L"MsgBoxDefaultTimeout", c.given, false, ChangedByUser);
        EXPECT_EQ(settings.GetPropertyValue(L"MsgBoxDefaultTimeout"), PropertyValue(c.stored));
    }
}

TEST_F(ClientSettingsTest, MessageBoxTimeoutOfAnotherKindIsLoggedAndNotStored)
{
    ClientSettings settings(kUserSettingsKind, {});
    settings.SetProperty(L"MsgBoxDefaultTimeout", 60, false, ChangedByUser);
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    settings.SetProperty(L"MsgBoxDefaultTimeout", L"sixty", false, ChangedByUser);
    EXPECT_EQ(settings.GetPropertyValue(L"MsgBoxDefaultTimeout"), PropertyValue(60));
    EXPECT_EQ(log.CountContaining("ClientSettings::ModifySetFun_MsgBoxDefaultTimeout exception: "),
              1u);

    // The function answers false in both cases: the store never applies the
    // given value itself.
    int stored = 0;
    const SetContinuation setter = [&stored](const std::wstring&, const PropertyValue& value)
    { stored = boost::get<int>(value); };
    EXPECT_FALSE(settings.ModifySetFun_MsgBoxDefaultTimeout(L"MsgBoxDefaultTimeout", 400, setter));
    EXPECT_EQ(stored, 300);
    EXPECT_FALSE(settings.ModifySetFun_MsgBoxDefaultTimeout(L"MsgBoxDefaultTimeout", true, setter));
    EXPECT_EQ(stored, 300);
}

TEST_F(ClientSettingsTest, ClientConverterComesBeforeTheDerivedClassConverters)
{
    class FixedConverter : public ISettingsConverter
    {
    public:
        std::vector<ConvertedSetting> Convert(const std::wstring& name, const PropertyValue& value,
                                              const bool& enforce) override
        {
            if (name == L"UseUDP" || name == L"OwnPolicy")
            {
                return {{L"OwnKey", value, enforce}};
            }
            return {};
        }
    };
    ClientSettings settings(kUserSettingsKind, {std::make_shared<FixedConverter>()});
    const std::vector<ConvertedSetting> udp = settings.Convert(L"UseUDP", false, true);
    ASSERT_EQ(udp.size(), 1u);
    EXPECT_EQ(udp[0].key, L"useUDP");
    const std::vector<ConvertedSetting> own = settings.Convert(L"OwnPolicy", 3, false);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].key, L"OwnKey");
    // The facade's base converter still answers for its own policy.
    const std::vector<ConvertedSetting> logging = settings.Convert(L"EnableLogging", true, false);
    ASSERT_EQ(logging.size(), 1u);
    EXPECT_EQ(logging[0].key, L"Logging");
}

TEST_F(ClientSettingsTest, PasswordsAreStoredEncrypted)
{
    // Keys that hold clear passwords carry an encryption bit, so the storage
    // never keeps them readable.
    const char* const secrets[] = {"demo-secret-1", "options-secret-2", "session-secret-3"};
    const wchar_t* const keys[] = {L"Demo_Password", L"OptionsPasswordAES",
                                   L"Predefined_Session_Password_Text"};
    {
        ClientSettings settings(kMachineSettingsKind, {});
        settings.LoadFromStorage(CreateSettingsStorage(1, false), PropertyFlags());
        for (std::size_t index = 0; index < 3; ++index)
        {
            settings.SetProperty(keys[index], Utf8ToWString(secrets[index]), false, ChangedByUser);
        }
    }
    const std::shared_ptr<StorageInterface> storage = CreateSettingsStorage(1, false);
    ClientSettings reloaded(kMachineSettingsKind, {});
    reloaded.LoadFromStorage(storage, PropertyFlags());
    for (std::size_t index = 0; index < 3; ++index)
    {
        SCOPED_TRACE(secrets[index]);
        EXPECT_EQ(reloaded.GetString(keys[index]), Utf8ToWString(secrets[index]));
        const ByteArrayTuple stored = storage->GetByteArray(keys[index]);
        ASSERT_GT(stored.Length(), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.Data()), stored.Length())
                      .find(secrets[index]),
                  std::string::npos);
        EXPECT_THROW(storage->GetString(keys[index]), CEntryNotFoundException);
    }
}

}  // namespace
}  // namespace klclientbase
