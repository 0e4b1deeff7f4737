#include "gui/mainwindow/CScheduledMeeting.h"

#include "core/wire/BCommand.h"

namespace klgui
{

std::shared_ptr<CScheduledMeeting> CScheduledMeeting::Create()
{
    return std::make_shared<CScheduledMeeting>();
}

std::shared_ptr<CScheduledMeeting> CScheduledMeeting::CreateFromCommand(
    const klhelper::BCommand& command)
{
    auto meeting = Create();
    meeting->SetMeetingNumber(command.GetParamUInt(kParamMeetingNumber).second);
    return meeting;
}

CScheduledMeeting::CScheduledMeeting() : m_identifier(0) {}

void CScheduledMeeting::SetMeetingNumber(std::uint32_t number)
{
    // The master's u32 as the identifier's number, bit for bit.
    m_identifier = klhelper::MeetingIdentifier(static_cast<std::int32_t>(number));
}

}  // namespace klgui
