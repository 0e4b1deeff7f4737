#include "core/system/SharedKeyNames.h"

namespace klhelper
{
namespace JsonKeys
{

namespace DisplayQuality
{
const std::string Mode = "Mode";
const std::string Colors = "Colors";
const std::string TrueColorQuality = "TrueColorQuality";
const std::string UseHooks = "UseHooks";
const std::string UseAero = "UseAero";
const std::string DisableGUIAnimations = "DisableGUIAnimations";
const std::string UseVideoCodec = "UseVideoCodec";
}  // namespace DisplayQuality

namespace RemoteControlAccess
{
const std::string AccessType = "AccessType";
const std::string AllowViewDesktop = "AllowViewDesktop";
const std::string AllowRemoteControl = "AllowRemoteControl";
const std::string AllowTransferFiles = "AllowTransferFiles";
const std::string AllowVPNConnections = "AllowVPNConnections";
const std::string DisableRemoteInput = "DisableRemoteInput";
const std::string AllowControlKolmarinth = "AllowControlKolmarinth";
const std::string AllowTransferFilesWithFilebox = "AllowTransferFilesWithFilebox";
const std::string AllowPrintOnMyPrinter = "AllowPrintOnMyPrinter";
const std::string AllowPrintOnRemotePrinter = "AllowPrintOnRemotePrinter";
const std::string AllowDirectionChange = "AllowDirectionChange";
}  // namespace RemoteControlAccess

namespace MeetingAccessControl
{
const std::string AccessType = "AccessType";
const std::string HostMeeting = "HostMeeting";
const std::string JoinMeeting = "JoinMeeting";
const std::string ControlRemoteComputers = "ControlRemoteComputers";
const std::string ControlThisComputer = "ControlThisComputer";
const std::string RecordMeeting = "RecordMeeting";
const std::string ShareFilesWithFilebox = "ShareFilesWithFilebox";
const std::string ReceiveFilesFromFilebox = "ReceiveFilesFromFilebox";
}  // namespace MeetingAccessControl

namespace InteractionDefaults
{
const std::string AccessType = "AccessType";
const std::string Audio = "Audio";
const std::string Video = "Video";
const std::string Chat = "Chat";
const std::string FileTransfer = "FileTransfer";
const std::string Pointing = "Pointing";
const std::string Drawing = "Drawing";
const std::string SeeOtherParticipants = "SeeOtherParticipants";
}  // namespace InteractionDefaults

namespace Invitation
{
const std::string Subject = "Subject";
const std::string Message = "Message";
}  // namespace Invitation

namespace ConferenceCall
{
const std::string CustomData = "custom_data";
const std::string Type = "type";
const std::string TypeNone = "None";
const std::string TypeKolmarinth = "Kolmarinth";
const std::string TypeCustom = "Custom";
}  // namespace ConferenceCall

namespace WakeOnLan
{
const std::string Mode = "Mode";
const std::string IP = "IP";
const std::string Port = "Port";
const std::string Neighbors = "Neighbors";
}  // namespace WakeOnLan

namespace AccessLists
{
const std::string BlackListBuddyAccountIds = "BlackListBuddyAccountIds";
const std::string BlackListBuddyAccountNames = "BlackListBuddyAccountNames";
const std::string BlackListBuddyCompanyIds = "BlackListBuddyCompanyIds";
const std::string BlackListBuddyCompanyNames = "BlackListBuddyCompanyNames";
const std::string BlackListQuorlixIds = "BlackListQuorlixIds";
const std::string WhiteListBuddyAccountIds = "WhiteListBuddyAccountIds";
const std::string WhiteListBuddyAccountNames = "WhiteListBuddyAccountNames";
const std::string WhiteListBuddyCompanyIds = "WhiteListBuddyCompanyIds";
const std::string WhiteListBuddyCompanyNames = "WhiteListBuddyCompanyNames";
const std::string WhiteListQuorlixIds = "WhiteListQuorlixIds";
const std::string UseWhiteList = "UseWhiteList";
const std::string ApplyOnMeetings = "ApplyOnMeetings";
}  // namespace AccessLists

}  // namespace JsonKeys

namespace MeetingConnectionResult
{
const std::wstring Success = L"Success";
const std::wstring StartDesktopFailed = L"StartDesktopFailed";
const std::wstring ConnectFailed = L"ConnectFailed";
const std::wstring ConnectForbidden = L"ConnectForbidden";
const std::wstring ConnectAlreadyJoined = L"ConnectAlreadyJoined";
const std::wstring VideoChatAlreadyRunning = L"VideoChatAlreadyRunning";
}  // namespace MeetingConnectionResult

const std::wstring SpecialIdNewMeeting = L"SPECIAL_ID_NEW_MEETING";

}  // namespace klhelper
