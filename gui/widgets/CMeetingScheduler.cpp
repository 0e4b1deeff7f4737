#include "gui/widgets/CMeetingScheduler.h"

#include <algorithm>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/errors/CryptoExceptions.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/mainwindow/CListMeetingParser.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/mainwindow/boxes/CommonMessageBoxes.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/ScheduledMeetingsCommandHandler.h"
#include "ipc/InterProcessBase.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"

namespace klgui
{
namespace
{

void CancelTimer(const std::shared_ptr<GuiTimer>& timer)
{
    if (timer)
    {
        timer->Cancel();
    }
}

// The answer's result; an absent one counts as success.
std::uint32_t ResultOf(const klhelper::BCommand& command)
{
    return command.GetParamUInt(CMeetingScheduler::kParamResult).second;
}

}  // namespace

// --- Pending requests

void CPendingMeetingRequests::Add(const std::wstring& requestText,
                                  std::shared_ptr<GuiTimer> timeout)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back({requestText, std::move(timeout)});
}

void CPendingMeetingRequests::CancelAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Request& request : m_requests)
    {
        CancelTimer(request.timeout);
    }
    m_requests.clear();
}

bool CPendingMeetingRequests::Remove(const CScheduledMeeting& meeting)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_requests.begin(), m_requests.end(),
                                    [&meeting](const Request& request)
                                    { return request.text == meeting.GetRequestText(); });
    if (found == m_requests.end())
    {
        return false;
    }
    CancelTimer(found->timeout);
    m_requests.erase(found);
    return true;
}

// --- The scheduler

CMeetingScheduler::CMeetingScheduler()
    : m_pendingRequests(std::make_shared<CPendingMeetingRequests>()),
      m_boxes(std::make_shared<CKLMessageBoxHandlerGUI>())
{
    if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
    {
        m_commandHandler = ScheduledMeetingsCommandHandler::Create(endpoint);
    }
}

CMeetingScheduler::~CMeetingScheduler()
{
    m_pendingRequests->CancelAll();
}

void CMeetingScheduler::SetAccountData(std::shared_ptr<klencrypt::BuddyDataEncryption> accountData)
{
    std::atomic_store(&m_accountData, std::move(accountData));
}

std::shared_ptr<klencrypt::BuddyDataEncryption> CMeetingScheduler::GetAccountData() const
{
    return std::atomic_load(&m_accountData);
}

void CMeetingScheduler::Reset()
{
    SetAccountData(nullptr);
    m_pendingRequests->CancelAll();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meetings.clear();
    m_meetingsB.clear();
}

void CMeetingScheduler::ProcessListMeeting(const klhelper::BCommand& command)
{
    const auto accountData = GetAccountData();
    if (!accountData)
    {
        return;
    }
    if (command.HasParam(kParamMeetingKey))
    {
        try
        {
            accountData->SetWrappedDataKey(command.GetParam(kParamMeetingKey));
        }
        catch (const klhelper::CEncryptionError& error)
        {
            klhelper::Log(klhelper::LogFormat(L"CMeetingScheduler::ProcessListMeeting: could not "
                                              L"import meeting key: %1%") %
                              klhelper::Utf8ToWString(error.what()),
                          klhelper::LogLevelError);
        }
    }
    else
    {
        klhelper::Log(L"CMeetingScheduler::ProcessListMeeting: no meetingkey attached",
                      klhelper::LogLevelError);
    }
    m_pendingRequests->CancelAll();
    Meetings meetings = CListMeetingParser::ParseMeetingList(command.GetParam(kParamMeetings));
    Meetings second = CListMeetingParser::ParseMeetingList(command.GetParam(kParamSecondMeetings));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_meetings = std::move(meetings);
        m_meetingsB = std::move(second);
    }
    RaiseMeetingsChanged();
}

void CMeetingScheduler::ProcessAddMeeting(const klhelper::BCommand& command)
{
    const auto meeting = CScheduledMeeting::CreateFromCommand(command);
    const bool wasPending = m_pendingRequests->Remove(*meeting);
    if (ResultOf(command) == 0)
    {
        AddMeeting(meeting);
    }
    else if (wasPending)
    {
        ShowError(command.GetParamUInt(kParamErrorCode).second);
    }
}

void CMeetingScheduler::ProcessAlterMeeting(const klhelper::BCommand& command)
{
    const auto meeting = CScheduledMeeting::CreateFromCommand(command);
    const bool deleted = (command.GetParamUInt(kParamFlags).second & kFlagDeleted) != 0;
    const bool wasPending = m_pendingRequests->Remove(*meeting);
    if (ResultOf(command) == 0)
    {
        AlterMeeting(meeting, deleted);
    }
    else if (wasPending)
    {
        ShowError(command.GetParamUInt(kParamErrorCode).second);
    }
}

void CMeetingScheduler::ProcessSecondListMeeting(const klhelper::BCommand& command)
{
    const auto meeting = CScheduledMeeting::CreateFromCommand(command);
    if (ResultOf(command) != 0)
    {
        return;
    }
    meeting->SetChangeState(CScheduledMeeting::ChangeStateAdded);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meetingsB.push_back(meeting);
}

void CMeetingScheduler::AddMeeting(const std::shared_ptr<CScheduledMeeting>& meeting)
{
    meeting->SetChangeState(CScheduledMeeting::ChangeStateAdded);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_meetings.push_back(meeting);
    }
    RaiseMeetingsChanged();
}

void CMeetingScheduler::AlterMeeting(const std::shared_ptr<CScheduledMeeting>& meeting,
                                     bool deleted)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The last record of the number: the one the master changed latest.
        const auto stored = std::find_if(m_meetings.rbegin(), m_meetings.rend(),
                                         [&meeting](const std::shared_ptr<CScheduledMeeting>& each)
                                         { return each->HasSameMeetingNumber(*meeting); });
        found = stored != m_meetings.rend();
        if (found && deleted)
        {
            m_meetings.erase(std::next(stored).base());
        }
        else if (found)
        {
            meeting->SetChangeState(CScheduledMeeting::ChangeStateChanged);
            *stored = meeting;
        }
    }
    if (!found)
    {
        klhelper::Log(klhelper::LogFormat(L"CMeetingScheduler::AlterMeeting: meeting %1% could "
                                          L"not be updated!") %
                          meeting->GetMeetingIdentifier().ToString(),
                      klhelper::LogLevelError);
    }
    RaiseMeetingsChanged();
}

std::wstring CMeetingScheduler::ErrorStringID(std::uint32_t code)
{
    switch (code)
    {
        case 0:
        case 31:
        case 63:
            return L"IDS_BUDDY_SERVERERROR_1";
        case 56:
            return L"IDS_PWD_CONFIRM_OLD_NOT_CORRECT";
        default:
            return L"IDS_BUDDY_SERVERERROR_" + std::to_wstring(code);
    }
}

void CMeetingScheduler::ShowError(std::uint32_t code)
{
    if (code > kLastErrorCode)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CMeetingScheduler: error %1%!") % code,
                  klhelper::LogLevelError);
    ShowOkMessageBox(*m_boxes, TranslateStringID(ErrorStringID(code).c_str()),
                     TranslateStringID(L"IDS_SCHEDULEMEETING_ERROR_CAPTION"), 0, 0);
}

CMeetingScheduler::Meetings CMeetingScheduler::GetMeetings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_meetings;
}

CMeetingScheduler::Meetings CMeetingScheduler::GetSecondMeetings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_meetingsB;
}

void CMeetingScheduler::RaiseMeetingsChanged()
{
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_BUDDYLIST_MEETING_SCHEDULER_CHANGE,
        std::make_shared<klshared::CEventProperties>());
}

}  // namespace klgui
