#include "settings/records/RCAccessControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "core/wire/BCommand.h"
#include "settings/store/PropertyFlags.h"
#include "settings/store/PropertyHandler.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsDomainBase.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"

namespace klclientbase
{
namespace
{

// Columns in the order of the published profile table: remote control, file
// transfer, disable remote input, switch sides, control remote installation,
// VPN, partner views desktop, share my files, share files with me, print on
// my printers, print on remote printers.
using Row = std::array<int, 11>;

Row RowOf(const RCAccessControl& control)
{
    return {control.GetRemoteControl(),           control.GetFileTransfer(),
            control.GetAllowDisableRemoteInput(), control.GetSwitchSides(),
            control.GetControlRemoteKL(),         control.GetAllowVPN(),
            control.GetAllowPartnerViewDesktop(), control.GetShareMyFiles(),
            control.GetShareFilesWithMe(),        control.GetPrintOnMyPrinters(),
            control.GetPrintOnRemotePrinters()};
}

constexpr int A = AccessAllowed;
constexpr int C = AccessAfterConfirmation;
constexpr int D = AccessDenied;

// The parameter table both session commands use.
const RCAccessControl::ParameterTable kTable{{RCAccessControl::FileTransfer, 1},
                                             {RCAccessControl::RemoteControl, 2},
                                             {RCAccessControl::AllowDisableRemoteInput, 3},
                                             {RCAccessControl::SwitchSides, 4},
                                             {RCAccessControl::ControlRemoteKL, 5},
                                             {RCAccessControl::AllowVPN, 6},
                                             {RCAccessControl::AllowPartnerViewDesktop, 7},
                                             {RCAccessControl::ShareMyFiles, 8},
                                             {RCAccessControl::ShareFilesWithMe, 9},
                                             {RCAccessControl::PrintOnMyPrinters, 10},
                                             {RCAccessControl::PrintOnRemotePrinters, 11}};

TEST(RCAccessControlTest, EveryProfileStartsWithItsPreset)
{
    const Row denied{D, D, D, D, D, D, D, D, D, D, D};
    const struct
    {
        int profile;
        Row row;
    } cases[] = {
        {0, {A, A, A, A, A, A, A, A, A, A, A}},
        {1, {C, C, C, A, C, C, C, A, A, C, C}},
        {2, {D, D, D, D, D, D, C, D, D, D, D}},
        {3, denied},
        {4, {C, D, A, C, D, D, A, D, D, D, D}},
        {5, {D, A, D, D, D, D, D, D, D, D, D}},
        {6, {D, C, D, D, D, D, D, D, D, D, D}},
        {7, {D, D, D, D, D, A, D, D, D, D, D}},
        {8, {D, D, D, D, D, C, D, D, D, D, D}},
        {9, denied},
        {10, denied},
        {42, denied},
        {-1, denied},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.profile);
        const RCAccessControl control(c.profile);
        EXPECT_EQ(control.GetProfile(), c.profile);
        EXPECT_EQ(RowOf(control), c.row);
        EXPECT_FALSE(control.GetFlag());
        // Subjects without a field are always denied.
        EXPECT_EQ(control.getAccess(RCAccessControl::PresenterHandover), D);
        EXPECT_EQ(control.getAccess(RCAccessControl::ChangeDirectionAskNetworkOnly), D);
    }
}

TEST(RCAccessControlTest, SettersActOnlyInTheCustomProfile)
{
    RCAccessControl control(0);
    control.SetRemoteControl(D).SetPrintOnRemotePrinters(C);
    EXPECT_EQ(RowOf(control), Row({A, A, A, A, A, A, A, A, A, A, A}));

    control.SetProfile(RCAccessControl::kCustomProfile);
    control.SetRemoteControl(D).SetPrintOnRemotePrinters(C);
    EXPECT_EQ(RowOf(control), Row({D, A, A, A, A, A, A, A, A, A, C}));
    EXPECT_EQ(control.getAccess(RCAccessControl::PrintOnRemotePrinters), C);
}

TEST(RCAccessControlTest, UnknownSubjectsAreDeniedAndOnlyTheyAreLogged)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const RCAccessControl control(0);
    EXPECT_EQ(control.getAccess(7), D);
    EXPECT_EQ(control.getAccess(10), D);
    EXPECT_FALSE(log.Contains("unknown subject"));
    EXPECT_EQ(control.getAccess(13), D);
    EXPECT_EQ(control.getAccess(-1), D);
    EXPECT_EQ(log.CountContaining("RCAccessControl::getAccess: unknown subject"), 2u);
}

TEST(RCAccessControlTest, RestrictTakesTheStricterValueAsACustomRecord)
{
    RCAccessControl full(0);
    full.SetFlag(true);
    const RCAccessControl restricted = full.Restrict(RCAccessControl(2));
    EXPECT_EQ(restricted.GetProfile(), RCAccessControl::kCustomProfile);
    EXPECT_FALSE(restricted.GetFlag());
    EXPECT_EQ(RowOf(restricted), RowOf(RCAccessControl(2)));

    const RCAccessControl mixed = RCAccessControl(1).Restrict(RCAccessControl(4));
    EXPECT_EQ(RowOf(mixed), Row({C, D, C, C, D, D, C, D, D, D, D}));
}

TEST(RCAccessControlTest, EqualityComparesValuesAndFlagButNotTheProfile)
{
    RCAccessControl custom(0);
    custom.SetProfile(3);
    EXPECT_TRUE(custom == RCAccessControl(0));
    custom.SetFlag(true);
    EXPECT_TRUE(custom != RCAccessControl(0));
    EXPECT_TRUE(RCAccessControl(3) != RCAccessControl(0));
}

TEST(RCAccessControlTest, WireFormCarriesEveryValueAndReadingCrossesTheSharedPairs)
{
    RCAccessControl sent(3);
    sent.SetFileTransfer(A).SetRemoteControl(C).SetShareMyFiles(D).SetShareFilesWithMe(A);
    sent.SetPrintOnMyPrinters(C).SetPrintOnRemotePrinters(A);
    sent.SetFlag(true);
    klhelper::BCommand command(23, 4, nullptr);
    sent.WriteToBCommand(command, kTable, 0);

    // Written as the sender sees it: parameter 8 share-my-files, 10 my
    // printers, 11 remote printers; the flag does not travel.
    const std::map<int, int> expected{{0, 3}, {1, A}, {2, C}, {3, D}, {4, D},  {5, D},
                                      {6, D}, {7, D}, {8, D}, {9, A}, {10, C}, {11, A}};
    for (const auto& [number, value] : expected)
    {
        SCOPED_TRACE(number);
        const auto read = command.GetParamInt(static_cast<std::uint8_t>(number));
        EXPECT_EQ(read.first, 4u);
        EXPECT_EQ(read.second, value);
    }

    RCAccessControl received(3);
    EXPECT_EQ(received.ReadFromBCommand(command, kTable, 0), 3);
    EXPECT_EQ(received.GetShareMyFiles(), A);
    EXPECT_EQ(received.GetShareFilesWithMe(), D);
    EXPECT_EQ(received.GetPrintOnMyPrinters(), A);
    EXPECT_EQ(received.GetPrintOnRemotePrinters(), C);
    EXPECT_EQ(received.GetRemoteControl(), C);
    EXPECT_EQ(received.GetFileTransfer(), A);
    EXPECT_FALSE(received.GetFlag());
}

TEST(RCAccessControlTest, ReadingKeepsWhatTheCommandLacks)
{
    // No profile parameter: 9, nothing changes.
    RCAccessControl record(3);
    record.SetAllowVPN(C).SetFlag(true);
    klhelper::BCommand empty(23, 4, nullptr);
    EXPECT_EQ(record.ReadFromBCommand(empty, kTable, 0), RCAccessControl::kUndefinedProfile);
    EXPECT_EQ(record.GetAllowVPN(), C);

    // A custom record without some items keeps those fields and the flag.
    klhelper::BCommand partial(23, 4, nullptr);
    partial.AddParamUInt(0, 3);
    partial.AddParamUInt(2, A);
    const std::uint8_t shortValue = 1;
    partial.AddParam(6, &shortValue, 1);  // wrong width: ignored
    EXPECT_EQ(record.ReadFromBCommand(partial, kTable, 0), 3);
    EXPECT_EQ(record.GetRemoteControl(), A);
    EXPECT_EQ(record.GetAllowVPN(), C);
    EXPECT_TRUE(record.GetFlag());

    // Any other profile becomes its preset; item parameters are ignored.
    klhelper::BCommand preset(23, 4, nullptr);
    RCAccessControl(0).WriteToBCommand(preset, kTable, 0);
    preset.AddParamUInt(0, 5);
    EXPECT_EQ(record.ReadFromBCommand(preset, kTable, 0), 5);
    EXPECT_EQ(RowOf(record), RowOf(RCAccessControl(5)));
    EXPECT_FALSE(record.GetFlag());
}

// A value outside the three levels from a partner would compare as looser
// than "allowed" in the stricter combination: it is read as denied.
TEST(RCAccessControlTest, ValuesOutsideTheLevelsAreReadAsDenied)
{
    for (const std::uint32_t wire : {3u, 0xFEFEFEFEu, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(wire);
        RCAccessControl record(3);
        klhelper::BCommand command(23, 4, nullptr);
        command.AddParamUInt(0, 3);
        command.AddParamUInt(2, wire);
        EXPECT_EQ(record.ReadFromBCommand(command, kTable, 0), 3);
        EXPECT_EQ(record.GetRemoteControl(), AccessDenied);
        EXPECT_EQ(record.Restrict(RCAccessControl(0)).GetRemoteControl(), AccessDenied);
    }
}

TEST(RCAccessControlTest, ParameterLookupsLogWhatIsMissing)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    std::uint8_t parameter = 0;
    EXPECT_FALSE(
        RCAccessControl::TryGetParameterID(kTable, RCAccessControl::PresenterHandover, parameter));
    EXPECT_TRUE(log.Contains("RCAccessControl::TryGetParameterID: Unknown accessControlWhat 7"));
    int value = 0;
    EXPECT_FALSE(
        RCAccessControl::TryGetAccessParameterFromBCommand(klhelper::BCommand(23), 4, value));
    EXPECT_TRUE(log.Contains("RCAccessControl::TryGetAccessParameterFromBCommand: No data for 4"));
}

TEST(RCAccessControlTest, TextsAreLocalisedWhereAnIdExists)
{
    RCAccessControl::InitializeTexts([](const std::wstring& id) { return L"<" + id + L">"; });
    EXPECT_EQ(RCAccessControl::AccessValueToString(1), L"<IDS_ACCESS_CONFIRMALL>");
    EXPECT_EQ(RCAccessControl::AccessValueToLogString(1), L"After confirmation");
    EXPECT_EQ(RCAccessControl::AccessValueToString(3), L"Invalid access value");
    EXPECT_EQ(RCAccessControl::AccessControlTypeToString(0),
              L"<IDS_ACCESS_CONTROLTYPE_FULLACCESS>");
    EXPECT_EQ(RCAccessControl::AccessControlTypeToString(9), L"Undefined access control type");
    EXPECT_EQ(RCAccessControl::AccessControlTypeToString(11),
              L"Invalid access control type (out of range)");
    EXPECT_EQ(RCAccessControl::WhatAccessToLogString(11), L"Print on remote printer");
    EXPECT_EQ(RCAccessControl::WhatAccessToLogString(13),
              L"Invalid access control subject (out of range)");

    RCAccessControl custom(3);
    custom.SetRemoteControl(A).SetPrintOnRemotePrinters(7);
    EXPECT_EQ(custom.ToString(),
              L"RCAccessControl: RemoteControl='Allowed', FileTransfer='Denied', "
              L"ControlRemoteKL='Denied', SwitchSides='Denied', AllowDisableRemoteInput='Denied', "
              L"AllowVPN='Denied', AllowPartnerViewDesktop='Denied', ShareMyFiles='Denied', "
              L"ShareFilesWithMe='Denied', PrintOnMyPrinters='Denied', "
              L"PrintOnRemotePrinters='Invalid access value'");
    RCAccessControl::InitializeTexts(nullptr);
}

// Settings with the access-control keys of both directions, in memory.
class AccessControlSettings : public klhelper::Settings
{
public:
    AccessControlSettings() : Settings(klhelper::kUserSettingsKind, {})
    {
        for (const auto direction :
             {RCAccessControlSettings::Client, RCAccessControlSettings::Server})
        {
            RegisterProperty(RCAccessControlSettings::TypeKey(direction), 0, 0x20000012,
                             klhelper::ValueTypeInt);
            for (const auto what : RCAccessControl::TransferredSubjects())
            {
                const std::wstring key = RCAccessControlSettings::ItemKey(direction, what);
                if (!key.empty())
                {
                    RegisterProperty(key, 0, 0x20000012, klhelper::ValueTypeInt);
                }
            }
        }
        RegisterProperty(RCAccessControlSettings::FlagKey(RCAccessControlSettings::Client), false,
                         0x20000012, klhelper::ValueTypeBool);
    }
};

TEST(RCAccessControlSettingsTest, BothDirectionsSaveLoadAndReportTheirType)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    kltest::ScopedSessionEndpoint scope(endpoint);
    AccessControlSettings settings;
    const struct
    {
        RCAccessControlSettings::ClientOrServer direction;
        std::uint32_t infoKey;
        bool keepsSwitchSides;
        bool keepsFlag;
    } cases[] = {{RCAccessControlSettings::Client, 28, false, true},
                 {RCAccessControlSettings::Server, 29, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.direction);
        RCAccessControl record(3);
        record.SetFileTransfer(C).SetSwitchSides(A).SetShareMyFiles(C).SetPrintOnMyPrinters(A);
        record.SetFlag(true);
        RCAccessControlSettings::Save(c.direction, record, &settings);

        const auto sent = endpoint->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command.GetCommandType(), 23);
        EXPECT_EQ(sent[0].command.GetParamUInt(1).second, c.infoKey);
        EXPECT_EQ(sent[0].command.GetParamINT64(2).second, 3);

        const RCAccessControl loaded = RCAccessControlSettings::Load(c.direction, &settings);
        EXPECT_EQ(loaded.GetProfile(), 3);
        EXPECT_EQ(loaded.GetFileTransfer(), C);
        EXPECT_EQ(loaded.GetShareMyFiles(), C);
        EXPECT_EQ(loaded.GetPrintOnMyPrinters(), A);
        EXPECT_EQ(loaded.GetRemoteControl(), D);
        EXPECT_EQ(loaded.GetSwitchSides(), c.keepsSwitchSides ? A : D);
        EXPECT_EQ(loaded.GetFlag(), c.keepsFlag);
    }
    EXPECT_EQ(settings.GetInt(L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox"), C);
    EXPECT_EQ(settings.GetInt(L"AccessControl\\AC_Client_Custom_ChangeDirAllowed"), A);
}

TEST(RCAccessControlSettingsTest, LoadingFallsBackByDirectionAndType)
{
    AccessControlSettings settings;
    // Without settings an incoming partner is allowed nothing; the
    // outgoing side keeps full access.
    EXPECT_EQ(RCAccessControlSettings::Load(0, nullptr).GetProfile(), 0);
    EXPECT_EQ(RCAccessControlSettings::Load(1, nullptr).GetProfile(), 10);
    EXPECT_EQ(RowOf(RCAccessControlSettings::Load(1, nullptr)), RowOf(RCAccessControl(10)));
    EXPECT_EQ(RCAccessControlSettings::Load(2, &settings).GetProfile(), 10);
    const struct
    {
        int stored;
        int profile;
    } cases[] = {{11, 10}, {12, 10}, {10, 10}, {1, 1}, {-1, -1}, {7, 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        settings.SetProperty(RCAccessControlSettings::TypeKey(RCAccessControlSettings::Server),
                             c.stored, false, klhelper::ChangedByLogic);
        const RCAccessControl loaded = RCAccessControlSettings::Load(1, &settings);
        EXPECT_EQ(loaded.GetProfile(), c.profile);
        EXPECT_EQ(RowOf(loaded), RowOf(RCAccessControl(c.profile)));
    }
    // A non-custom profile saves only its type.
    RCAccessControlSettings::Save(0, RCAccessControl(1), &settings);
    EXPECT_EQ(settings.GetInt(L"AccessControl\\AC_Client_AccessControlType"), 1);
    EXPECT_EQ(settings.GetInt(L"AccessControl\\AC_Client_Custom_FileTransferAccess"), 0);
}

TEST(RCAccessControlSettingsTest, SavingWritesOnlyChangedKeysAndNeverAnEnforcedOne)
{
    AccessControlSettings settings;
    std::vector<std::wstring> written;
    std::vector<boost::signals2::scoped_connection> connections;
    const auto watch = [&](const std::wstring& key)
    {
        connections.emplace_back(settings.ConnectValueChanged(
            key, [&written, key](const std::wstring&, const klhelper::PropertyValue&)
            { written.push_back(key); }));
    };
    const std::wstring type = RCAccessControlSettings::TypeKey(RCAccessControlSettings::Client);
    const std::wstring remote = RCAccessControlSettings::ItemKey(RCAccessControlSettings::Client,
                                                                 RCAccessControl::RemoteControl);
    const std::wstring files = RCAccessControlSettings::ItemKey(RCAccessControlSettings::Client,
                                                                RCAccessControl::FileTransfer);
    const std::wstring flag = RCAccessControlSettings::FlagKey(RCAccessControlSettings::Client);
    for (const auto& key : {type, remote, files, flag})
    {
        watch(key);
    }
    RCAccessControl record(3);
    record.SetRemoteControl(D).SetFileTransfer(A).SetFlag(true);
    RCAccessControlSettings::Save(0, record, &settings);
    // File transfer was already Allowed: only the changed keys were written.
    std::sort(written.begin(), written.end());
    std::vector<std::wstring> expected{type, remote, flag};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);

    written.clear();
    RCAccessControlSettings::Save(0, record, &settings);
    EXPECT_TRUE(written.empty()) << "an unchanged record writes nothing";

    // A policy enforces the remote-control value: saving leaves it and
    // still stores the rest.
    auto policy = std::make_shared<klhelper::SettingsDomainBase>(klhelper::Enforced, "Policy", 1,
                                                                 klhelper::SettingsDomainUUID{});
    policy->SetValue(remote, A);
    settings.GetPropertyHandler()->AddEnforcedDomain(policy);
    record.SetRemoteControl(C).SetFileTransfer(C);
    RCAccessControlSettings::Save(0, record, &settings);
    EXPECT_EQ(written, std::vector<std::wstring>{files});
    EXPECT_EQ(settings.GetInt(remote), A);
    EXPECT_EQ(settings.GetInt(files), C);
}

TEST(RCAccessControlSettingsTest, CustomValuesLoadWhateverTheStoredProfile)
{
    AccessControlSettings settings;
    settings.SetProperty(RCAccessControlSettings::ItemKey(RCAccessControlSettings::Server,
                                                          RCAccessControl::SwitchSides),
                         A, false, klhelper::ChangedByLogic);
    settings.SetProperty(RCAccessControlSettings::ItemKey(RCAccessControlSettings::Client,
                                                          RCAccessControl::RemoteControl),
                         C, false, klhelper::ChangedByLogic);
    const RCAccessControl client = RCAccessControlSettings::LoadCustom(0, &settings);
    EXPECT_EQ(client.GetProfile(), 3);
    EXPECT_EQ(client.GetRemoteControl(), C);
    EXPECT_EQ(client.GetSwitchSides(), D) << "the outgoing side never allows switching sides";
    const RCAccessControl server = RCAccessControlSettings::LoadCustom(1, &settings);
    EXPECT_EQ(server.GetSwitchSides(), A);
    EXPECT_EQ(server.GetRemoteControl(), A);
    EXPECT_EQ(RCAccessControlSettings::LoadCustom(1, nullptr).GetProfile(), 0);
}

}  // namespace
}  // namespace klclientbase
