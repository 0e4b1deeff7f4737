#include "settings/policy/RCAccessControlJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "tests/support/ProcessRunner.h"

namespace klclientbase
{
namespace
{

using W = RCAccessControl;

// The eleven stored subjects and the flag of a record, as one readable line.
std::string Items(const RCAccessControl& control)
{
    std::ostringstream line;
    for (const W::WhatAccess what : RCAccessControl::TransferredSubjects())
    {
        line << control.getAccess(what);
    }
    line << (control.GetFlag() ? " flag" : " -");
    return line.str();
}

// A custom record that differs from every preset: items alternate between
// "after confirmation" and "denied", with the flag set.
RCAccessControl MarkedCustomRecord()
{
    RCAccessControl control(W::kCustomProfile);
    int value = AccessAfterConfirmation;
    for (const W::WhatAccess what : RCAccessControl::TransferredSubjects())
    {
        control.SetAccess(what, value);
        value = value == AccessAfterConfirmation ? AccessDenied : AccessAfterConfirmation;
    }
    control.SetFlag(true);
    return control;
}

// Policies written by python's json module, one per line, in the order of
// the cases below.
const char kPolicies[] = R"(
import json
policies = [
    {"AccessType": 3, "AllowViewDesktop": 0, "AllowRemoteControl": 0, "AllowTransferFiles": 0,
     "AllowVPNConnections": 0, "AllowControlKolmarinth": 0, "AllowTransferFilesWithFilebox": 0,
     "AllowPrintOnMyPrinter": 0, "AllowPrintOnRemotePrinter": 0, "AllowDirectionChange": 0,
     "DisableRemoteInput": 0},
    {"AccessType": 3},
    {"AccessType": 0},
    {"AccessType": 1, "AllowVPNConnections": 0},
    {"AccessType": 2},
    {"AccessType": 7, "AllowVPNConnections": 0},
    {"AccessType": "3", "AllowVPNConnections": 0},
    {"AccessType": None},
    {"AllowVPNConnections": 0, "AllowTransferFilesWithFilebox": 2},
    {"AccessType": 3, "AllowDirectionChange": 1, "AllowTransferFilesWithFilebox": 1},
    {"AccessType": 3, "DisableRemoteInput": 3},
    {"AccessType": 3, "AllowRemoteControl": 3, "AllowTransferFiles": 1.0,
     "AllowVPNConnections": True, "AllowViewDesktop": "0", "AllowPrintOnMyPrinter": -1},
    {"accesstype": 0, "allowvpnconnections": 0},
]
for policy in policies:
    print(json.dumps(policy))
)";

struct PolicyCase
{
    const char* name;
    bool startsCustom;  // from the marked custom record, else from full access
    bool found;
    int profile;
    const char* items;  // Items() of the result
};

// Subject order: file transfer, remote control, disable input, switch
// sides, control remote, VPN, view desktop, share my files, share files
// with me, remote printers, my printers.
const PolicyCase kPolicyCases[] = {
    {"every item of a custom policy", true, true, 3, "00000000000 -"},
    {"type 3 keeps every value and the flag", true, true, 3, "12121212121 flag"},
    {"type 0 resets to its preset", true, true, 0, "00000000000 -"},
    {"type 1 resets and ignores the items", true, true, 1, nullptr},
    {"type 2 resets to its preset", true, true, 2, nullptr},
    {"another integer denies everything", true, true, 10, "22222222222 -"},
    {"a text type answers true, changes no profile, custom items still apply", true, true, 3,
     "12121012121 flag"},
    {"a null type answers true and changes nothing", true, true, 3, "12121212121 flag"},
    {"no type: false, yet a custom record takes the items", true, false, 3, "12121012221 flag"},
    {"direction change 1 and file box 1 change nothing", true, true, 3, "12121212121 flag"},
    {"remote input 3 is allowed input with the flag", true, true, 3, "12021212121 flag"},
    {"values outside their sets and of other kinds change nothing", true, true, 3,
     "12121212121 flag"},
    {"keys are case-sensitive", true, false, 3, "12121212121 flag"},
};

TEST(RCAccessControlJsonTest, PoliciesFromPythonsJsonAreReadByTheTable)
{
    const std::optional<std::string> output = kltest::RunPython(kPolicies);
    if (!kltest::PythonAvailable() || !output)
    {
        GTEST_SKIP() << "python3 is not available";
    }
    std::istringstream lines(*output);
    for (const PolicyCase& entry : kPolicyCases)
    {
        std::string policy;
        ASSERT_TRUE(std::getline(lines, policy));
        SCOPED_TRACE(std::string(entry.name) + ": " + policy);
        RCAccessControl control = entry.startsCustom ? MarkedCustomRecord() : RCAccessControl(0);
        EXPECT_EQ(ParseAccessControlJson(klhelper::Utf8ToWString(policy), control), entry.found);
        EXPECT_EQ(control.GetProfile(), entry.profile);
        const std::string expected =
            entry.items ? std::string(entry.items) : Items(RCAccessControl(entry.profile));
        EXPECT_EQ(Items(control), expected);
    }
}

TEST(RCAccessControlJsonTest, TextsThatAreNoObjectAnswerFalseAndChangeNothing)
{
    for (const wchar_t* text : {L"", L"{", L"[]", L"[{\"AccessType\": 0}]", L"3", L"null"})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(text));
        RCAccessControl control = MarkedCustomRecord();
        EXPECT_EQ(ApplyAccessControlJson(text, control), AccessTypeMember::Missing);
        EXPECT_EQ(Items(control), Items(MarkedCustomRecord()));
    }
}

TEST(RCAccessControlJsonTest, TellsWhetherTheProfileWasApplied)
{
    RCAccessControl control(0);
    EXPECT_EQ(ApplyAccessControlJson(LR"({"AccessType": "3"})", control),
              AccessTypeMember::NotInteger);
    EXPECT_EQ(ApplyAccessControlJson(LR"(/* comment */ {"AccessType": 2})", control),
              AccessTypeMember::Applied);
    EXPECT_EQ(control.GetProfile(), 2);
}

// The stored entries of the incoming direction, each with its own value, so
// that a key read for the wrong item shows.
TEST(RCAccessControlJsonTest, SettingsReadersTakeEachItemFromItsKey)
{
    const std::map<std::wstring, int> stored = {
        {L"AccessControl\\AC_Server_AccessControlType", 1},
        {L"AccessControl\\AC_Server_Custom_FileTransferAccess", 2},
        {L"AccessControl\\AC_Server_Custom_RemoteControlAccess", 1},
        {L"AccessControl\\AC_Server_Custom_DisableRemoteImput", 2},
        {L"AccessControl\\AC_Client_Custom_ChangeDirAllowed", 0},
        {L"AccessControl\\AC_Server_Custom_ControlRemoteKL", 1},
        {L"AccessControl\\AC_Server_Custom_AllowVPN", 2},
        {L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop", 1},
        {L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox", 0},
        {L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox", 2},
        {L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters", 1},
        {L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters", 0}};
    std::vector<std::wstring> asked;
    const RCAccessControlSettings::IntReader reader = [&](const std::wstring& key)
    {
        asked.push_back(key);
        const auto found = stored.find(key);
        return found == stored.end() ? -1 : found->second;
    };

    EXPECT_EQ(ReadAccessControlType(reader), 1);
    asked.clear();
    const RCAccessControl items = ReadAccessControlItems(reader);
    // Custom whatever the type entry says.
    EXPECT_EQ(items.GetProfile(), W::kCustomProfile);
    EXPECT_EQ(items.GetFileTransfer(), 2);
    EXPECT_EQ(items.GetRemoteControl(), 1);
    EXPECT_EQ(items.GetAllowDisableRemoteInput(), 2);
    EXPECT_EQ(items.GetSwitchSides(), 0);
    EXPECT_EQ(items.GetControlRemoteKL(), 1);
    EXPECT_EQ(items.GetAllowVPN(), 2);
    EXPECT_EQ(items.GetAllowPartnerViewDesktop(), 1);
    EXPECT_EQ(items.GetShareMyFiles(), 0);
    EXPECT_EQ(items.GetShareFilesWithMe(), 2);
    EXPECT_EQ(items.GetPrintOnMyPrinters(), 1);
    EXPECT_EQ(items.GetPrintOnRemotePrinters(), 0);
    EXPECT_FALSE(items.GetFlag());
    ASSERT_EQ(asked.size(), 11u);
    EXPECT_EQ(asked.front(), L"AccessControl\\AC_Server_Custom_FileTransferAccess");
    EXPECT_EQ(asked[3], L"AccessControl\\AC_Client_Custom_ChangeDirAllowed");
    EXPECT_EQ(asked.back(), L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters");

    EXPECT_THROW(ReadAccessControlType(nullptr), std::bad_function_call);
    EXPECT_THROW(ReadAccessControlItems(nullptr), std::bad_function_call);
}

}  // namespace
}  // namespace klclientbase
