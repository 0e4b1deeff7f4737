#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace klhelper
{

class BCommand;

// How the value of a report parameter is checked and written.
enum class ReportValueKind : std::uint32_t
{
    Flag = 0,         // 0 or 1; 1 byte
    SmallNumber = 1,  // 0 to 255; 1 byte
    Number16 = 2,     // signed 16-bit; 2 bytes little-endian
    Number32 = 3,     // signed 32-bit; 4 bytes little-endian
    Number64 = 4,     // signed 64-bit; 8 bytes little-endian
    ShortText = 5,    // at most 2 characters; UTF-16LE with a zero unit
    LongText = 6,     // at most 1000 characters
    CodeText = 7      // at most 10 characters
};

// The numbers of the facts reported about the installation and each
// session; information values and the report command carry the number only.
enum class ReportParameter : std::uint8_t
{
    ActionID = 0,
    QuorlixID = 1,
    VersionMajor = 2,
    VersionMinor = 3,
    VersionBuild = 4,
    Module = 5,
    KLLanguage = 7,
    WindowsLanguage = 8,
    WindowsCountry = 9,
    WindowsVersion = 10,
    UserIsAdministrator = 11,
    NumberOfMonitors = 12,
    VPNInstalled = 13,
    ListenOnPort80 = 14,
    ListenOnPort5938 = 15,
    ProxySettings = 16,
    BuddyListLoggedIn = 17,
    BuddyListAutologin = 18,
    AutoStartAsService = 19,
    MimimizeToTray = 20,
    PermanentPassword = 21,
    PasswordStrength = 22,
    OptionsOnlyAdmin = 23,
    BuddyChatUsed = 24,
    BlacklistUsed = 25,
    WhitelistUsed = 26,
    TapbridgeButtonDisabled = 27,
    AccessControlOutgoing = 28,
    AccessControlIncoming = 29,
    DisplayNameUsed = 30,
    AliasesForIDs = 31,
    SessionType = 32,
    ConnectionType = 33,
    TimeoutSecs = 34,
    ConnectionDuration = 35,
    ConnectionSmartAccess = 36,
    ConnectionTapbridgeButton = 37,
    VPNUsed = 38,
    SessionRecorded = 39,
    SessionChatUsed = 40,
    WhiteboardUsed = 41,
    CtrlAltDelUsed = 42,
    RemoteSystemInfoUsed = 43,
    RemoteResolutionChanged = 44,
    RemoteRebootUsed = 45,
    RemoteLogoffUsed = 46,
    RemoteUpdateUsed = 47,
    RemoteSafeRebootUsed = 48,
    DirectionWasChanged = 49,
    FiletransferUsed = 50,
    PresentationPaused = 51,
    ConcurrentRCSessions = 52,
    ConcurrentPRSessions = 53,
    IsWebConnector = 54,
    SingleWindowSelected = 55,
    WindowsAuthUsed = 56,
    QualityMode = 57,
    ClientScaling = 58,
    AmazonDemo = 59,
    EnableInputInPres = 60,
    DesktopNotAvailable = 61,
    ConnectDeniedInvisible = 62,
    ConnectDeniedWrongVersion = 63,
    VoipSent = 64,
    VideoSent = 65,
    TelConPinRequest = 66,
    AppSelSetInOptions = 67,
    AppSelUsedInSession = 68,
    ServerControlShown = 69,
    VideoCamIsPresent = 70,
    SpeakersPresent = 71,
    MicrophonePresent = 72,
    MultiUserSupport = 73,
    ListenOnPort443 = 74,
    ReconnectsPerformed = 75,
    EndSessionReason = 76,
    SessionGracefullyClosed = 77,
    LockWorkStation = 78,
    ListenPort80Deactivated = 79,
    DragNDropFiletransfer = 80,
    AddPartnerButtonUsed = 81,
    KAConnectionMode = 82,
    CPHWithAccount = 83,
    CPHWithDisclamer = 84,
    BlackWhitelistAccounts = 85,
    MonitorDriverInstalled = 86,
    OptionsPasswordSafe = 87,
    ProxyFoundInPAC = 88,
    ChatToMachineDisabled = 89,
    ChatToMachineUsed = 90,
    RemoteRebootReconnect = 91,
    RemoteAccessWizardUsed = 92,
    RemoteAccessWizardAccountCreated = 93,
    RemoteAccessWizardAccountCreatedVia = 94,
    RemoteAccessWizardAddedComputerToAccount = 95,
    PreferredConnectionMode = 96,
    UseOldPresentationMode = 97,
    UDPLocalNAT = 98,
    UDPRemoteNAT = 99,
    UDPPingVersion = 100,
    UDPExternalPort = 101,
    LocalScreenWidth = 102,
    LocalScreenHeight = 103,
    AndroidModel = 104,
    UseUDP = 105,
    UDPoverLAN = 106,
    BandWidth = 107,
    Latency = 108,
    Platform = 109,
    RDPSession = 110,
    OSType = 111,
    UDPHeartbeatLost = 112,
    PassiveConnectionType = 113,
    PresAutostart = 114,
    MachineIdentifier = 115,
    MaxUDPPunches = 116,
    ScamBlockerResult = 117,
    SendFileNumberOfFiles = 118,
    ClientTabsEnabled = 119,
    SdkSupportedAppIdentifier = 120,
    SdkToken = 121,
    SupporterAccountId = 122,
    SdkVendorIdentifier = 123,
    UdpReestablishmentAttempts = 124,
    UdpToRouterStatus = 125,
    RouterActiveDuration = 126,
    UdpActiveDuration = 127,
    UdpToRouterActiveDuration = 128,
};

struct ReportParameterEntry
{
    std::uint32_t number = 0;
    ReportValueKind kind = ReportValueKind::Flag;
    std::wstring name;
};

// The process-wide table of report parameters 0 to 128, read-only once
// built (any thread may read it). Number 6 has no parameter: it accepts no
// value and is never reported.
class ReportParameterTable
{
public:
    static constexpr std::uint32_t kHighestNumber = 128;
    static constexpr std::uint8_t kReportCommandType = 37;
    static constexpr std::uint8_t kReportCommandClass = 3;

    static const ReportParameterTable& Instance();

    // Null for a number without a parameter.
    const ReportParameterEntry* Find(std::uint32_t number) const;
    const ReportParameterEntry* Find(ReportParameter parameter) const
    {
        return Find(static_cast<std::uint32_t>(parameter));
    }

    // A number fits kinds 0 to 4 within their ranges; a text fits when it is
    // no longer than the kind's limit (0 for the number kinds).
    bool AcceptsNumber(std::uint32_t number, std::int64_t value) const;
    bool AcceptsText(std::uint32_t number, const std::wstring& text) const;
    static std::size_t TextLimit(ReportValueKind kind);

    // The empty report command (type 37, class 3).
    static BCommand CreateReportCommand();
    // Writes the value as parameter `number` in its kind's width, replacing
    // one already there; 0 writes nothing. False, and nothing written, when
    // the kind does not accept the value.
    bool AddNumberToReport(BCommand& report, std::uint32_t number, std::int64_t value) const;
    // The text as UTF-16LE with its zero unit; an empty text writes nothing.
    bool AddTextToReport(BCommand& report, std::uint32_t number, const std::wstring& text) const;

private:
    ReportParameterTable();

    std::vector<ReportParameterEntry> m_entries;  // indexed by number; 6 has an empty name
};

}  // namespace klhelper
