#include "settings/policy/ClientSettingsConverter.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/LogFileCapture.h"

namespace klclientbase
{
namespace
{
using klhelper::ConvertedSetting;
using klhelper::PropertyValue;
using Entries = std::vector<ConvertedSetting>;
using Strings = std::vector<std::wstring>;
using Ints = std::vector<int>;

struct ConversionCase
{
    const char* name;
    std::wstring policy;
    PropertyValue value;
    bool enforce;
    Entries expected;
};

void ExpectConverted(const ConversionCase& c)
{
    SCOPED_TRACE(c.name);
    ClientSettingsConverter converter;
    const Entries converted = converter.Convert(c.policy, c.value, c.enforce);
    ASSERT_EQ(converted.size(), c.expected.size());
    for (std::size_t index = 0; index < converted.size(); ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(klhelper::WStringToUtf8(converted[index].key),
                  klhelper::WStringToUtf8(c.expected[index].key));
        EXPECT_EQ(converted[index].value, c.expected[index].value);
        EXPECT_EQ(converted[index].enforce, c.expected[index].enforce);
    }
}

// The twelve entries of a black and white list policy, all empty or false,
// after `change` adjusted them.
Entries BlackWhiteEntries(bool enforce, const std::function<void(Entries&)>& change = {})
{
    Entries entries{{L"Blacklist", Strings(), enforce},
                    {L"BlacklistBuddy", Strings(), enforce},
                    {L"BlacklistBuddyAccountID", Ints(), enforce},
                    {L"BlacklistCompany", Strings(), enforce},
                    {L"BlacklistCompanyID", Ints(), enforce},
                    {L"Whitelist", Strings(), enforce},
                    {L"WhitelistBuddy", Strings(), enforce},
                    {L"WhitelistBuddyAccountID", Ints(), enforce},
                    {L"WhitelistCompany", Strings(), enforce},
                    {L"WhitelistCompanyID", Ints(), enforce},
                    {L"UseWhitelist", false, enforce},
                    {L"Apply_Blacklist_Or_Whitelist_On_Meeting", false, enforce}};
    if (change)
    {
        change(entries);
    }
    return entries;
}

Entries WakeOnLanEntries(int mode, int port, const std::wstring& ip, const Ints& neighbors)
{
    return {{L"Wol_Mode", mode, true},
            {L"Wol_Port", port, true},
            {L"Wol_IP", ip, true},
            {L"Wol_Neighbors", neighbors, true}};
}

// The entries of an incoming access profile: its type, for the custom
// profile the eleven items, then whether incoming connections are accepted.
Entries AccessEntries(int type, const Ints& items, bool acceptIncoming)
{
    static const wchar_t* const kItemKeys[] = {
        L"AccessControl\\AC_Server_Custom_FileTransferAccess",
        L"AccessControl\\AC_Server_Custom_RemoteControlAccess",
        L"AccessControl\\AC_Server_Custom_DisableRemoteImput",
        L"AccessControl\\AC_Client_Custom_ChangeDirAllowed",
        L"AccessControl\\AC_Server_Custom_ControlRemoteKL",
        L"AccessControl\\AC_Server_Custom_AllowVPN",
        L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop",
        L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox",
        L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox",
        L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters",
        L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters"};
    Entries entries{{L"AccessControl\\AC_Server_AccessControlType", type, false}};
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        entries.push_back({kItemKeys[index], items[index], false});
    }
    entries.push_back({L"Security_AcceptIncoming", acceptIncoming, false});
    return entries;
}

TEST(ClientSettingsConverterTest, PlainPolicyNamesAreRenamedWithValueAndFlagUnchanged)
{
    const ConversionCase cases[] = {
        {"health checks",
         L"EnableHealthChecks",
         false,
         true,
         {{L"RemoteMonitoring_Activated", false, true}}},
        {"trusted messages",
         L"AcceptMessagesFromTrustedAccounts",
         true,
         false,
         {{L"ChatToThisMachine", true, false}}},
        {"online state", L"HideOnlineStatus", true, true, {{L"HideOnlineStateOfKL", true, true}}},
        {"logon access",
         L"FullAccessThroughWindowsLogon",
         true,
         false,
         {{L"ACFullAccessOnLoginScreen", true, false}}},
        {"udp", L"UseUDP", true, true, {{L"useUDP", true, true}}},
        {"outgoing log",
         L"LogOutgoingConnections",
         false,
         true,
         {{L"LogOutgoingConnections", false, true}}},
        {"incoming log",
         L"LogIncomingConnections",
         false,
         false,
         {{L"LogIncomingConnections", false, false}}},
        {"admin rights",
         L"ChangesRequireAdmin",
         true,
         true,
         {{L"Security_Adminrights", true, true}}},
        {"unknown name", L"NoSuchPolicy", true, true, {}},
        {"names are case-sensitive", L"useudp", true, true, {}},
        {"the facade's own policy is not this converter's", L"EnableLogging", true, true, {}},
    };
    for (const ConversionCase& c : cases)
    {
        ExpectConverted(c);
    }
}

TEST(ClientSettingsConverterTest, IntegerPoliciesMapByTheirNumbering)
{
    const ConversionCase cases[] = {
        {"strength 0", L"PasswordStrength", 0, false, {{L"Security_PasswordStrength", 0, false}}},
        {"strength 1", L"PasswordStrength", 1, true, {{L"Security_PasswordStrength", 1, true}}},
        {"strength 2", L"PasswordStrength", 2, true, {{L"Security_PasswordStrength", 4, true}}},
        {"strength 3", L"PasswordStrength", 3, true, {{L"Security_PasswordStrength", 2, true}}},
        {"strength 4", L"PasswordStrength", 4, true, {{L"Security_PasswordStrength", 3, true}}},
        {"strength 5", L"PasswordStrength", 5, true, {}},
        {"strength -1", L"PasswordStrength", -1, true, {}},
        {"weekly check", L"CheckForNewVersion", 0, true, {{L"UpdateCheckInterval", 604800, true}}},
        {"monthly check",
         L"CheckForNewVersion",
         1,
         true,
         {{L"UpdateCheckInterval", 2592000, true}}},
        {"never check", L"CheckForNewVersion", 2, false, {{L"UpdateCheckInterval", -1, false}}},
        {"check 3", L"CheckForNewVersion", 3, false, {}},
        {"install 0", L"AutoInstallNewVersions", 0, true, {{L"AutoUpdateMode", 0, true}}},
        {"install 1", L"AutoInstallNewVersions", 1, true, {{L"AutoUpdateMode", 1, true}}},
        {"install 2", L"AutoInstallNewVersions", 2, true, {{L"AutoUpdateMode", 1, true}}},
        {"install 3", L"AutoInstallNewVersions", 3, true, {{L"AutoUpdateMode", 3, true}}},
        {"install 4", L"AutoInstallNewVersions", 4, true, {}},
        {"lan off",
         L"IncomingLanConnections",
         0,
         true,
         {{L"General_DirectLAN", false, true}, {L"LanOnly", false, true}}},
        {"lan accepted",
         L"IncomingLanConnections",
         1,
         true,
         {{L"General_DirectLAN", true, true}, {L"LanOnly", false, true}}},
        {"lan only",
         L"IncomingLanConnections",
         2,
         false,
         {{L"General_DirectLAN", true, false}, {L"LanOnly", true, false}}},
        {"lan 3", L"IncomingLanConnections", 3, false, {}},
    };
    for (const ConversionCase& c : cases)
    {
        ExpectConverted(c);
    }
}

TEST(ClientSettingsConverterTest, BlackAndWhiteListsComeFromTheirJsonMembers)
{
    const std::wstring full =
        LR"({
        // comments are allowed
        "BlackListQuorlixIds": ["123456789", 5, "987"],
        "BlackListBuddyAccountNames": ["M\u00fcller", true],
        "BlackListBuddyAccountIds": [7, "8", 9.5, -3, 4294967295],
        "BlackListBuddyCompanyNames": "not a list",
        "BlackListBuddyCompanyIds": [11],
        "WhiteListQuorlixIds": [],
        "WhiteListBuddyAccountNames": ["anna"],
        "WhiteListBuddyAccountIds": null,
        "WhiteListBuddyCompanyNames": ["ACME", "Initech"],
        "WhiteListBuddyCompanyIds": [21, 22],
        "UseWhiteList": true,
        "ApplyOnMeetings": true
    })";
    const ConversionCase cases[] = {
        {"empty object", L"BlackWhitelist", L"{}", true, BlackWhiteEntries(true)},
        {"every member", L"BlackWhitelist", full, false,
         BlackWhiteEntries(false,
                           [](Entries& e)
                           {
                               e[0].value = Strings{L"123456789", L"987"};
                               e[1].value = Strings{L"M\u00fcller"};
                               e[2].value = Ints{7, -3};
                               e[4].value = Ints{11};
                               e[6].value = Strings{L"anna"};
                               e[8].value = Strings{L"ACME", L"Initech"};
                               e[9].value = Ints{21, 22};
                               e[10].value = true;
                               e[11].value = true;
                           })},
        {"flag of another type is left out", L"BlackWhitelist", LR"({"UseWhiteList": 1})", true,
         BlackWhiteEntries(true, [](Entries& e) { e.erase(e.begin() + 10); })},
        {"null flag is left out", L"BlackWhitelist", LR"({"ApplyOnMeetings": null})", true,
         BlackWhiteEntries(true, [](Entries& e) { e.pop_back(); })},
        // Malformed policies never clear the lists.
        {"not json", L"BlackWhitelist", L"{\"Blacklist", true, {}},
        {"empty text", L"BlackWhitelist", L"", true, {}},
        {"array at the top", L"BlackWhitelist", L"[1, 2]", true, {}},
        {"number at the top", L"BlackWhitelist", L"42", true, {}},
    };
    for (const ConversionCase& c : cases)
    {
        ExpectConverted(c);
    }
}

TEST(ClientSettingsConverterTest, WakeOnLanComesFromItsJsonMembers)
{
    const ConversionCase cases[] = {
        {"neighbours of mixed types", L"WakeOnLan", LR"({"Neighbors": [5, "7", "x", -2, "0"]})",
         true, WakeOnLanEntries(0, 0, L"", {5, 7, -2})},
        {"every member", L"WakeOnLan",
         LR"({"Mode": 2, "Port": 9, "IP": "81.2.3.4", "Neighbors": [12]})", true,
         WakeOnLanEntries(2, 9, L"81.2.3.4", {12})},
        {"member of another type is left out",
         L"WakeOnLan",
         LR"({"Mode": "2", "Port": 1.5, "IP": 3, "Neighbors": "12"})",
         true,
         {}},
        {"empty object", L"WakeOnLan", L"{}", true, WakeOnLanEntries(0, 0, L"", {})},
        {"not json", L"WakeOnLan", L"Mode=2", true, {}},
        {"not an object", L"WakeOnLan", L"\"text\"", true, {}},
    };
    for (const ConversionCase& c : cases)
    {
        ExpectConverted(c);
    }
    // Only the member of another type is dropped.
    ClientSettingsConverter converter;
    const Entries partial = converter.Convert(L"WakeOnLan", LR"({"Mode": "2", "Port": 4})", false);
    ASSERT_EQ(partial.size(), 3u);
    EXPECT_EQ(partial[0].key, L"Wol_Port");
    EXPECT_EQ(partial[0].value, PropertyValue(4));
}

TEST(ClientSettingsConverterTest, IncomingAccessControlBecomesProfileItemsAndAcceptance)
{
    const std::wstring custom =
        LR"({"AccessType": 3, "AllowViewDesktop": 1,
        "AllowRemoteControl": 2, "AllowTransferFiles": 1, "AllowVPNConnections": 2,
        "AllowControlKolmarinth": 1, "AllowTransferFilesWithFilebox": 2,
        "AllowPrintOnMyPrinter": 1, "AllowPrintOnRemotePrinter": 2,
        "AllowDirectionChange": 2, "DisableRemoteInput": 1})";
    const std::wstring deniesEverything =
        LR"({"AccessType": 3, "AllowTransferFiles": 2,
        "AllowViewDesktop": 2, "AllowVPNConnections": 2})";
    // Values outside their ranges and the ignored 1s keep the allowed start values.
    const std::wstring ignored =
        LR"({"AccessType": 3, "AllowViewDesktop": 3,
        "AllowRemoteControl": -1, "AllowTransferFiles": "2", "AllowTransferFilesWithFilebox": 1,
        "AllowDirectionChange": 1, "DisableRemoteInput": 3, "AllowVPNConnections": 2.0})";
    const ConversionCase cases[] = {
        {"full access", L"AccessControlIncoming", LR"({"AccessType": 0})", false,
         AccessEntries(0, {}, true)},
        {"profile 1", L"AccessControlIncoming", LR"({"AccessType": 1})", false,
         AccessEntries(1, {}, true)},
        {"profile 2", L"AccessControlIncoming", LR"({"AccessType": 2})", false,
         AccessEntries(2, {}, true)},
        {"unknown profile denies everything", L"AccessControlIncoming", LR"({"AccessType": 7})",
         false, AccessEntries(10, {}, false)},
        {"custom", L"AccessControlIncoming", custom, false,
         AccessEntries(3, {1, 2, 1, 2, 1, 2, 1, 2, 2, 1, 2}, true)},
        {"custom denying everything", L"AccessControlIncoming", deniesEverything, false,
         AccessEntries(3, {2, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0}, false)},
        {"custom with ignored values", L"AccessControlIncoming", ignored, false,
         AccessEntries(3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true)},
        {"items of another profile are not read", L"AccessControlIncoming",
         LR"({"AccessType": 0, "AllowVPNConnections": 2})", false, AccessEntries(0, {}, true)},
        {"no access type", L"AccessControlIncoming", LR"({"AllowVPNConnections": 2})", false, {}},
        {"access type as text", L"AccessControlIncoming", LR"({"AccessType": "3"})", false, {}},
        {"not json", L"AccessControlIncoming", L"AccessType: 0", false, {}},
        {"not an object", L"AccessControlIncoming", L"[0]", false, {}},
    };
    for (const ConversionCase& c : cases)
    {
        ExpectConverted(c);
    }
    // The caller's enforce flag goes into every entry.
    ClientSettingsConverter converter;
    for (const ConvertedSetting& entry : converter.Convert(L"AccessControlIncoming", custom, true))
    {
        EXPECT_TRUE(entry.enforce) << klhelper::WStringToUtf8(entry.key);
    }
}

TEST(ClientSettingsConverterTest, ValueOfAnotherKindIsNotHandledAndLogged)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    const ConversionCase cases[] = {
        {"integer policy given a text", L"PasswordStrength", L"2", true, {}},
        {"integer policy given a bool", L"IncomingLanConnections", true, true, {}},
        {"json policy given an int", L"BlackWhitelist", 5, true, {}},
        {"json policy given a list", L"AccessControlIncoming", Strings{L"{}"}, true, {}},
        {"json policy given nothing", L"WakeOnLan", PropertyValue(), true, {}},
    };
    for (const ConversionCase& c : cases)
    {
        ExpectConverted(c);
    }
    EXPECT_EQ(log.CountContaining("ClientSettingsConverter::Convert: policy "), 5u);
    EXPECT_EQ(log.CountContaining("policy BlackWhitelist has a value of another kind"), 1u);
}

}  // namespace
}  // namespace klclientbase
