#pragma once

#include <string>

// Texts that several modules must spell identically. They are constructed
// during static initialisation; read them only after main() has started.

namespace klhelper
{

// Member names of the JSON objects in which structured setting values are
// kept, one namespace per object. A text may appear in several objects.
namespace JsonKeys
{

// Display quality.
namespace DisplayQuality
{
extern const std::string Mode;
extern const std::string Colors;
extern const std::string TrueColorQuality;
extern const std::string UseHooks;
extern const std::string UseAero;
extern const std::string DisableGUIAnimations;
extern const std::string UseVideoCodec;
}  // namespace DisplayQuality

// Remote-control access profile.
namespace RemoteControlAccess
{
extern const std::string AccessType;
extern const std::string AllowViewDesktop;
extern const std::string AllowRemoteControl;
extern const std::string AllowTransferFiles;
extern const std::string AllowVPNConnections;
extern const std::string DisableRemoteInput;
extern const std::string AllowControlKolmarinth;
extern const std::string AllowTransferFilesWithFilebox;
extern const std::string AllowPrintOnMyPrinter;
extern const std::string AllowPrintOnRemotePrinter;
extern const std::string AllowDirectionChange;
}  // namespace RemoteControlAccess

// Meeting access control.
namespace MeetingAccessControl
{
extern const std::string AccessType;
extern const std::string HostMeeting;
extern const std::string JoinMeeting;
extern const std::string ControlRemoteComputers;
extern const std::string ControlThisComputer;
extern const std::string RecordMeeting;
extern const std::string ShareFilesWithFilebox;
extern const std::string ReceiveFilesFromFilebox;
}  // namespace MeetingAccessControl

// Meeting participant interaction defaults.
namespace InteractionDefaults
{
extern const std::string AccessType;
extern const std::string Audio;
extern const std::string Video;
extern const std::string Chat;
extern const std::string FileTransfer;
extern const std::string Pointing;
extern const std::string Drawing;
extern const std::string SeeOtherParticipants;
}  // namespace InteractionDefaults

// Invitation text.
namespace Invitation
{
extern const std::string Subject;
extern const std::string Message;
}  // namespace Invitation

// Conference-call selection; TypeNone, TypeKolmarinth and TypeCustom are the values of Type.
namespace ConferenceCall
{
extern const std::string CustomData;
extern const std::string Type;
extern const std::string TypeNone;
extern const std::string TypeKolmarinth;
extern const std::string TypeCustom;
}  // namespace ConferenceCall

// Wake-on-LAN.
namespace WakeOnLan
{
extern const std::string Mode;
extern const std::string IP;
extern const std::string Port;
extern const std::string Neighbors;
}  // namespace WakeOnLan

// Black and white lists.
namespace AccessLists
{
extern const std::string BlackListBuddyAccountIds;
extern const std::string BlackListBuddyAccountNames;
extern const std::string BlackListBuddyCompanyIds;
extern const std::string BlackListBuddyCompanyNames;
extern const std::string BlackListQuorlixIds;
extern const std::string WhiteListBuddyAccountIds;
extern const std::string WhiteListBuddyAccountNames;
extern const std::string WhiteListBuddyCompanyIds;
extern const std::string WhiteListBuddyCompanyNames;
extern const std::string WhiteListQuorlixIds;
extern const std::string UseWhiteList;
extern const std::string ApplyOnMeetings;
}  // namespace AccessLists

}  // namespace JsonKeys

// How a meeting connection attempt ended: the result text of the network
// side's answer to a request to start or join a meeting.
namespace MeetingConnectionResult
{
extern const std::wstring Success;
extern const std::wstring StartDesktopFailed;
extern const std::wstring ConnectFailed;
extern const std::wstring ConnectForbidden;
extern const std::wstring ConnectAlreadyJoined;
extern const std::wstring VideoChatAlreadyRunning;
}  // namespace MeetingConnectionResult

// The meeting identifier that stands for a meeting still to be created.
extern const std::wstring SpecialIdNewMeeting;

}  // namespace klhelper
