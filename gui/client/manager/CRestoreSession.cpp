#include "gui/client/manager/CRestoreSession.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/logging/Logging.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

namespace
{
constexpr klshared::TConnectionMode kRestoreRemoteControlMode = 1;
constexpr klshared::TConnectionStartType kRestoreStartType = 6;
// The beacon's state while a restored connection is set up.
constexpr std::int32_t kRestoreBeaconState = 9;
// A non-zero restore value is the partner's one-time token, which its side
// accepts only for an hour.
const boost::posix_time::time_duration kRestoreTokenValidity = boost::posix_time::hours(1);

void CloseRestoreQuestion(const std::shared_ptr<klshared::IMessageBox>& box)
{
    if (box && box->IsVisible())
    {
        box->Close();
    }
}

}  // namespace

CRestoreSession::CRestoreSession() = default;
CRestoreSession::~CRestoreSession() = default;

void CRestoreSession::WaitForOnlineNotification(
    std::uint32_t partnerID, std::uint32_t restoreValue, std::uint32_t flags,
    const klhelper::SupportSessionIdentifier& supportSession, std::int32_t identifierFlags)
{
    const bool askToWait = (flags & kFlagAskToWait) != 0;
    if (askToWait)
    {
        auto box = klshared::CIPCMessageBox::Create(L"IDS_QUESTION_WAIT_FOR_REBOOT_TITLE",
                                                    L"IDS_QUESTION_WAIT_FOR_REBOOT", 0, 0, 0, 0, 0,
                                                    klshared::IMessageBox::kNoAnswer);
        box->SetButton1ID(L"IDS_QUESTION_WAIT_FOR_REBOOT_ACCEPT", [partnerID]
                          { CRestoreSession::GetInstance()->OnWaitForRebootAnswer(partnerID, 1); });
        box->SetButton2ID(L"IDS_CANCEL", [partnerID]
                          { CRestoreSession::GetInstance()->OnWaitForRebootAnswer(partnerID, 2); });
        box->SetIcon(1);
        box->Show();
        std::shared_ptr<klshared::IMessageBox> earlier;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto& record = m_sessions[partnerID];
            if (!record)
            {
                record = std::make_shared<SRestoreSessionSettings>();
            }
            earlier = std::move(record->questionBox);
            record->questionBox = box;
        }
        // A second announcement replaces the open question of the first.
        CloseRestoreQuestion(earlier);
    }
    if (flags == 0 || askToWait)
    {
        const boost::posix_time::ptime now = Now();
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& record = m_sessions[partnerID];
        if (!record)
        {
            record = std::make_shared<SRestoreSessionSettings>();
        }
        record->flags = flags;
        record->restoreValue = restoreValue;
        record->waitStart = now;
        record->state = StateRestoreAutomatically;
        record->supportSession = supportSession;
        record->identifierFlags = identifierFlags;
    }
    klhelper::Log(
        L"RestoreSession: Wait for online notification from " + std::to_wstring(partnerID),
        klhelper::LogLevelInfo);
}

void CRestoreSession::OnWaitForRebootAnswer(std::uint32_t partnerID, int answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sessions.find(partnerID);
    if (found == m_sessions.end())
    {
        return;
    }
    if (answer == kAnswerWait || answer == kAnswerWaitAlternative)
    {
        found->second->state = StateRestoreAfterAsking;
    }
    else if (answer == kAnswerCancel)
    {
        found->second->state = StateDoNotRestore;
    }
}

void CRestoreSession::OnOnlineNotification(std::uint32_t partnerID, bool instantSupport)
{
    std::shared_ptr<SRestoreSessionSettings> record;
    std::shared_ptr<klshared::IMessageBox> question;
    SRestoreSessionSettings values;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sessions.find(partnerID);
        if (found == m_sessions.end())
        {
            klhelper::Log(L"RestoreSession: Received unexpected online notification from KL-Id: " +
                              std::to_wstring(partnerID),
                          klhelper::LogLevelWarning);
            return;
        }
        record = found->second;
        record->instantSupport = instantSupport;
        question = std::move(record->questionBox);
        values = *record;
    }
    CloseRestoreQuestion(question);
    klhelper::Log(L"RestoreSession: Received online notification", klhelper::LogLevelInfo);

    if (IsStillValid(values))
    {
        const klhelper::SupportSessionIdentifier supportSession = values.supportSession;
        const std::uint32_t restoreValue = values.restoreValue;
        const std::int32_t identifierFlags = values.identifierFlags;
        auto restore = [partnerID, restoreValue, supportSession, identifierFlags, instantSupport]
        {
            CRestoreSession::GetInstance()->RestoreConnection(
                partnerID, restoreValue, supportSession, identifierFlags, instantSupport);
        };
        if (values.state == StateRestoreAfterAsking)
        {
            auto box = klshared::CIPCMessageBox::Create(
                L"IDS_QUESTION_RESTORE_SESSION_TITLE", L"IDS_QUESTION_RESTORE_SESSION",
                klshared::IMessageBox::MBBtnOK, klshared::IMessageBox::MBBtnCancel, 0, 0, 0,
                klshared::IMessageBox::kNoAnswer);
            // The box answers on the link's thread; the connection starts on
            // the main thread like every other.
            box->SetButton1ID(L"IDS_QUESTION_RESTORE_SESSION_ACCEPT",
                              [restore] { CRestoreSession::GetInstance()->Schedule(restore, 0); });
            box->Show();
            m_boxes.AddMessageBox(box);
        }
        else if (values.state == StateRestoreAutomatically)
        {
            Schedule(restore, kRestoreDelayMilliseconds);
        }
    }
    // Only the record this notification acted on goes.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sessions.find(partnerID);
    if (found != m_sessions.end() && found->second == record)
    {
        m_sessions.erase(found);
    }
}

void CRestoreSession::RestoreConnection(std::uint32_t partnerID, std::uint32_t restoreValue,
                                        const klhelper::SupportSessionIdentifier& supportSession,
                                        std::int32_t identifierFlags, bool instantSupport)
{
    std::wstring target;
    if (supportSession.GetNumber() != 0 && instantSupport)
    {
        target = supportSession.ToString();
        klhelper::Log(L"CRestoreSession::RestoreConnection: Restoring InstantSupport-Session",
                      klhelper::LogLevelInfo);
    }
    else
    {
        target = std::to_wstring(partnerID);
        klhelper::Log(L"CRestoreSession::RestoreConnection: Restoring RemoteControl-Session",
                      klhelper::LogLevelInfo);
    }
    const auto manager = SessionManagerClient::Peek();
    auto param =
        klshared::CreateConnectParamForMode(target, kRestoreRemoteControlMode, manager.get());
    param->connectionStartType = kRestoreStartType;
    param->outgoing.restoreMark = true;
    param->outgoing.restoreValue = restoreValue;
    if (instantSupport)
    {
        param->supportSession = supportSession;
        param->supportKind = static_cast<std::uint32_t>(identifierFlags);
    }
    auto beacon = std::make_shared<klshared::CGUIStateBeaconCommon>(
        kRestoreBeaconState,
        klclientbase::CGUIStateBeacon::GetSBPConnectingDetail(kRestoreRemoteControlMode), true);
    Connector connector;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connector = m_connector;
    }
    if (connector)
    {
        connector(param, beacon);
        return;
    }
    SessionManagerClient::GetInstance()->Connect(param, beacon, nullptr);
}

bool CRestoreSession::GetRecord(std::uint32_t partnerID, SRestoreSessionSettings& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sessions.find(partnerID);
    if (found == m_sessions.end())
    {
        return false;
    }
    out = *found->second;
    return true;
}

void CRestoreSession::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

void CRestoreSession::SetDelayedCall(DelayedCall call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayedCall = std::move(call);
}

void CRestoreSession::SetConnector(Connector connector)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connector = std::move(connector);
}

void CRestoreSession::Clear()
{
    std::map<std::uint32_t, std::shared_ptr<SRestoreSessionSettings>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_sessions);
    }
    m_boxes.CloseAllMessageBoxes();
}

void CRestoreSession::Schedule(std::function<void()> call, std::int32_t milliseconds)
{
    DelayedCall delayed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        delayed = m_delayedCall;
    }
    if (delayed)
    {
        delayed(std::move(call), milliseconds);
        return;
    }
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        klhelper::Log(L"RestoreSession: no main thread to restore the session on",
                      klhelper::LogLevelWarning);
        return;
    }
    if (milliseconds > 0)
    {
        mainThread->PostDelayed(call, milliseconds);
    }
    else
    {
        mainThread->Post(call);
    }
}

boost::posix_time::ptime CRestoreSession::Now() const
{
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        clock = m_clock;
    }
    return clock ? clock() : boost::posix_time::second_clock::universal_time();
}

bool CRestoreSession::IsStillValid(const SRestoreSessionSettings& record) const
{
    if (record.restoreValue == 0)
    {
        return true;
    }
    if (record.waitStart.is_special())
    {
        return false;
    }
    const boost::posix_time::ptime now = Now();
    return now >= record.waitStart && now < record.waitStart + kRestoreTokenValidity;
}

}  // namespace klgui
