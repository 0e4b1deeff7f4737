#include "core/master/ReportParameterTable.h"

#include <limits>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
namespace
{

struct TableRow
{
    ReportValueKind kind;
    const wchar_t* name;  // null where a number has no parameter
};

// Position in this list is the parameter number.
const TableRow kRows[] = {
    {ReportValueKind::Number32, L"ActionID"},
    {ReportValueKind::Number32, L"QuorlixID"},
    {ReportValueKind::SmallNumber, L"VersionMajor"},
    {ReportValueKind::SmallNumber, L"VersionMinor"},
    {ReportValueKind::Number32, L"VersionBuild"},
    {ReportValueKind::SmallNumber, L"Module"},
    {ReportValueKind::Flag, nullptr},  // 6: not assigned
    {ReportValueKind::CodeText, L"KLLanguage"},
    {ReportValueKind::CodeText, L"WindowsLanguage"},
    {ReportValueKind::ShortText, L"WindowsCountry"},
    {ReportValueKind::Number32, L"WindowsVersion"},
    {ReportValueKind::Flag, L"UserIsAdministrator"},
    {ReportValueKind::SmallNumber, L"NumberOfMonitors"},
    {ReportValueKind::Flag, L"VPNInstalled"},
    {ReportValueKind::Flag, L"ListenOnPort80"},
    {ReportValueKind::Flag, L"ListenOnPort5938"},
    {ReportValueKind::SmallNumber, L"ProxySettings"},
    {ReportValueKind::Flag, L"BuddyListLoggedIn"},
    {ReportValueKind::Flag, L"BuddyListAutologin"},
    {ReportValueKind::Flag, L"AutoStartAsService"},
    {ReportValueKind::Flag, L"MimimizeToTray"},
    {ReportValueKind::Flag, L"PermanentPassword"},
    {ReportValueKind::SmallNumber, L"PasswordStrength"},
    {ReportValueKind::Flag, L"OptionsOnlyAdmin"},
    {ReportValueKind::Flag, L"BuddyChatUsed"},
    {ReportValueKind::Flag, L"BlacklistUsed"},
    {ReportValueKind::Flag, L"WhitelistUsed"},
    {ReportValueKind::Flag, L"TapbridgeButtonDisabled"},
    {ReportValueKind::SmallNumber, L"AccessControlOutgoing"},
    {ReportValueKind::SmallNumber, L"AccessControlIncoming"},
    {ReportValueKind::Flag, L"DisplayNameUsed"},
    {ReportValueKind::Flag, L"AliasesForIDs"},
    {ReportValueKind::SmallNumber, L"SessionType"},
    {ReportValueKind::SmallNumber, L"ConnectionType"},
    {ReportValueKind::Number32, L"TimeoutSecs"},
    {ReportValueKind::Number32, L"ConnectionDuration"},
    {ReportValueKind::Flag, L"ConnectionSmartAccess"},
    {ReportValueKind::Flag, L"ConnectionTapbridgeButton"},
    {ReportValueKind::Flag, L"VPNUsed"},
    {ReportValueKind::Flag, L"SessionRecorded"},
    {ReportValueKind::Flag, L"SessionChatUsed"},
    {ReportValueKind::Flag, L"WhiteboardUsed"},
    {ReportValueKind::Flag, L"CtrlAltDelUsed"},
    {ReportValueKind::Flag, L"RemoteSystemInfoUsed"},
    {ReportValueKind::Flag, L"RemoteResolutionChanged"},
    {ReportValueKind::Flag, L"RemoteRebootUsed"},
    {ReportValueKind::Flag, L"RemoteLogoffUsed"},
    {ReportValueKind::Flag, L"RemoteUpdateUsed"},
    {ReportValueKind::Flag, L"RemoteSafeRebootUsed"},
    {ReportValueKind::Flag, L"DirectionWasChanged"},
    {ReportValueKind::Flag, L"FiletransferUsed"},
    {ReportValueKind::Flag, L"PresentationPaused"},
    {ReportValueKind::SmallNumber, L"ConcurrentRCSessions"},
    {ReportValueKind::SmallNumber, L"ConcurrentPRSessions"},
    {ReportValueKind::Flag, L"IsWebConnector"},
    {ReportValueKind::Flag, L"SingleWindowSelected"},
    {ReportValueKind::Flag, L"WindowsAuthUsed"},
    {ReportValueKind::SmallNumber, L"QualityMode"},
    {ReportValueKind::SmallNumber, L"ClientScaling"},
    {ReportValueKind::Flag, L"AmazonDemo"},
    {ReportValueKind::Flag, L"EnableInputInPres"},
    {ReportValueKind::Flag, L"DesktopNotAvailable"},
    {ReportValueKind::Flag, L"ConnectDeniedInvisible"},
    {ReportValueKind::Flag, L"ConnectDeniedWrongVersion"},
    {ReportValueKind::Flag, L"VoipSent"},
    {ReportValueKind::Flag, L"VideoSent"},
    {ReportValueKind::Flag, L"TelConPinRequest"},
    {ReportValueKind::Flag, L"AppSelSetInOptions"},
    {ReportValueKind::Flag, L"AppSelUsedInSession"},
    {ReportValueKind::Flag, L"ServerControlShown"},
    {ReportValueKind::Flag, L"VideoCamIsPresent"},
    {ReportValueKind::Flag, L"SpeakersPresent"},
    {ReportValueKind::Flag, L"MicrophonePresent"},
    {ReportValueKind::Flag, L"MultiUserSupport"},
    {ReportValueKind::Flag, L"ListenOnPort443"},
    {ReportValueKind::Number16, L"ReconnectsPerformed"},
    {ReportValueKind::SmallNumber, L"EndSessionReason"},
    {ReportValueKind::Flag, L"SessionGracefullyClosed"},
    {ReportValueKind::Flag, L"LockWorkStation"},
    {ReportValueKind::Flag, L"ListenPort80Deactivated"},
    {ReportValueKind::Flag, L"DragNDropFiletransfer"},
    {ReportValueKind::Flag, L"AddPartnerButtonUsed"},
    {ReportValueKind::SmallNumber, L"KAConnectionMode"},
    {ReportValueKind::Flag, L"CPHWithAccount"},
    {ReportValueKind::Flag, L"CPHWithDisclamer"},
    {ReportValueKind::Flag, L"BlackWhitelistAccounts"},
    {ReportValueKind::Flag, L"MonitorDriverInstalled"},
    {ReportValueKind::Flag, L"OptionsPasswordSafe"},
    {ReportValueKind::Flag, L"ProxyFoundInPAC"},
    {ReportValueKind::Flag, L"ChatToMachineDisabled"},
    {ReportValueKind::Flag, L"ChatToMachineUsed"},
    {ReportValueKind::Flag, L"RemoteRebootReconnect"},
    {ReportValueKind::Flag, L"RemoteAccessWizardUsed"},
    {ReportValueKind::Flag, L"RemoteAccessWizardAccountCreated"},
    {ReportValueKind::SmallNumber, L"RemoteAccessWizardAccountCreatedVia"},
    {ReportValueKind::Flag, L"RemoteAccessWizardAddedComputerToAccount"},
    {ReportValueKind::SmallNumber, L"PreferredConnectionMode"},
    {ReportValueKind::Flag, L"UseOldPresentationMode"},
    {ReportValueKind::SmallNumber, L"UDPLocalNAT"},
    {ReportValueKind::SmallNumber, L"UDPRemoteNAT"},
    {ReportValueKind::SmallNumber, L"UDPPingVersion"},
    {ReportValueKind::Number16, L"UDPExternalPort"},
    {ReportValueKind::Number16, L"LocalScreenWidth"},
    {ReportValueKind::Number16, L"LocalScreenHeight"},
    {ReportValueKind::LongText, L"AndroidModel"},
    {ReportValueKind::Flag, L"UseUDP"},
    {ReportValueKind::Flag, L"UDPoverLAN"},
    {ReportValueKind::Number32, L"BandWidth"},
    {ReportValueKind::Number16, L"Latency"},
    {ReportValueKind::CodeText, L"Platform"},
    {ReportValueKind::Flag, L"RDPSession"},
    {ReportValueKind::SmallNumber, L"OSType"},
    {ReportValueKind::Flag, L"UDPHeartbeatLost"},
    {ReportValueKind::SmallNumber, L"PassiveConnectionType"},
    {ReportValueKind::Flag, L"PresAutostart"},
    {ReportValueKind::LongText, L"MachineIdentifier"},
    {ReportValueKind::SmallNumber, L"MaxUDPPunches"},
    {ReportValueKind::SmallNumber, L"ScamBlockerResult"},
    {ReportValueKind::Number32, L"SendFileNumberOfFiles"},
    {ReportValueKind::Flag, L"ClientTabsEnabled"},
    {ReportValueKind::LongText, L"SdkSupportedAppIdentifier"},
    {ReportValueKind::LongText, L"SdkToken"},
    {ReportValueKind::Number32, L"SupporterAccountId"},
    {ReportValueKind::LongText, L"SdkVendorIdentifier"},
    {ReportValueKind::SmallNumber, L"UdpReestablishmentAttempts"},
    {ReportValueKind::SmallNumber, L"UdpToRouterStatus"},
    {ReportValueKind::Number32, L"RouterActiveDuration"},
    {ReportValueKind::Number32, L"UdpActiveDuration"},
    {ReportValueKind::Number32, L"UdpToRouterActiveDuration"},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == ReportParameterTable::kHighestNumber + 1,
              "one row per parameter number");

bool IsNumberKind(ReportValueKind kind)
{
    return static_cast<std::uint32_t>(kind) <=
           static_cast<std::uint32_t>(ReportValueKind::Number64);
}

bool InRange(ReportValueKind kind, std::int64_t value)
{
    switch (kind)
    {
        case ReportValueKind::Flag:
            return value == 0 || value == 1;
        case ReportValueKind::SmallNumber:
            return value >= 0 && value <= 255;
        case ReportValueKind::Number16:
            return value >= std::numeric_limits<std::int16_t>::min() &&
                   value <= std::numeric_limits<std::int16_t>::max();
        case ReportValueKind::Number32:
            return value >= std::numeric_limits<std::int32_t>::min() &&
                   value <= std::numeric_limits<std::int32_t>::max();
        case ReportValueKind::Number64:
            return true;
        default:
            return false;
    }
}

}  // namespace

ReportParameterTable::ReportParameterTable()
{
    m_entries.reserve(kHighestNumber + 1);
    std::uint32_t number = 0;
    for (const TableRow& row : kRows)
    {
        m_entries.push_back({number++, row.kind, row.name != nullptr ? row.name : L""});
    }
}

const ReportParameterTable& ReportParameterTable::Instance()
{
    static const ReportParameterTable table;
    return table;
}

const ReportParameterEntry* ReportParameterTable::Find(std::uint32_t number) const
{
    if (number > kHighestNumber || m_entries[number].name.empty())
    {
        return nullptr;
    }
    return &m_entries[number];
}

bool ReportParameterTable::AcceptsNumber(std::uint32_t number, std::int64_t value) const
{
    const ReportParameterEntry* entry = Find(number);
    return entry != nullptr && IsNumberKind(entry->kind) && InRange(entry->kind, value);
}

bool ReportParameterTable::AcceptsText(std::uint32_t number, const std::wstring& text) const
{
    const ReportParameterEntry* entry = Find(number);
    return entry != nullptr && text.size() <= TextLimit(entry->kind);
}

std::size_t ReportParameterTable::TextLimit(ReportValueKind kind)
{
    switch (kind)
    {
        case ReportValueKind::ShortText:
            return 2;
        case ReportValueKind::LongText:
            return 1000;
        case ReportValueKind::CodeText:
            return 10;
        default:
            return 0;
    }
}

BCommand ReportParameterTable::CreateReportCommand()
{
    return BCommand(kReportCommandType, kReportCommandClass, nullptr);
}

bool ReportParameterTable::AddNumberToReport(BCommand& report, std::uint32_t number,
                                             std::int64_t value) const
{
    if (!AcceptsNumber(number, value))
    {
        return false;
    }
    if (value == 0)
    {
        return true;
    }
    std::uint8_t bytes[8] = {};
    std::int32_t width = 0;
    switch (Find(number)->kind)
    {
        case ReportValueKind::Flag:
        case ReportValueKind::SmallNumber:
            bytes[0] = static_cast<std::uint8_t>(value);
            width = 1;
            break;
        case ReportValueKind::Number16:
            WriteLE16(bytes, static_cast<std::uint16_t>(value));
            width = 2;
            break;
        case ReportValueKind::Number32:
            WriteLE32(bytes, static_cast<std::uint32_t>(value));
            width = 4;
            break;
        default:
            WriteLE64(bytes, static_cast<std::uint64_t>(value));
            width = 8;
            break;
    }
    report.AddParam(static_cast<std::uint8_t>(number), bytes, width);
    return true;
}

bool ReportParameterTable::AddTextToReport(BCommand& report, std::uint32_t number,
                                           const std::wstring& text) const
{
    if (!AcceptsText(number, text))
    {
        return false;
    }
    if (!text.empty())
    {
        report.AddParam(static_cast<std::uint8_t>(number), text);
    }
    return true;
}

}  // namespace klhelper
