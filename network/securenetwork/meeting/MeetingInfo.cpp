#include "network/securenetwork/meeting/MeetingInfo.h"

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/MeetingLoginNotices.h"
#include "network/securenetwork/meeting/MeetingAuthenticationCommands.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{

namespace
{
namespace meetinginfo = meetingauth::meetinginfo;
namespace conference = meetingauth::conferenceinfo;
namespace toconference = klhelper::meetinglogin::conferenceinfo;
namespace status = klhelper::meetinglogin::status;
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
    m_session.meetingData = command.GetParam(meetinginfo::kParamData);
    if (!m_seen)
    {
        m_seen = true;
        SendStatusToGUI((m_session.interfaceTarget & kMeetingInfoTargetFour) != 0
                            ? StatusFirstInfoTarget4
                            : StatusFirstInfo);
    }
    SendStatusToGUI(command.GetParamBool(meetinginfo::kParamFlag).second ? StatusInfoTrue
                                                                         : StatusInfoFalse);
}

void MeetingInfo::Received_ConferenceInfo(const klhelper::BCommand& command)
{
    klhelper::BCommand info(toconference::kType, klhelper::meetinglogin::kClass, nullptr);
    CopyIfPresent(command, conference::kParamPhoneNumbers, info, toconference::kParamPhoneNumbers);
    CopyIfPresent(command, conference::kParamSessionNumber, info,
                  toconference::kParamSessionNumber);
    const auto index = command.GetParamUInt(conference::kParamCallTypeIndex);
    if (index.first != 0)
    {
        std::uint32_t value = EncodeConferenceCallType(index.second);
        if (command.HasParam(conference::kParamInner))
        {
            try
            {
                klhelper::BCommand inner;
                inner.Deserialize(command.GetParam(conference::kParamInner));
                if (inner.GetCommandType() == conference::kInnerType &&
                    inner.GetParamUChar(klhelper::BCommand::kParamCommandClass).second ==
                        conference::kInnerClass)
                {
                    value = inner.GetParamUInt(conference::kInnerParamCallType).second;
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
            klhelper::AddParamUInt8(info, toconference::kParamWithoutInner, 1);
            value = 1;
        }
        klhelper::AddParamUInt32(info, toconference::kParamCallType, value);
    }
    CopyIfPresent(command, conference::kParamText, info, toconference::kParamText);
    if (m_session.ipcHandler)
    {
        m_session.ipcHandler->SendCommandToGUI(info, kMeetingInfoTarget);
    }
}

void MeetingInfo::SendStatusToGUI(std::uint32_t value)
{
    klhelper::BCommand message(status::kType, klhelper::meetinglogin::kClass, nullptr);
    klhelper::AddParamUInt32(message, status::kParamStatus, value);
    if (!m_session.meetingData.Empty())
    {
        message.AddParam(status::kParamMeetingData, m_session.meetingData);
    }
    if ((value == StatusLoginComplete && m_session.meetingStatusFlag) ||
        value == StatusOrganizerAlreadyInMeeting)
    {
        message.AddParam(status::kParamSessionText, m_session.sessionText);
        klhelper::AddParamUInt32(message, status::kParamStatusValue, m_session.meetingStatusValue);
    }
    if (m_session.ipcHandler)
    {
        m_session.ipcHandler->SendCommandToGUI(message, kMeetingInfoTarget);
    }
}

}  // namespace klnetwork
