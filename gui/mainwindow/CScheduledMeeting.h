#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/SessionIdentifier.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// One meeting the signed-in account scheduled, as the interface keeps it:
// the master's values of the meeting (a meeting command or a record of the
// meeting list, see CListMeetingParser), the clear meeting password (only in
// memory, decrypted from parameter 113 with the signed-in account's keys,
// see ScheduledMeetingServices.h) and how the meeting scheduler last changed
// it. The values 118, 121, 126 and 129, the flag 122 and the texts 116, 123
// and 128 are carried between the master and the scheduler unchanged.
//
// Threads: made and changed on one thread at a time (the main thread in the
// program); a meeting handed to the scheduler's lists is not changed again
// while others read it. Nothing here throws to its caller.
class CScheduledMeeting
{
public:
    // How the scheduler took the record in.
    enum ChangeState : int
    {
        ChangeStateNone = 0,
        ChangeStateAdded = 1,
        ChangeStateChanged = 2,
    };

    // The master's parameters (and list tags) of a meeting.
    static constexpr std::uint8_t kParamMeetingNumber = 111;
    static constexpr std::uint8_t kParamPassword = 113;
    static constexpr std::uint8_t kParamStartTime = 114;
    static constexpr std::uint8_t kParamEndTime = 115;
    static constexpr std::uint8_t kParamText116 = 116;
    static constexpr std::uint8_t kParamGuid = 117;
    static constexpr std::uint8_t kParamValue118 = 118;
    static constexpr std::uint8_t kParamTopic = 119;
    static constexpr std::uint8_t kParamValue121 = 121;
    static constexpr std::uint8_t kParamFlag122 = 122;
    static constexpr std::uint8_t kParamText123 = 123;
    static constexpr std::uint8_t kParamConferenceSelection = 124;
    static constexpr std::uint8_t kParamCustomConferenceText = 125;
    static constexpr std::uint8_t kParamValue126 = 126;
    static constexpr std::uint8_t kParamText128 = 128;
    static constexpr std::uint8_t kParamValue129 = 129;
    // A whole serialised command whose parameter 1 is the conference-call code.
    static constexpr std::uint8_t kParamConferenceInfo = 131;
    static constexpr std::uint8_t kConferenceInfoCode = 1;
    // The largest value 129 a meeting command may carry; larger ones read 0.
    static constexpr std::uint32_t kLargestValue129 = 3;
    // A new meeting lasts this long.
    static constexpr int kDefaultDurationMinutes = 30;

    // A new meeting: no number, a new GUID, the default topic, the user's
    // conference settings, starting at the next full hour at least five
    // minutes from now (UTC).
    static std::shared_ptr<CScheduledMeeting> Create();
    // The same, with `now` (UTC) as the current time.
    static std::shared_ptr<CScheduledMeeting> Create(const boost::posix_time::ptime& now);
    // The meeting of a meeting command (65, 66 and 162); absent parameters
    // leave zero values and empty texts, bad ones are logged.
    static std::shared_ptr<CScheduledMeeting> CreateFromCommand(const klhelper::BCommand& command);

    // The start of a new meeting at `now`: five minutes on, seconds
    // dropped, minutes 1 to 59 up to the next full hour.
    static boost::posix_time::ptime DefaultStartTime(const boost::posix_time::ptime& now);

    // A meeting with the defaults, at `now`.
    explicit CScheduledMeeting(const boost::posix_time::ptime& now);
    // The meeting command's values over the defaults at the current time.
    explicit CScheduledMeeting(const klhelper::BCommand& command);
    virtual ~CScheduledMeeting() = default;

    const klhelper::MeetingIdentifier& GetMeetingIdentifier() const { return m_identifier; }
    void SetMeetingIdentifier(const klhelper::MeetingIdentifier& identifier)
    {
        m_identifier = identifier;
    }
    std::uint32_t GetMeetingNumber() const
    {
        return static_cast<std::uint32_t>(m_identifier.GetNumber());
    }
    void SetMeetingNumber(std::uint32_t number);
    // Both identifiers carry the same number (texts and letters aside).
    bool HasSameMeetingNumber(const CScheduledMeeting& other) const
    {
        return m_identifier.GetNumber() == other.m_identifier.GetNumber();
    }

    // Not-a-date-time until set or read.
    const boost::posix_time::ptime& GetStartTime() const { return m_startTime; }
    void SetStartTime(const boost::posix_time::ptime& time) { m_startTime = time; }
    const boost::posix_time::ptime& GetEndTime() const { return m_endTime; }
    void SetEndTime(const boost::posix_time::ptime& time) { m_endTime = time; }

    // The clear password; empty when none came or it could not be used.
    const std::wstring& GetPassword() const { return m_password; }
    void SetPassword(const std::wstring& password) { m_password = password; }
    // Parameter 113 as the master sends it, see ScheduledMeetingPassword.h.
    void SetEncryptedPassword(const klhelper::ByteArrayTuple& encrypted);
    // The master's password could not be decrypted or was made with another
    // account password: the scheduler asks for a new one.
    bool IsPasswordUnusable() const { return m_passwordUnusable; }
    void SetPasswordUnusable(bool unusable) { m_passwordUnusable = unusable; }

    const std::wstring& GetMeetingGuid() const { return m_meetingGuid; }
    void SetMeetingGuid(const std::wstring& guid) { m_meetingGuid = guid; }
    // A new GUID text in braces.
    void NewMeetingGuid();

    const std::wstring& GetTopic() const { return m_topic; }
    void SetTopic(const std::wstring& topic) { m_topic = topic; }

    std::uint32_t GetValue118() const { return m_value118; }
    void SetValue118(std::uint32_t value) { m_value118 = value; }
    const std::wstring& GetText116() const { return m_text116; }
    void SetText116(const std::wstring& text) { m_text116 = text; }
    const std::wstring& GetText123() const { return m_text123; }
    void SetText123(const std::wstring& text) { m_text123 = text; }
    std::uint32_t GetValue126() const { return m_value126; }
    void SetValue126(std::uint32_t value) { m_value126 = value; }
    std::uint32_t GetValue121() const { return m_value121; }
    void SetValue121(std::uint32_t value) { m_value121 = value; }
    bool GetFlag122() const { return m_flag122; }
    void SetFlag122(bool flag) { m_flag122 = flag; }
    std::uint32_t GetValue129() const { return m_value129; }
    void SetValue129(std::uint32_t value) { m_value129 = value; }
    const std::wstring& GetText128() const { return m_text128; }
    void SetText128(const std::wstring& text) { m_text128 = text; }

    // The audio-conference mode (0 none, 1 telephone, 2 voice over the
    // session), the selection and the organizer's own conference text.
    int GetConferenceMode() const { return m_conferenceMode; }
    void SetConferenceMode(int mode) { m_conferenceMode = mode; }
    int GetConferenceSelection() const { return m_conferenceSelection; }
    void SetConferenceSelection(int selection) { m_conferenceSelection = selection; }
    const std::wstring& GetCustomConferenceText() const { return m_customConferenceText; }
    void SetCustomConferenceText(const std::wstring& text) { m_customConferenceText = text; }
    // The conference mode of the conference-call code in the command's
    // parameter 1; another code (or none) leaves the mode.
    void SetAdditionalConferenceInfo(const klhelper::BCommand& info);

    bool IsChangedByServer() const { return m_changedByServer; }
    void SetChangedByServer(bool changed) { m_changedByServer = changed; }

    int GetChangeState() const { return m_changeState; }
    void SetChangeState(int state) { m_changeState = state; }

    // The text the request for this meeting was registered under.
    const std::wstring& GetRequestText() const { return m_requestText; }
    void SetRequestText(const std::wstring& text) { m_requestText = text; }

private:
    void ReadTimes(const klhelper::BCommand& command);

    klhelper::MeetingIdentifier m_identifier{0};
    boost::posix_time::ptime m_startTime;
    boost::posix_time::ptime m_endTime;
    std::uint32_t m_value118 = 0;
    std::wstring m_password;
    std::wstring m_meetingGuid;
    std::wstring m_requestText;
    std::wstring m_topic;
    std::wstring m_text116;
    std::wstring m_text123;
    std::uint32_t m_value126 = 0;
    std::uint32_t m_value121 = 0;
    bool m_flag122 = false;
    int m_conferenceMode = 0;
    int m_conferenceSelection = 0;
    std::wstring m_customConferenceText;
    bool m_passwordUnusable = false;
    bool m_changedByServer = false;
    std::uint32_t m_value129 = 0;
    std::wstring m_text128;
    int m_changeState = ChangeStateNone;
};

}  // namespace klgui
