#include "session/connect/CConnectParam.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/signals2/signal.hpp>

#include "core/files/HelperFuncs.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/SessionTypeName.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/TimeUtils.h"
#include "platform/user/UserInfo.h"
#include "session/connect/CConnectParamClock.h"
#include "session/connect/CConnectionSettings.h"
#include "session/connect/ISessionManager.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{
namespace
{
constexpr TConnectionMode kRemoteControlMode = 1;
constexpr TConnectionMode kSessionPlayerMode = 7;
constexpr TConnectionMode kMeetingMode = 9;
constexpr wchar_t kTestPartnerID[] = L"12345";
constexpr wchar_t kLogTimeFormat[] = L"%d-%m-%Y %H:%M:%S";

std::wstring LocalUserName()
{
    return klhelper::Utf8ToWString(klplatform::UserInfo::Create()->UserName());
}
}  // namespace

struct CConnectParam::Signals
{
    boost::signals2::signal<void(const TQualitySettingsStruct&, const TQualitySettingsStruct&)>
        qualityChanged;
};

CConnectParam::CConnectParam()
    : startTime(ConnectParamNow()),
      participantManager(std::make_shared<CParticipantManager>()),
      connectionSettings(std::make_shared<CConnectionSettings>()),
      m_signals(std::make_unique<Signals>())
{
}

CConnectParam::~CConnectParam()
{
    try
    {
        WriteConnectionLog();
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"CConnectParam::~CConnectParam: connection log", error);
    }
}

void CConnectParam::WriteConnectionLog() const
{
    const std::shared_ptr<UserSettings> settings = GetUserSettings();
    if (testConnection || partnerIDText == kTestPartnerID || !writeLog || !settings ||
        !settings->GetBool(L"LogOutgoingConnections") || clientGUID.empty())
    {
        return;
    }
    std::wstring firstColumn;
    if (partnerID != 0)
    {
        firstColumn = std::to_wstring(partnerID);
    }
    else if (lanConnection)
    {
        firstColumn = partnerIDText;
    }
    else
    {
        return;
    }
    const std::wstring separator = L"  ";
    // The line ends without a line feed: the next line's leading one ends it.
    const std::wstring line =
        L"\n" + firstColumn + separator +
        klhelper::TimeUtils::Time2String(startTime, kLogTimeFormat, true) + separator +
        klhelper::TimeUtils::Time2String(ConnectParamNow(), kLogTimeFormat, true) + separator +
        LocalUserName() + separator + klclientbase::GetSessionTypeName(connectionMode, true) +
        separator + clientGUID;
    const std::wstring folder =
        klhelper::IsEditionModule5() ? klhelper::GetBundlePath() : klhelper::GetUserLogDirectory();
    klhelper::HelperFuncs::WriteToFile(folder, L"Connections.txt", line);
}

void CConnectParam::SetConnectionMode(TConnectionMode mode)
{
    connectionMode = mode;
    if (mode != kRemoteControlMode && mode != kMeetingMode)
    {
        return;
    }
    if (mode == kMeetingMode)
    {
        meetingSession = true;
    }
    const std::shared_ptr<UserSettings> settings = GetUserSettings();
    if (!settings)
    {
        return;
    }
    SetQualitySettings(LoadQualitySettings(*settings, mode == kRemoteControlMode
                                                          ? TQualitySettingsKeys::RemoteControl()
                                                          : TQualitySettingsKeys::Presentation()));
}

void CConnectParam::SetQualitySettings(const TQualitySettingsStruct& settings)
{
    const TQualitySettingsStruct old = qualitySettings;
    qualitySettings = settings;
    m_signals->qualityChanged(old, qualitySettings);
}

boost::signals2::connection CConnectParam::ConnectQualityChanged(QualityChangedSlot slot)
{
    return m_signals->qualityChanged.connect(std::move(slot));
}

std::uint32_t CConnectParam::GetEffectiveQualityMode() const
{
    std::uint32_t mode = 0;
    if (useConnectionQuality && connectionSettings->TryGetQualityMode(mode))
    {
        return mode;
    }
    return qualitySettings.QualityMode;
}

bool CConnectParam::HasPartnerCode() const
{
    for (std::uint32_t code : partnerCodes)
    {
        if (code > 10)
        {
            code /= 10000;
        }
        if (code == 2 || code == 3 || code == 9)
        {
            return true;
        }
    }
    return false;
}

bool CConnectParam::IsPartnerVersionOld() const
{
    return partnerVersionMajor <= 9 && connectionMode != kMeetingMode;
}

void CConnectParam::SetSharedValue(const SharedValue& value)
{
    std::lock_guard<std::mutex> lock(m_sharedValueMutex);
    m_sharedValue = value;
}

SharedValue CConnectParam::GetSharedValue() const
{
    std::lock_guard<std::mutex> lock(m_sharedValueMutex);
    return m_sharedValue;
}

void CConnectParam::SetBandwidthRecord(const BandwidthRecord& record)
{
    std::lock_guard<std::mutex> lock(m_sharedValueMutex);
    m_bandwidth = record;
}

BandwidthRecord CConnectParam::GetBandwidthRecord() const
{
    std::lock_guard<std::mutex> lock(m_sharedValueMutex);
    return m_bandwidth;
}

std::shared_ptr<CConnectParam> CreateConnectParam(ISessionManager* manager, bool writeLog)
{
    std::shared_ptr<CConnectParam> connectParam(new CConnectParam());
    if (manager)
    {
        manager->GetConnectionParamManager()->Add(connectParam);
    }
    connectParam->writeLog = writeLog;
    connectParam->GetParticipantManager()->SetConnectParam(connectParam);
    return connectParam;
}

std::shared_ptr<CConnectParam> CreateConnectParamForMode(const std::wstring& partnerIDText,
                                                         TConnectionMode mode,
                                                         ISessionManager* manager)
{
    std::shared_ptr<CConnectParam> connectParam =
        CreateConnectParam(manager, mode != kSessionPlayerMode);
    connectParam->partnerIDText = partnerIDText;
    connectParam->testConnection = partnerIDText == kTestPartnerID;
    connectParam->SetConnectionMode(mode);
    return connectParam;
}

}  // namespace klshared
