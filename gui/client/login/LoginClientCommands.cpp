#include "gui/client/login/LoginClientCommands.h"

#include "app/text/TranslateStringID.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/ConnectCommand.h"
#include "core/wire/ipc/ConnectionReportNotice.h"
#include "core/wire/ipc/ConsoleReportNotice.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/hashes/CMD5Hash.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLogin.h"
#include "session/login/LoginCommands.h"
#include "settings/records/MeetingAccessControlSettings.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace loginclient
{
namespace
{
using klshared::login::AddBool;
namespace info = klshared::login::info;
namespace cc = klhelper::connectcommand;

std::wstring Widened(const std::string& narrow)
{
    return std::wstring(narrow.begin(), narrow.end());
}

// Bit 0 of a meeting's flags in the connect command.
constexpr std::uint32_t kMeetingHasPassword = 1;

template <typename Value>
void TakeIfPresent(const std::pair<std::uint32_t, Value>& read, Value& target)
{
    if (read.first != 0)
    {
        target = read.second;
    }
}
}  // namespace

klhelper::BCommand BuildConnectCommand(const klshared::CConnectParam& param,
                                       klhelper::ISettings& settings)
{
    const klshared::OutgoingConnectValues& out = param.outgoing;
    const klshared::SmartAccessRecord& smart = out.smartAccess;
    klhelper::BCommand command(cc::kType, cc::kClass, nullptr);
    command.AddParam(cc::kPartner, param.partnerIDText);
    command.AddParamUInt(cc::kSmartAccess, smart.value);
    command.AddParamUInt(cc::kSmartAccessAccount, smart.accountID);
    command.AddParamUInt(cc::kSmartAccessTargetContact, smart.targetContactID);
    command.AddParam(cc::kSmartAccessPasswordHash, Widened(smart.passwordHash));
    if (!smart.sessionSecret.Empty())
    {
        command.AddParam(cc::kSessionSecret, smart.sessionSecret);
    }
    command.AddParamUInt(cc::kSmartAccessSession, smart.sessionID);
    command.AddParam(cc::kSmartAccessText, smart.text);
    command.AddParam(cc::kRouterHint, out.controlID);
    command.AddParamUInt(cc::kMode, param.connectionMode);
    command.AddParam(cc::kMeetingPassword, param.meetingPassword);
    command.AddParam(cc::kRouter, out.thirdText);
    command.AddParamUInt(cc::kAction, out.actionID);
    command.AddParamUInt(cc::kConnectValue, out.value25);
    // No account can be signed in on this side yet: its flag is clear.
    AddBool(command, cc::kAccountSignedIn, false);
    if (param.connectionMode != 1)
    {
        klclientbase::WriteDefaultMeetingAccessControl(cc::kMeetingAccessRights, command, settings);
        if (param.connectionMode == klshared::kMeetingConnection)
        {
            // The meeting's flags: with a password typed, the network side
            // proves it to the master (bit 0); without, a join would be
            // refused even with the right password.
            command.AddParamUInt(cc::kMeetingFlags,
                                 param.meetingPassword.empty() ? 0u : kMeetingHasPassword);
        }
        command.AddParamUInt(cc::kMeetingValue, 0);
        const klhelper::BCommand account(0);
        command.AddParam(cc::kMeetingAccountCommand, account.Serialize());
    }
    const wchar_t* nameKey = param.connectionMode == 1 ? L"Username" : L"Meeting_UserName";
    command.AddParam(cc::kConnectText, settings.IsPropertyRegistered(nameKey)
                                           ? settings.GetString(nameKey)
                                           : std::wstring());
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, param.sessionID);
    if (out.instantSupportFlags != 0)
    {
        command.AddParam(cc::kSupportSession, param.supportSession.ToString());
        command.AddParamUInt(cc::kInstantSupportFlags, out.instantSupportFlags);
    }
    return command;
}

std::wstring ApplyConnectAnswer(const klhelper::BCommand& answer, klshared::CConnectParam& param,
                                bool& hasChannelFlag, bool& channelFlag)
{
    klshared::OutgoingConnectValues& out = param.outgoing;
    // The answer's router is the network side's router address: the
    // partner stays as the user gave it, the name every window shows.
    TakeIfPresent(answer.GetParamUInt(cc::kConnection), out.actionID);
    TakeIfPresent(answer.GetParamUInt(cc::kPartnerValue1), out.answerValue27);
    TakeIfPresent(answer.GetParamUInt(cc::kPartnerValue2), out.answerValue28);
    TakeIfPresent(answer.GetParamUInt(cc::kPartnerClient), out.partnerClientID);
    const auto waitingRoom = answer.GetParamString(cc::kWaitingRoomText);
    if (waitingRoom.first != 0)
    {
        out.waitingRoomText = waitingRoom.second;
    }
    // A meeting's answer names the meeting joined, a new one's its fresh
    // identifier, which the meeting window shows to pass on.
    const auto meeting = answer.GetParamString(cc::kMeetingIdentifier);
    if (param.connectionMode == klshared::kMeetingConnection && meeting.first != 0)
    {
        param.meetingIdentifier = klhelper::MeetingIdentifier(meeting.second);
    }
    const auto flag = answer.GetParamBool(cc::kChannelFlag);
    hasChannelFlag = flag.first != 0;
    channelFlag = flag.second;
    return answer.GetParamString(cc::kResult).second;
}

klhelper::BCommand BuildSessionInfoRequest(const klshared::CConnectParam& param,
                                           klhelper::ISettings& settings, bool channelFlag)
{
    klhelper::BCommand command = klshared::CreateInfoBeforeAuthenticationCommand(settings);
    command.AddParam(info::kLanguage, TranslateStringID(L"IDS_LNG"));
    command.AddParamUInt(info::kMode, param.connectionMode);
    command.AddParamUInt(info::kValue17, 10);
    if (param.connectionMode == 1)
    {
        command.AddParamUInt(info::kValue12, param.outgoing.answerValue28);
    }
    if (settings.IsPropertyRegistered(L"Meeting_UserName"))
    {
        const std::wstring name = settings.GetString(L"Meeting_UserName");
        if (!name.empty())
        {
            command.AddParam(info::kUserName, name);
        }
    }
    AddBool(command, info::kSessionFlag, channelFlag);
    klhelper::AddParamUInt64(command, info::kValue23, 31);
    AddBool(command, info::kVideoChatCapable, true);
    return command;
}

void ApplySessionInfoAnswer(const klhelper::BCommand& answer, klshared::CConnectParam& param)
{
    klshared::OutgoingConnectValues& out = param.outgoing;
    out.partnerChannelMaskChoice = answer.GetParamBool(info::kFlag9).second;
    out.partnerInfoValue11 = answer.GetParamUInt(info::kFlagSet).second;
    out.partnerAsksRecordingConfirmation = answer.GetParamBool(info::kAutoRecording).second;
    if (answer.GetParamBool(info::kVideoChat).second)
    {
        out.partnerCapabilityBit3 = true;
    }
    TakeIfPresent(answer.GetParamUInt(info::kPlatformCode), out.partnerInfoValue15);
    TakeIfPresent(answer.GetParamUInt(info::kPlatformNumber), out.partnerInfoValue16);
    TakeIfPresent(answer.GetParamUInt(info::kValue12), out.answerValue27);
    const auto mode = answer.GetParamUInt(info::kChangedMode);
    if (mode.first != 0)
    {
        param.SetConnectionMode(mode.second);
    }
}

klhelper::ByteArrayTuple ChallengeDigest(const klhelper::ByteArrayTuple& challenge,
                                         const std::wstring& text)
{
    klhelper::CMD5Hash md5;
    md5.Update(challenge.Data(), challenge.Length());
    md5.UpdateString(text);
    std::uint32_t length = 0;
    const std::shared_ptr<std::uint8_t> digest = md5.Final(length);
    return klhelper::ByteArrayTuple::Copy(digest.get(), length);
}

klhelper::BCommand BuildLoginComplete(std::uint32_t mode)
{
    klhelper::BCommand command =
        klshared::login::CreateLoginCommand(klshared::login::KLCmdConnectionMode);
    command.AddParamUInt(klshared::login::mode::kMode, mode);
    return command;
}

klhelper::BCommand BuildConnectionReport(const klshared::CConnectParam& param,
                                         std::uint32_t sessionID,
                                         const std::wstring& ownDisplayName)
{
    namespace report = klhelper::connectionreport;
    klhelper::BCommand command(report::kType, report::kClass, nullptr);
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
    command.AddParamUInt(report::kMode, param.connectionMode);
    klhelper::AddParamUInt64(command, report::kWindowHandle, param.outgoing.windowHandle);
    command.AddParamUInt(report::kPartnerCodeFirst, param.partnerCodes[0]);
    command.AddParamUInt(report::kPartnerCodeSecond, param.partnerCodes[1]);
    command.AddParamUInt(report::kPartnerCodeThird, param.partnerCodes[2]);
    AddBool(command, report::kLan, param.lanConnection);
    command.AddParamUInt(report::kPartnerValue, param.partnerValue9);
    command.AddParamUInt(report::kHistoryFlag, param.historyFlag ? 1 : 0);
    command.AddParam(report::kPartnerName, param.partnerName);
    command.AddParam(report::kPartnerText, param.partnerText4);
    AddBool(command, report::kPartnerFlag, param.partnerFlag13);
    AddBool(command, report::kChannelMaskChoice, param.outgoing.partnerChannelMaskChoice);
    command.AddParamUInt(report::kPartnerPlatformValue, param.outgoing.partnerInfoValue15);
    command.AddParam(report::kOwnDisplayName, ownDisplayName);
    return command;
}

namespace
{
constexpr std::uint32_t kModeRemoteControl = 1;
constexpr std::uint32_t kModeFileTransfer = 5;
constexpr std::uint32_t kModeRemoteSupport = 10;

// The kind of connection the account report names; 0 for none.
std::uint32_t AccountConnectionKind(std::uint32_t mode, bool instantSupport)
{
    switch (mode)
    {
        case kModeRemoteControl:
            return instantSupport ? 11 : 1;
        case kModeRemoteSupport:
            return instantSupport ? 11 : 12;
        case kModeFileTransfer:
            return 6;
        default:
            return 0;
    }
}
}  // namespace

bool SendsAccountConnectionReport(const klshared::CConnectParam& param, bool signedIn,
                                  std::uint32_t accountID, std::uint32_t accountValue)
{
    if (param.outgoing.instantSupportFlags != 0)
    {
        return true;
    }
    const bool reportedMode =
        param.connectionMode == kModeRemoteControl || param.connectionMode == kModeRemoteSupport;
    return signedIn && reportedMode && accountID != 0 && accountValue != 0;
}

klhelper::BCommand BuildAccountConnectionReport(const klshared::CConnectParam& param,
                                                std::uint32_t sessionID, std::uint32_t accountID,
                                                std::uint32_t accountValue,
                                                const std::wstring& osUserName)
{
    klhelper::BCommand command(klhelper::consolereport::kType, klhelper::consolereport::kClass,
                               nullptr);
    command.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
    command.AddParamUInt(klhelper::consolereport::kAccount, accountID);
    command.AddParamUInt(klhelper::consolereport::kCompany, accountValue);
    const std::uint32_t kind =
        AccountConnectionKind(param.connectionMode, param.outgoing.instantSupportFlags != 0);
    if (kind != 0)
    {
        command.AddParamUInt(klhelper::consolereport::kKind, kind);
    }
    command.AddParam(klhelper::consolereport::kClientGuid, param.partnerName);
    command.AddParam(klhelper::consolereport::kUserText, osUserName);
    command.AddParam(klhelper::consolereport::kPartnerName,
                     param.partnerText4.empty() ? param.partnerName : param.partnerText4);
    command.AddParamUInt(klhelper::consolereport::kPartnerCodeFirst, param.partnerCodes[0]);
    command.AddParamUInt(klhelper::consolereport::kPartnerCodeSecond, param.partnerCodes[1]);
    command.AddParamUInt(klhelper::consolereport::kPartnerCodeThird, param.partnerCodes[2]);
    return command;
}

klhelper::BCommand BuildMainWindowNotice()
{
    klhelper::BCommand command(klhelper::ipclink::Control_MainWindowCreated,
                               klhelper::ipclink::ClassControl, nullptr);
    command.AddParamUInt(klhelper::ipccontrol::mainwindow::kRequest,
                         klhelper::ipccontrol::mainwindow::kMinimize);
    return command;
}

}  // namespace loginclient
}  // namespace klgui
