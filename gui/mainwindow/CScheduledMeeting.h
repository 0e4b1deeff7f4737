#pragma once

#include <cstdint>
#include <memory>

namespace klgui
{

// One meeting the signed-in account scheduled, as the interface keeps it.
// The smallest form: the meeting scheduler fills in the rest of the record
// when it lands; a new meeting has meeting number 0. Any thread, not
// shared between threads while changed.
class CScheduledMeeting
{
public:
    // A new, empty scheduled meeting.
    static std::shared_ptr<CScheduledMeeting> Create()
    {
        return std::make_shared<CScheduledMeeting>();
    }
    virtual ~CScheduledMeeting() = default;

    std::uint32_t GetMeetingNumber() const { return m_meetingNumber; }
    void SetMeetingNumber(std::uint32_t number) { m_meetingNumber = number; }

private:
    std::uint32_t m_meetingNumber = 0;
};

}  // namespace klgui
