#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{

namespace
{
constexpr int kMeetingAuthenticationPriority = 1;
}

MeetingAuthenticationSender::MeetingAuthenticationSender(std::shared_ptr<ICommandSender> sender)
    : m_sender(std::move(sender))
{
}

void MeetingAuthenticationSender::Send(const klhelper::BCommand& command)
{
    klhelper::BCommand offered = command;
    m_pre(offered);
    if (m_filter(offered))
    {
        return;
    }
    if (m_sender)
    {
        const klhelper::ByteArrayTuple payload = offered.Serialize();
        m_sender->SendCommand(klhelper::CCommand(klhelper::CMD_MEETING_AUTHENTICATION,
                                                 payload.Data(), payload.Length()),
                              kMeetingAuthenticationPriority);
    }
    m_post(offered);
}

}  // namespace klnetwork
