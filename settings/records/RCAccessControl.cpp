#include "settings/records/RCAccessControl.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klclientbase
{
namespace
{
using Values = std::array<int, RCAccessControl::kSubjectCount>;
using W = RCAccessControl::WhatAccess;

constexpr int A = AccessAllowed;
constexpr int C = AccessAfterConfirmation;
constexpr int D = AccessDenied;

bool HasField(int what)
{
    return what >= 0 && what < RCAccessControl::kSubjectCount && what != W::PresenterHandover &&
           what != W::ChangeDirectionAskNetworkOnly;
}

// The presets, by subject number 0 to 12: file transfer, remote control,
// disable remote input, switch sides, control a remote installation, VPN,
// partner views desktop, (7 none), share my files, share files with me,
// (10 none), print on remote printers, print on my printers.
Values PresetValues(int profile)
{
    switch (profile)
    {
        case 0:  // full access
            return {A, A, A, A, A, A, A, D, A, A, D, A, A};
        case 1:  // confirm all
            return {C, C, C, A, C, C, C, D, A, A, D, C, C};
        case 2:  // view and show
            return {D, D, D, D, D, D, C, D, D, D, D, D, D};
        case 4:  // presentation
            return {D, C, A, C, D, D, A, D, D, D, D, D, D};
        case 5:  // file transfer full access
            return {A, D, D, D, D, D, D, D, D, D, D, D, D};
        case 6:  // file transfer confirm all
            return {C, D, D, D, D, D, D, D, D, D, D, D, D};
        case 7:  // VPN full access
            return {D, D, D, D, D, A, D, D, D, D, D, D, D};
        case 8:  // VPN confirm all
            return {D, D, D, D, D, C, D, D, D, D, D, D, D};
        default:  // custom, undefined, deny access and unknown numbers
            return {D, D, D, D, D, D, D, D, D, D, D, D, D};
    }
}

// Reading a custom record crosses these pairs: what the partner offers is
// what this side takes, and the partner's printers are this side's remote
// ones.
W ReadTarget(W what)
{
    switch (what)
    {
        case W::ShareMyFiles:
            return W::ShareFilesWithMe;
        case W::ShareFilesWithMe:
            return W::ShareMyFiles;
        case W::PrintOnMyPrinters:
            return W::PrintOnRemotePrinters;
        case W::PrintOnRemotePrinters:
            return W::PrintOnMyPrinters;
        default:
            return what;
    }
}

struct TextEntry
{
    const wchar_t* stringId;  // null: the English text in both places
    const wchar_t* english;
};

const std::map<int, TextEntry> kValueTexts{{0, {L"IDS_ACCESS_FULLACCESS", L"Allowed"}},
                                           {1, {L"IDS_ACCESS_CONFIRMALL", L"After confirmation"}},
                                           {2, {L"IDS_ACCESS_DENYALL", L"Denied"}}};

const std::map<int, TextEntry> kProfileTexts{
    {0, {L"IDS_ACCESS_CONTROLTYPE_FULLACCESS", L"Full Access"}},
    {1, {L"IDS_ACCESS_CONTROLTYPE_CONFIRMALL", L"Confirm all"}},
    {2, {L"IDS_ACCESS_CONTROLTYPE_VIEWANDSHOW", L"View and show"}},
    {3, {L"IDS_ACCESS_CUSTOM", L"Custom settings"}},
    {4, {L"IDS_ACCESS_PRESENTATION", L"Presentation"}},
    {5, {L"IDS_ACCESS_CONTROLTYPE_FTFULLACCESS", L"File transfer full access"}},
    {6, {L"IDS_ACCESS_CONTROLTYPE_FTCONFIRMALL", L"File transfer confirm all"}},
    {7, {L"IDS_ACCESS_CONTROLTYPE_VPNFULLACCESS", L"VPN full access"}},
    {8, {L"IDS_ACCESS_CONTROLTYPE_VPNCONFIRMALL", L"VPN confirm all"}},
    {9, {nullptr, L"Undefined access control type"}},
    {10, {nullptr, L"Deny access"}}};

const std::map<int, TextEntry> kSubjectTexts{
    {0, {L"IDS_ACCESS_FILETRANSFERACCESS", L"File transfer access"}},
    {1, {L"IDS_ACCESS_REMOTECONTROLACCESS", L"Remote control access"}},
    {2, {L"IDS_ACCESS_DISABLEREMOTEINPUT", L"Disable remote input"}},
    {3, {L"IDS_ACCESS_CHANGESIDESALLOWED", L"Change sides allowed"}},
    {4, {L"IDS_ACCESS_CONTROLREMOTEKL", L"Control remote KL"}},
    {5, {L"IDS_ACCESS_ALLOWVPN", L"Allow VPN"}},
    {6, {L"IDS_ACCESS_ALLOWPARTNERVIEWDESKTOP", L"Allow partner to view desktop"}},
    {7, {nullptr, L"Allow presenter handover"}},
    {8, {nullptr, L"Share my files"}},
    {9, {nullptr, L"Share files with me"}},
    {10, {nullptr, L"Change direction ask network only"}},
    {11, {L"IDS_ACCESS_PRINTONREMOTEPRINTER_CLIENT", L"Print on remote printer"}},
    {12, {L"IDS_ACCESS_PRINTONMYPRINTER_SERVER", L"Print on my printer"}}};

using TextTable = std::map<int, std::pair<std::wstring, std::wstring>>;
struct TextTables
{
    TextTable values;
    TextTable profiles;
    TextTable subjects;
};

std::mutex g_textsMutex;
TextTables g_texts;

TextTable BuildTable(const std::map<int, TextEntry>& entries,
                     const RCAccessControl::Translator& translate)
{
    TextTable table;
    for (const auto& entry : entries)
    {
        const std::wstring english = entry.second.english;
        const std::wstring localised =
            entry.second.stringId && translate ? translate(entry.second.stringId) : english;
        table[entry.first] = {localised, english};
    }
    return table;
}

// Before InitializeTexts ran the English texts serve in both places.
std::wstring Lookup(const TextTable& built, const std::map<int, TextEntry>& entries, int number,
                    bool localised, const wchar_t* fallback)
{
    std::lock_guard<std::mutex> lock(g_textsMutex);
    const auto found = built.find(number);
    if (found != built.end())
    {
        return localised ? found->second.first : found->second.second;
    }
    const auto entry = entries.find(number);
    return entry != entries.end() && built.empty() ? entry->second.english : fallback;
}

constexpr wchar_t kInvalidValue[] = L"Invalid access value";
}  // namespace

const std::array<RCAccessControl::WhatAccess, 11>& RCAccessControl::TransferredSubjects()
{
    static const std::array<WhatAccess, 11> subjects{
        FileTransfer,     RemoteControl,     AllowDisableRemoteInput, SwitchSides,
        ControlRemoteKL,  AllowVPN,          AllowPartnerViewDesktop, ShareMyFiles,
        ShareFilesWithMe, PrintOnMyPrinters, PrintOnRemotePrinters};
    return subjects;
}

RCAccessControl::RCAccessControl(AccessControlType profile)
    : m_profile(profile), m_values(PresetValues(profile))
{
}

int RCAccessControl::getAccess(int what) const
{
    if (what < 0 || what >= kSubjectCount)
    {
        klhelper::Log(
            klhelper::LogFormat(L"RCAccessControl::getAccess: unknown subject %1%") % what,
            klhelper::LogLevelError);
        return AccessDenied;
    }
    return HasField(what) ? m_values[static_cast<std::size_t>(what)] : AccessDenied;
}

RCAccessControl& RCAccessControl::SetAccess(WhatAccess what, int value)
{
    if (m_profile == kCustomProfile && HasField(what))
    {
        m_values[static_cast<std::size_t>(what)] = value;
    }
    return *this;
}

bool RCAccessControl::TryGetParameterID(const ParameterTable& table, WhatAccess what,
                                        std::uint8_t& parameter)
{
    const auto found = table.find(what);
    if (found == table.end())
    {
        klhelper::Log(klhelper::LogFormat(
                          L"RCAccessControl::TryGetParameterID: Unknown accessControlWhat %1%") %
                          static_cast<int>(what),
                      klhelper::LogLevelError);
        return false;
    }
    parameter = found->second;
    return true;
}

bool RCAccessControl::TryGetAccessParameterFromBCommand(const klhelper::BCommand& command,
                                                        std::uint8_t parameter, int& value)
{
    const auto read = command.GetParamInt(parameter);
    if (read.first != 4)
    {
        klhelper::Log(klhelper::LogFormat(
                          L"RCAccessControl::TryGetAccessParameterFromBCommand: No data for %1%") %
                          static_cast<int>(parameter),
                      klhelper::LogLevelVerbose);
        return false;
    }
    value = read.second;
    if (value < AccessAllowed || value > AccessDenied)
    {
        // A partner's value outside the three levels would compare as
        // looser than "allowed" (or as no level at all): it counts as denied.
        klhelper::Log(klhelper::LogFormat(L"RCAccessControl::TryGetAccessParameterFromBCommand: "
                                          L"value %1% of %2% is no access level, taken as denied") %
                          value % static_cast<int>(parameter),
                      klhelper::LogLevelWarning);
        value = AccessDenied;
    }
    return true;
}

RCAccessControl::AccessControlType RCAccessControl::ReadFromBCommand(
    const klhelper::BCommand& command, const ParameterTable& table, std::uint8_t profileParameter)
{
    const auto profile = command.GetParamUInt(profileParameter);
    if (profile.first != 4)
    {
        return kUndefinedProfile;
    }
    const AccessControlType type = static_cast<AccessControlType>(profile.second);
    if (type != kCustomProfile)
    {
        *this = RCAccessControl(type);
        return type;
    }
    m_profile = kCustomProfile;
    for (const WhatAccess what : TransferredSubjects())
    {
        std::uint8_t parameter = 0;
        int value = 0;
        if (TryGetParameterID(table, what, parameter) &&
            TryGetAccessParameterFromBCommand(command, parameter, value))
        {
            SetAccess(ReadTarget(what), value);
        }
    }
    return kCustomProfile;
}

void RCAccessControl::WriteToBCommand(klhelper::BCommand& command, const ParameterTable& table,
                                      std::uint8_t profileParameter) const
{
    command.AddParamUInt(profileParameter, static_cast<std::uint32_t>(m_profile));
    for (const WhatAccess what : TransferredSubjects())
    {
        std::uint8_t parameter = 0;
        if (TryGetParameterID(table, what, parameter))
        {
            command.AddParamUInt(parameter, static_cast<std::uint32_t>(getAccess(what)));
        }
    }
}

RCAccessControl RCAccessControl::Restrict(const RCAccessControl& other) const
{
    RCAccessControl result(kCustomProfile);
    for (const WhatAccess what : TransferredSubjects())
    {
        result.SetAccess(what, std::max(getAccess(what), other.getAccess(what)));
    }
    return result;
}

bool RCAccessControl::operator==(const RCAccessControl& other) const
{
    for (const WhatAccess what : TransferredSubjects())
    {
        if (getAccess(what) != other.getAccess(what))
        {
            return false;
        }
    }
    return m_flag == other.m_flag;
}

std::wstring RCAccessControl::ToString() const
{
    return (klhelper::LogFormat(
                L"RCAccessControl: RemoteControl='%1%', FileTransfer='%2%', ControlRemoteKL='%3%', "
                L"SwitchSides='%4%', AllowDisableRemoteInput='%5%', AllowVPN='%6%', "
                L"AllowPartnerViewDesktop='%7%', ShareMyFiles='%8%', ShareFilesWithMe='%9%', "
                L"PrintOnMyPrinters='%10%', PrintOnRemotePrinters='%11%'") %
            AccessValueToLogString(GetRemoteControl()) % AccessValueToLogString(GetFileTransfer()) %
            AccessValueToLogString(GetControlRemoteKL()) %
            AccessValueToLogString(GetSwitchSides()) %
            AccessValueToLogString(GetAllowDisableRemoteInput()) %
            AccessValueToLogString(GetAllowVPN()) %
            AccessValueToLogString(GetAllowPartnerViewDesktop()) %
            AccessValueToLogString(GetShareMyFiles()) %
            AccessValueToLogString(GetShareFilesWithMe()) %
            AccessValueToLogString(GetPrintOnMyPrinters()) %
            AccessValueToLogString(GetPrintOnRemotePrinters()))
        .Str();
}

void RCAccessControl::InitializeTexts(const Translator& translate)
{
    TextTables tables{BuildTable(kValueTexts, translate), BuildTable(kProfileTexts, translate),
                      BuildTable(kSubjectTexts, translate)};
    std::lock_guard<std::mutex> lock(g_textsMutex);
    g_texts = std::move(tables);
}

std::wstring RCAccessControl::AccessValueToString(int value)
{
    return Lookup(g_texts.values, kValueTexts, value, true, kInvalidValue);
}

std::wstring RCAccessControl::AccessValueToLogString(int value)
{
    return Lookup(g_texts.values, kValueTexts, value, false, kInvalidValue);
}

std::wstring RCAccessControl::AccessControlTypeToString(AccessControlType profile)
{
    return Lookup(g_texts.profiles, kProfileTexts, profile, true,
                  L"Invalid access control type (out of range)");
}

std::wstring RCAccessControl::WhatAccessToLogString(int what)
{
    return Lookup(g_texts.subjects, kSubjectTexts, what, false,
                  L"Invalid access control subject (out of range)");
}

// --- Settings.

namespace
{
struct ItemKeys
{
    W what;
    const wchar_t* client;  // null: not stored in this direction
    const wchar_t* server;
};

const ItemKeys kItemKeys[] = {
    {W::FileTransfer, L"AccessControl\\AC_Client_Custom_FileTransferAccess",
     L"AccessControl\\AC_Server_Custom_FileTransferAccess"},
    {W::RemoteControl, L"AccessControl\\AC_Client_Custom_RemoteControlAccess",
     L"AccessControl\\AC_Server_Custom_RemoteControlAccess"},
    {W::AllowDisableRemoteInput, L"AccessControl\\AC_Client_Custom_DisableRemoteImput",
     L"AccessControl\\AC_Server_Custom_DisableRemoteImput"},
    // The incoming direction keeps its switch-sides value under the client's
    // key name; the outgoing one keeps none.
    {W::SwitchSides, nullptr, L"AccessControl\\AC_Client_Custom_ChangeDirAllowed"},
    {W::ControlRemoteKL, L"AccessControl\\AC_Client_Custom_ControlRemoteKL",
     L"AccessControl\\AC_Server_Custom_ControlRemoteKL"},
    {W::AllowVPN, L"AccessControl\\AC_Client_Custom_AllowVPN",
     L"AccessControl\\AC_Server_Custom_AllowVPN"},
    {W::AllowPartnerViewDesktop, L"AccessControl\\AC_Client_Custom_AllowPartnerViewDesktop",
     L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop"},
    {W::ShareMyFiles, L"AccessControl\\AC_Client_Custom_ShareMyFiles",
     L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox"},
    {W::ShareFilesWithMe, L"AccessControl\\AC_Client_Custom_ShareFilesWithMe",
     L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox"},
    {W::PrintOnMyPrinters, L"AccessControl\\AC_Client_Custom_AllowToPrintOnMyPrinters",
     L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters"},
    {W::PrintOnRemotePrinters, L"AccessControl\\AC_Client_Custom_AllowToPrintOnRemotePrinters",
     L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters"}};

constexpr std::uint32_t kClientTypeInfoKey = 28;
constexpr std::uint32_t kServerTypeInfoKey = 29;

bool IsDirection(int direction)
{
    return direction == RCAccessControlSettings::Client ||
           direction == RCAccessControlSettings::Server;
}
}  // namespace

std::wstring RCAccessControlSettings::TypeKey(ClientOrServer direction)
{
    return direction == Client ? L"AccessControl\\AC_Client_AccessControlType"
                               : L"AccessControl\\AC_Server_AccessControlType";
}

std::wstring RCAccessControlSettings::ItemKey(ClientOrServer direction,
                                              RCAccessControl::WhatAccess what)
{
    for (const ItemKeys& keys : kItemKeys)
    {
        if (keys.what == what)
        {
            const wchar_t* key = direction == Client ? keys.client : keys.server;
            return key ? key : L"";
        }
    }
    return L"";
}

std::wstring RCAccessControlSettings::FlagKey(ClientOrServer direction)
{
    return direction == Client ? L"AccessControl\\AC_Client_Custom_DisableRemoteInputAtStart" : L"";
}

namespace
{
// The custom record of a direction's item keys: built from full access so
// that the switch to custom starts from defined values; every stored item
// then replaces its own, and an item the direction does not store is Denied.
RCAccessControl ReadCustomItems(RCAccessControlSettings::ClientOrServer side,
                                const RCAccessControlSettings::IntReader& readInt,
                                const RCAccessControlSettings::BoolReader& readBool)
{
    RCAccessControl record(RCAccessControl::kFullAccessProfile);
    record.SetProfile(RCAccessControl::kCustomProfile);
    for (const RCAccessControl::WhatAccess what : RCAccessControl::TransferredSubjects())
    {
        const std::wstring key = RCAccessControlSettings::ItemKey(side, what);
        record.SetAccess(what, key.empty() ? AccessDenied : readInt(key));
    }
    const std::wstring flagKey = RCAccessControlSettings::FlagKey(side);
    if (!flagKey.empty())
    {
        record.SetFlag(readBool(flagKey));
    }
    return record;
}
}  // namespace

RCAccessControl RCAccessControlSettings::LoadCustom(int direction, const IntReader& readInt,
                                                    const BoolReader& readBool)
{
    if (!IsDirection(direction))
    {
        return RCAccessControl(RCAccessControl::kDenyAllProfile);
    }
    const auto side = static_cast<ClientOrServer>(direction);
    const int type = readInt(TypeKey(side));
    if (type > RCAccessControl::kDenyAllProfile)
    {
        return RCAccessControl(RCAccessControl::kDenyAllProfile);
    }
    if (type != RCAccessControl::kCustomProfile)
    {
        return RCAccessControl(type);
    }
    return ReadCustomItems(side, readInt, readBool);
}

namespace
{
// The custom items of a direction, in the order of the key table; the flag
// follows the input item it belongs to.
void WriteCustomItems(RCAccessControlSettings::ClientOrServer side, const RCAccessControl& record,
                      const RCAccessControlSettings::IntWriter& writeInt,
                      const RCAccessControlSettings::BoolWriter& writeBool)
{
    const std::wstring flagKey = RCAccessControlSettings::FlagKey(side);
    for (const ItemKeys& keys : kItemKeys)
    {
        const wchar_t* key = side == RCAccessControlSettings::Client ? keys.client : keys.server;
        if (key)
        {
            writeInt(key, record.getAccess(keys.what));
        }
        if (keys.what == W::AllowDisableRemoteInput && !flagKey.empty())
        {
            writeBool(flagKey, record.GetFlag());
        }
    }
}
}  // namespace

void RCAccessControlSettings::SaveCustom(int direction, const RCAccessControl& record,
                                         const IntWriter& writeInt, const BoolWriter& writeBool)
{
    if (!IsDirection(direction))
    {
        return;
    }
    const auto side = static_cast<ClientOrServer>(direction);
    writeInt(TypeKey(side), record.GetProfile());
    if (record.GetProfile() == RCAccessControl::kCustomProfile)
    {
        WriteCustomItems(side, record, writeInt, writeBool);
    }
}

int ReadAccessControlType(const RCAccessControlSettings::IntReader& reader)
{
    return reader(RCAccessControlSettings::TypeKey(RCAccessControlSettings::Server));
}

RCAccessControl ReadAccessControlItems(const RCAccessControlSettings::IntReader& reader)
{
    RCAccessControl record(RCAccessControl::kFullAccessProfile);
    record.SetProfile(RCAccessControl::kCustomProfile);
    for (const ItemKeys& keys : kItemKeys)
    {
        record.SetAccess(keys.what, reader(keys.server));
    }
    return record;
}

namespace
{
RCAccessControlSettings::IntReader IntReaderOf(klhelper::ISettings* settings)
{
    return [settings](const std::wstring& key) { return settings->GetInt(key); };
}

RCAccessControlSettings::BoolReader BoolReaderOf(klhelper::ISettings* settings)
{
    return [settings](const std::wstring& key) { return settings->GetBool(key); };
}

// Every write leaves an enforced key alone and sets a key only when its
// effective value differs, so that saving an unchanged record stores
// nothing and raises no change notices.
template <typename Value, typename Getter>
void WriteIfChanged(klhelper::ISettings* settings, const std::wstring& key, Value value, Getter get)
{
    if (settings->IsEnforced(key) || (settings->*get)(key) == value)
    {
        return;
    }
    settings->SetProperty(key, value, false, klhelper::ChangedByUser);
}

RCAccessControlSettings::IntWriter IntWriterOf(klhelper::ISettings* settings)
{
    return [settings](const std::wstring& key, int value)
    { WriteIfChanged(settings, key, value, &klhelper::ISettings::GetInt); };
}

RCAccessControlSettings::BoolWriter BoolWriterOf(klhelper::ISettings* settings)
{
    return [settings](const std::wstring& key, bool value)
    { WriteIfChanged(settings, key, value, &klhelper::ISettings::GetBool); };
}
}  // namespace

RCAccessControl RCAccessControlSettings::Load(int direction, klhelper::ISettings* settings)
{
    if (!settings)
    {
        // Without settings nothing says what a partner may do here: the
        // incoming direction allows nothing.
        return RCAccessControl(direction == Client ? RCAccessControl::kFullAccessProfile
                                                   : RCAccessControl::kDenyAllProfile);
    }
    return LoadCustom(direction, IntReaderOf(settings), BoolReaderOf(settings));
}

RCAccessControl RCAccessControlSettings::LoadCustom(int direction, klhelper::ISettings* settings)
{
    if (!settings || !IsDirection(direction))
    {
        return RCAccessControl(RCAccessControl::kFullAccessProfile);
    }
    return ReadCustomItems(static_cast<ClientOrServer>(direction), IntReaderOf(settings),
                           BoolReaderOf(settings));
}

void RCAccessControlSettings::Save(int direction, const RCAccessControl& record,
                                   klhelper::ISettings* settings)
{
    if (!settings || !IsDirection(direction))
    {
        return;
    }
    const auto side = static_cast<ClientOrServer>(direction);
    IntWriterOf(settings)(TypeKey(side), record.GetProfile());
    // The service hears the new type before the items follow.
    if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
    {
        klshared::SendInfoValue(*endpoint, side == Client ? kClientTypeInfoKey : kServerTypeInfoKey,
                                record.GetProfile());
    }
    if (record.GetProfile() == RCAccessControl::kCustomProfile)
    {
        SaveCustom(direction, record, settings);
    }
}

void RCAccessControlSettings::SaveCustom(int direction, const RCAccessControl& record,
                                         klhelper::ISettings* settings)
{
    if (!settings || !IsDirection(direction))
    {
        return;
    }
    WriteCustomItems(static_cast<ClientOrServer>(direction), record, IntWriterOf(settings),
                     BoolWriterOf(settings));
}

}  // namespace klclientbase
