#include "network/securenetwork/meeting/MeetingInfo.h"

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{

namespace
{
constexpr std::uint8_t kMeetingInfoInterfaceClass = 2;
constexpr std::uint8_t kStatusCommand = 18;
constexpr std::uint8_t kConferenceInfoCommand = 21;
constexpr std::uint32_t kMeetingInfoTarget = 2;
constexpr std::uint32_t kMeetingInfoTargetFour = 4;

void CopyIfPresent(const klhelper::BCommand& from, std::uint8_t fromNumber, klhelper::BCommand& to,
                   std::uint8_t toNumber)
{
    if (from.HasParam(fromNumber))
    {
        to.AddParam(toNumber, from.GetParam(fromNumber));
    }
}
}  // namespace

MeetingInfo::MeetingInfo(KLSessionInformation& session) : m_session(session) {}

std::uint32_t MeetingInfo::EncodeConferenceCallType(std::uint32_t index)
{
    static const std::uint32_t kCodes[] = {0, 2, 3, 1};
    return index < 4 ? kCodes[index] : 4;
}

void MeetingInfo::Received_MeetingInfo(const klhelper::BCommand& command)
{
    m_session.meetingData = command.GetParam(100);
    if (!m_seen)
    {
        m_seen = true;
        SendStatusToGUI((m_session.interfaceTarget & kMeetingInfoTargetFour) != 0
                            ? StatusFirstInfoTarget4
                            : StatusFirstInfo);
    }
    SendStatusToGUI(command.GetParamBool(101).second ? StatusInfoTrue : StatusInfoFalse);
}

void MeetingInfo::Received_ConferenceInfo(const klhelper::BCommand& command)
{
    klhelper::BCommand info(kConferenceInfoCommand, kMeetingInfoInterfaceClass, nullptr);
    CopyIfPresent(command, 101, info, 2);
    CopyIfPresent(command, 102, info, 3);
    const auto index = command.GetParamUInt(100);
    if (index.first != 0)
    {
        std::uint32_t value = EncodeConferenceCallType(index.second);
        if (command.HasParam(105))
        {
            try
            {
                klhelper::BCommand inner;
                inner.Deserialize(command.GetParam(105));
                if (inner.GetCommandType() == 2 &&
                    inner.GetParamUChar(klhelper::BCommand::kParamCommandClass).second == 16)
                {
                    value = inner.GetParamUInt(1).second;
                }
            }
            catch (const klhelper::CException&)
            {
                klhelper::Log(
                    L"CGatewaySession::Received_ConferenceInfo: Unable to deserialize "
                    L"inner command.",
                    klhelper::LogLevelError);
            }
        }
        else
        {
            klhelper::AddParamUInt8(info, 5, 1);
            value = 1;
        }
        klhelper::AddParamUInt32(info, 1, value);
    }
    CopyIfPresent(command, 103, info, 4);
    if (m_session.ipcHandler)
    {
        m_session.ipcHandler->SendCommandToGUI(info, kMeetingInfoTarget);
    }
}

void MeetingInfo::SendStatusToGUI(std::uint32_t status)
{
    klhelper::BCommand message(kStatusCommand, kMeetingInfoInterfaceClass, nullptr);
    klhelper::AddParamUInt32(message, 1, status);
    if (!m_session.meetingData.Empty())
    {
        message.AddParam(2, m_session.meetingData);
    }
    if ((status == StatusLoginComplete && m_session.meetingStatusFlag) ||
        status == StatusOrganizerAlreadyInMeeting)
    {
        message.AddParam(3, m_session.sessionText);
        klhelper::AddParamUInt32(message, 4, m_session.meetingStatusValue);
    }
    if (m_session.ipcHandler)
    {
        m_session.ipcHandler->SendCommandToGUI(message, kMeetingInfoTarget);
    }
}

}  // namespace klnetwork
