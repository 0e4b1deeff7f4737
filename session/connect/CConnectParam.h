#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/Int64Id.h"
#include "core/identity/SessionIdentifier.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "session/connect/IncomingLoginValues.h"
#include "session/connect/NearbyAccess.h"
#include "session/connect/OutgoingConnectValues.h"
#include "settings/records/RCAccessControl.h"
#include "settings/records/TQualitySettingsStruct.h"

namespace klmultimedia
{
class MultiMediaChannels;
}

namespace klshared
{

class CConnectionSettings;
class CParticipantManager;
class ISessionManager;

// How a session was asked for: 1 remote control, 5 file transfer, 6 VPN,
// 7 session player, 9 meeting, 10 remote support.
using TConnectionMode = std::uint32_t;
constexpr TConnectionMode kRemoteControlConnection = 1;
constexpr TConnectionMode kFileTransferConnection = 5;
constexpr TConnectionMode kSessionPlayerConnection = 7;
constexpr TConnectionMode kMeetingConnection = 9;
constexpr TConnectionMode kRemoteSupportConnection = 10;
// How a connection was started (1 to 7).
using TConnectionStartType = std::uint32_t;

// What the partner announced before the login.
struct PartnerConnectRecord
{
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::string text;
    klhelper::ByteArrayTuple data;
    std::uint32_t d = 0;
    std::wstring name;  // the partner's display name in confirmation questions
};

// One telephone dial-in entry of a meeting's conference call.
struct ConferencePhoneNumber
{
    // The places of the four texts in `texts`, in their wire order.
    enum Text : std::size_t
    {
        kCountryName = 0,
        kDialCode = 1,
        kTelephoneNumber = 2,
        kNote = 3
    };

    std::int32_t number = 0;  // the country ID
    std::wstring texts[4];
    std::int32_t value = 0;
};

// The smallest client capacities of a session's last bandwidth report.
struct BandwidthRecord
{
    bool valid = false;
    std::uint32_t smallestCapacity = 0;
    std::int32_t smallestSecondValue = 0;
};

// What the service's session information of an incoming session carries
// beyond the fields above, stored as received.
struct IncomingSessionValues
{
    std::uint32_t value8 = 0;
    std::uint32_t value12 = 0;
    std::uint32_t value18 = 0;
    bool flag10 = false;
    // Not 0 for instant-support sessions: the partner then stays out of the
    // recently used partners at the session's end.
    std::uint32_t instantSupportFlags = 0;
    // The partner's capability bits (0x20: it takes remote audio).
    std::uint32_t partnerCapabilities = 0;
    // The partner's participant identifier (invalid in meetings).
    std::int64_t partnerParticipant = 0;
};

// The value pair that is read and written only under its own mutex.
struct SharedValue
{
    std::uint64_t first = 0;
    std::uint32_t second = 0;
};

// Everything the interface knows about one session: the partner, how the
// connection was asked for and negotiated, the connection mode, the display
// quality, the access profile, the participant manager and the meeting or
// support session it belongs to. Shared by every object of the session and
// made only through the two factories; when the last holder lets go, the
// destructor appends a line to the outgoing connection log.
//
// Threads: the session's objects read and write the fields from the main
// thread, the login threads and the IPC thread in the order of the session's
// set-up; only the shared value has a lock. The quality-changed slots run on
// the thread that replaces the quality settings and may not destroy the
// object.
class CConnectParam : public std::enable_shared_from_this<CConnectParam>
{
public:
    using QualityChangedSlot =
        std::function<void(const TQualitySettingsStruct& old, const TQualitySettingsStruct& now)>;

    ~CConnectParam();
    CConnectParam(const CConnectParam&) = delete;
    CConnectParam& operator=(const CConnectParam&) = delete;

    // Stores the mode; 1 and 9 load the quality settings of remote control
    // ("Remote_") or presentations ("Pres_") from the client settings and
    // raise the quality-changed signal, 9 also marks a meeting session.
    void SetConnectionMode(TConnectionMode mode);
    TConnectionMode GetConnectionMode() const { return connectionMode; }

    // The quality mode of the connection settings' choice while
    // useConnectionQuality is set and a choice exists, else the settings'.
    std::uint32_t GetEffectiveQualityMode() const;
    // Whether one of the three partner codes (a value above 10 carries its
    // code above 10,000) is 2, 3 or 9.
    bool HasPartnerCode() const;
    // A partner of major version 9 or lower, outside meetings.
    bool IsPartnerVersionOld() const;

    const TQualitySettingsStruct& GetQualitySettings() const { return qualitySettings; }
    // Replaces the settings and raises the quality-changed signal.
    void SetQualitySettings(const TQualitySettingsStruct& settings);
    boost::signals2::connection ConnectQualityChanged(QualityChangedSlot slot);

    void SetSharedValue(const SharedValue& value);
    SharedValue GetSharedValue() const;
    // Under the connect parameters' own lock: the reporting thread writes
    // while the windows read.
    void SetBandwidthRecord(const BandwidthRecord& record);
    BandwidthRecord GetBandwidthRecord() const;
    bool GetModeChangedFlag() const { return modeChanged; }
    void SetModeChangedFlag(bool flag) { modeChanged = flag; }
    bool HasModeChangeOrItems() const { return !pendingItems.empty() || modeChanged; }

    const std::shared_ptr<CParticipantManager>& GetParticipantManager() const
    {
        return participantManager;
    }
    const std::shared_ptr<CConnectionSettings>& GetConnectionSettings() const
    {
        return connectionSettings;
    }

    // --- Fields, in the order of the record.
    std::wstring partnerIDText;
    std::wstring password;
    std::wstring connectDataText;
    TQualitySettingsStruct qualitySettings;
    bool useConnectionQuality = true;
    // Profile 9 stands for the configured profile until the login puts it in.
    klclientbase::RCAccessControl accessControl{klclientbase::RCAccessControl::kUndefinedProfile};
    // What the partner's login said of remote support: its flags (with 4
    // set they replace the ones the partner sends in its session request)
    // and its capability value (bits 8 to 17 name module types).
    std::uint64_t remoteSupportFlags = 0;
    std::uint64_t remoteSupportCapabilities = 0;
    PartnerConnectRecord partnerConnectRecord;
    NearbyAccess nearbyAccess;
    std::int32_t requestedModeMarker = 0;
    klhelper::Int64Id reference64 = klhelper::kInt64IdZero;
    bool connectFlag10 = false;
    bool testConnection = false;
    bool partnerFlag13 = false;
    std::uint32_t partnerID = 0;
    std::uint32_t partnerValue23 = 0;
    std::uint32_t historyValue1 = 0;
    std::wstring partnerName;
    std::wstring partnerText4;
    std::uint32_t historyValue2 = 0;
    std::string partnerNarrowText;
    std::uint32_t reportValue6 = 0;
    std::uint32_t reportValue9 = 0;
    bool historyFlag = false;
    std::int32_t partnerVersionMajor = 0;
    std::int32_t partnerVersionMinor = 0;
    std::uint32_t partnerCodes[3] = {0, 0, 0};
    std::uint32_t partnerValue12OfStart = 0;
    bool lanConnection = false;
    std::uint32_t partnerValue9 = 0;
    std::uint32_t sessionID = 0;
    std::uint32_t connectValue24 = 0;
    bool oldPartnerVersion = false;
    std::wstring connectText11;
    std::wstring storedLoginText;
    bool filledFromConnectData = false;
    std::wstring clientGUID;
    std::wstring partnerInfoText12;
    TConnectionStartType connectionStartType = 0;
    bool useStoredPassword = false;
    std::uint32_t loginTokenValue = 0;
    std::wstring loginTokenText;
    bool partnerFlag14 = false;
    // (participant manager: GetParticipantManager)
    bool unusedFlag47 = false;
    bool writeLog = false;
    boost::posix_time::ptime startTime;
    klhelper::MeetingIdentifier meetingIdentifier{std::wstring()};
    std::wstring meetingPassword;
    std::uint32_t meetingOptionBits = 0;
    bool meetingSession = false;
    std::uint32_t connectValue25 = 0;
    std::wstring partnerText25;
    // (connection settings: GetConnectionSettings)
    // The session's media channels, made and read by the session endpoint.
    std::shared_ptr<klmultimedia::MultiMediaChannels> audioVideoChannels;
    // Own camera video is sent in this session; set and read by the video
    // widget only (on the main thread).
    bool videoSending = false;
    std::vector<ConferencePhoneNumber> conferencePhoneNumbers;
    std::wstring conferenceSessionNumber;
    std::wstring conferenceText;
    std::int32_t conferenceCallType = 4;
    bool conferenceFlag5 = false;
    bool cameraSending = false;
    std::uint32_t partnerValue11 = 0;
    std::uint32_t partnerValue12 = 0;
    std::uint32_t ownValue12 = 0;
    klhelper::SupportSessionIdentifier supportSession;
    std::uint32_t supportKind = 0;
    std::uint32_t partnerValue15 = 0;
    std::uint32_t partnerValue16 = 255;
    std::uint32_t startValue22Length = 0;
    std::uint32_t startValue22 = 0;
    bool unusedFlag73 = false;
    bool accessKeyFlag = false;
    std::int32_t accessKey = -1;
    std::uint64_t partnerValue23Login = 0;
    std::shared_ptr<void> unusedObject76;
    bool authenticationRejected = false;
    TConnectionMode connectionMode = 0;
    // (shared value and its mutex: Get/SetSharedValue)
    bool modeChanged = false;
    std::vector<std::shared_ptr<void>> pendingItems;
    // Start parameter 14: the network side asked this side's login server
    // to run the login (meeting joins); clear on the connecting side.
    bool serverLoginFlag = false;
    // The partner synchronises participants with this side: its controller
    // waits for the participant manager before it reads commands. Filled by
    // the login from the partner's information.
    bool participantSynchronisation = false;
    // 2 once the session came into being through a change of direction.
    std::uint32_t directionChanged = 0;
    // The interface made these for a session the network side started
    // (session-change command) rather than for a login of its own.
    bool createdByInterface = false;
    OutgoingConnectValues outgoing;
    IncomingLoginValues incoming;
    IncomingSessionValues incomingSession;
    // The service asked the interface to leave the partner's commands of
    // this session alone: the incoming session then stays connected but
    // inert. Written by the service's link thread, read by the session's.
    std::atomic<bool> ignoreCommands{false};
    // The session carries data over registered streams; without them the
    // classic file transfer routes its commands in the legacy form.
    bool dataOverStreams = false;

private:
    friend std::shared_ptr<CConnectParam> CreateConnectParam(ISessionManager* manager,
                                                             bool writeLog);
    struct Signals;

    CConnectParam();
    void WriteConnectionLog() const;

    const std::shared_ptr<CParticipantManager> participantManager;
    const std::shared_ptr<CConnectionSettings> connectionSettings;
    mutable std::mutex m_sharedValueMutex;
    SharedValue m_sharedValue;
    BandwidthRecord m_bandwidth;
    const std::unique_ptr<Signals> m_signals;
};

// A new record, listed weakly with the manager's connect-parameter list
// (when a manager is given), with the write-log flag and the participant
// manager's link back to it.
std::shared_ptr<CConnectParam> CreateConnectParam(ISessionManager* manager, bool writeLog);
// The same for a connection the user starts: the partner ID text and the
// mode first; every mode but the session player (7) writes the log.
std::shared_ptr<CConnectParam> CreateConnectParamForMode(const std::wstring& partnerIDText,
                                                         TConnectionMode mode,
                                                         ISessionManager* manager);

}  // namespace klshared
