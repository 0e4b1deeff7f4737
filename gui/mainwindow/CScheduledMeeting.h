#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/identity/SessionIdentifier.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// One meeting the signed-in account scheduled, as the interface keeps it:
// its identifier, how the meeting scheduler last changed it and the text of
// the request it answers. The smallest form of the record: the master's
// other meeting values are not read yet. Any thread, not shared between
// threads while changed.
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

    // The master's parameter (and list tag) of the meeting number.
    static constexpr std::uint8_t kParamMeetingNumber = 111;

    // A new meeting without a number.
    static std::shared_ptr<CScheduledMeeting> Create();
    // The meeting of a meeting command: the number of parameter 111, 0 when
    // it is absent or not a 4-byte value.
    static std::shared_ptr<CScheduledMeeting> CreateFromCommand(const klhelper::BCommand& command);

    CScheduledMeeting();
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

    int GetChangeState() const { return m_changeState; }
    void SetChangeState(int state) { m_changeState = state; }

    // The text the request for this meeting was registered under.
    const std::wstring& GetRequestText() const { return m_requestText; }
    void SetRequestText(const std::wstring& text) { m_requestText = text; }

private:
    klhelper::MeetingIdentifier m_identifier;
    int m_changeState = ChangeStateNone;
    std::wstring m_requestText;
};

}  // namespace klgui
