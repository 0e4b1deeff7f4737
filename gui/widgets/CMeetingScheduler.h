#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/ProcessWideInstance.h"

namespace klencrypt
{
class BuddyDataEncryption;
}

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class CKLMessageBoxHandlerGUI;
class CScheduledMeeting;
class GuiTimer;
class ScheduledMeetingsCommandHandler;

// The meeting requests waiting for the master's answer, each under the text
// its meeting record carries and with its time-out. An error answer is shown
// only for a request registered here. Any thread: one mutex; a request's
// timer may be cancelled from any thread.
class CPendingMeetingRequests
{
public:
    CPendingMeetingRequests() = default;
    ~CPendingMeetingRequests() = default;
    CPendingMeetingRequests(const CPendingMeetingRequests&) = delete;
    CPendingMeetingRequests& operator=(const CPendingMeetingRequests&) = delete;

    // Registers a request sent for the meeting whose record will carry
    // `requestText`; `timeout` (may be empty) is cancelled when the answer
    // or CancelAll takes the request out.
    void Add(const std::wstring& requestText, std::shared_ptr<GuiTimer> timeout);
    // Cancels every request's timer and forgets them.
    void CancelAll();
    // Takes out the first request of the meeting's request text, cancelling
    // its timer; false when none waits for it.
    bool Remove(const CScheduledMeeting& meeting);

private:
    struct Request
    {
        std::wstring text;
        std::shared_ptr<GuiTimer> timeout;
    };

    std::mutex m_mutex;
    std::vector<Request> m_requests;
};

// The signed-in account's scheduled meetings, kept from the contact-list
// server's answers (class 3): the whole list (type 64, which also carries
// the meeting key, imported into the account's key chain), a created
// meeting (65), a changed or deleted one (66) and one of the second list
// (162). Every change of the first list raises hub event 1012, which the
// event bridge reposts as a notification. Filled after the contact list's
// sign-in handed it the account's key chain, emptied at sign-out.
//
// Threads: the Process operations run on the main thread (the command
// handler posts there); the lists are under one mutex, released before the
// event is raised, so its receivers may read them. The account data and the
// pending requests may be set and reset from any thread.
class CMeetingScheduler : public klhelper::ProcessWideInstance<CMeetingScheduler>
{
public:
    using Meetings = std::vector<std::shared_ptr<CScheduledMeeting>>;

    // The master's parameters of the answers.
    static constexpr std::uint8_t kParamResult = 2;
    static constexpr std::uint8_t kParamErrorCode = 3;
    static constexpr std::uint8_t kParamFlags = 112;
    static constexpr std::uint8_t kParamMeetingKey = 127;
    static constexpr std::uint8_t kParamMeetings = 56;
    static constexpr std::uint8_t kParamSecondMeetings = 115;
    // Bit of parameter 112: the meeting was deleted.
    static constexpr std::uint32_t kFlagDeleted = 2;
    // Error codes above this one have no text.
    static constexpr std::uint32_t kLastErrorCode = 82;

    // Registers the command handler at the interface's IPC endpoint when
    // there is one.
    CMeetingScheduler();
    // Cancels the pending requests.
    ~CMeetingScheduler();
    CMeetingScheduler(const CMeetingScheduler&) = delete;
    CMeetingScheduler& operator=(const CMeetingScheduler&) = delete;

    // The signed-in account's key chain (set by the contact-list root once a
    // sign-in has been processed).
    void SetAccountData(std::shared_ptr<klencrypt::BuddyDataEncryption> accountData);
    // Sign-out: forgets the key chain, the pending requests and both lists;
    // raises no event.
    void Reset();

    // Type 64: ignored without account data. Imports the meeting key when
    // there is one (a failure is logged), then replaces both lists.
    void ProcessListMeeting(const klhelper::BCommand& command);
    // Type 65: result 0 appends the meeting; an error shows for a pending
    // request only.
    void ProcessAddMeeting(const klhelper::BCommand& command);
    // Type 66: result 0 replaces or (flag 2) removes the stored meeting; an
    // error shows for a pending request only.
    void ProcessAlterMeeting(const klhelper::BCommand& command);
    // Type 162: result 0 appends the meeting to the second list, quietly.
    void ProcessSecondListMeeting(const klhelper::BCommand& command);

    void AddMeeting(const std::shared_ptr<CScheduledMeeting>& meeting);
    // The last stored meeting of the same number is replaced or removed; an
    // unknown meeting is logged. Raises the event in every case.
    void AlterMeeting(const std::shared_ptr<CScheduledMeeting>& meeting, bool deleted);
    // A box with the error's text for codes up to 82; others are ignored.
    void ShowError(std::uint32_t code);
    // The string ID of an error code's text.
    static std::wstring ErrorStringID(std::uint32_t code);

    Meetings GetMeetings() const;
    Meetings GetSecondMeetings() const;
    CPendingMeetingRequests& GetPendingRequests() { return *m_pendingRequests; }

private:
    void RaiseMeetingsChanged();
    std::shared_ptr<klencrypt::BuddyDataEncryption> GetAccountData() const;

    mutable std::mutex m_mutex;
    Meetings m_meetings;
    Meetings m_meetingsB;
    const std::shared_ptr<CPendingMeetingRequests> m_pendingRequests;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_accountData;
    std::shared_ptr<ScheduledMeetingsCommandHandler> m_commandHandler;
    // The error boxes close with the scheduler.
    const std::shared_ptr<CKLMessageBoxHandlerGUI> m_boxes;
};

}  // namespace klgui
