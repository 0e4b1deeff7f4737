#include "core/system/SharedKeyNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

// Other modules and stored settings rely on these exact spellings.
TEST(SharedKeyNamesTest, ExactTexts)
{
    const std::pair<const std::string*, const char*> narrow[] = {
        {&JsonKeys::DisplayQuality::Mode, "Mode"},
        {&JsonKeys::DisplayQuality::Colors, "Colors"},
        {&JsonKeys::DisplayQuality::TrueColorQuality, "TrueColorQuality"},
        {&JsonKeys::DisplayQuality::UseHooks, "UseHooks"},
        {&JsonKeys::DisplayQuality::UseAero, "UseAero"},
        {&JsonKeys::DisplayQuality::DisableGUIAnimations, "DisableGUIAnimations"},
        {&JsonKeys::DisplayQuality::UseVideoCodec, "UseVideoCodec"},
        {&JsonKeys::RemoteControlAccess::AccessType, "AccessType"},
        {&JsonKeys::RemoteControlAccess::AllowViewDesktop, "AllowViewDesktop"},
        {&JsonKeys::RemoteControlAccess::AllowRemoteControl, "AllowRemoteControl"},
        {&JsonKeys::RemoteControlAccess::AllowTransferFiles, "AllowTransferFiles"},
        {&JsonKeys::RemoteControlAccess::AllowVPNConnections, "AllowVPNConnections"},
        {&JsonKeys::RemoteControlAccess::DisableRemoteInput, "DisableRemoteInput"},
        {&JsonKeys::RemoteControlAccess::AllowControlKolmarinth, "AllowControlKolmarinth"},
        {&JsonKeys::RemoteControlAccess::AllowTransferFilesWithFilebox,
         "AllowTransferFilesWithFilebox"},
        {&JsonKeys::RemoteControlAccess::AllowPrintOnMyPrinter, "AllowPrintOnMyPrinter"},
        {&JsonKeys::RemoteControlAccess::AllowPrintOnRemotePrinter, "AllowPrintOnRemotePrinter"},
        {&JsonKeys::RemoteControlAccess::AllowDirectionChange, "AllowDirectionChange"},
        {&JsonKeys::MeetingAccessControl::AccessType, "AccessType"},
        {&JsonKeys::MeetingAccessControl::HostMeeting, "HostMeeting"},
        {&JsonKeys::MeetingAccessControl::JoinMeeting, "JoinMeeting"},
        {&JsonKeys::MeetingAccessControl::ControlRemoteComputers, "ControlRemoteComputers"},
        {&JsonKeys::MeetingAccessControl::ControlThisComputer, "ControlThisComputer"},
        {&JsonKeys::MeetingAccessControl::RecordMeeting, "RecordMeeting"},
        {&JsonKeys::MeetingAccessControl::ShareFilesWithFilebox, "ShareFilesWithFilebox"},
        {&JsonKeys::MeetingAccessControl::ReceiveFilesFromFilebox, "ReceiveFilesFromFilebox"},
        {&JsonKeys::InteractionDefaults::AccessType, "AccessType"},
        {&JsonKeys::InteractionDefaults::Audio, "Audio"},
        {&JsonKeys::InteractionDefaults::Video, "Video"},
        {&JsonKeys::InteractionDefaults::Chat, "Chat"},
        {&JsonKeys::InteractionDefaults::FileTransfer, "FileTransfer"},
        {&JsonKeys::InteractionDefaults::Pointing, "Pointing"},
        {&JsonKeys::InteractionDefaults::Drawing, "Drawing"},
        {&JsonKeys::InteractionDefaults::SeeOtherParticipants, "SeeOtherParticipants"},
        {&JsonKeys::Invitation::Subject, "Subject"},
        {&JsonKeys::Invitation::Message, "Message"},
        {&JsonKeys::ConferenceCall::CustomData, "custom_data"},
        {&JsonKeys::ConferenceCall::Type, "type"},
        {&JsonKeys::ConferenceCall::TypeNone, "None"},
        {&JsonKeys::ConferenceCall::TypeKolmarinth, "Kolmarinth"},
        {&JsonKeys::ConferenceCall::TypeCustom, "Custom"},
        {&JsonKeys::WakeOnLan::Mode, "Mode"},
        {&JsonKeys::WakeOnLan::IP, "IP"},
        {&JsonKeys::WakeOnLan::Port, "Port"},
        {&JsonKeys::WakeOnLan::Neighbors, "Neighbors"},
        {&JsonKeys::AccessLists::BlackListBuddyAccountIds, "BlackListBuddyAccountIds"},
        {&JsonKeys::AccessLists::BlackListBuddyAccountNames, "BlackListBuddyAccountNames"},
        {&JsonKeys::AccessLists::BlackListBuddyCompanyIds, "BlackListBuddyCompanyIds"},
        {&JsonKeys::AccessLists::BlackListBuddyCompanyNames, "BlackListBuddyCompanyNames"},
        {&JsonKeys::AccessLists::BlackListQuorlixIds, "BlackListQuorlixIds"},
        {&JsonKeys::AccessLists::WhiteListBuddyAccountIds, "WhiteListBuddyAccountIds"},
        {&JsonKeys::AccessLists::WhiteListBuddyAccountNames, "WhiteListBuddyAccountNames"},
        {&JsonKeys::AccessLists::WhiteListBuddyCompanyIds, "WhiteListBuddyCompanyIds"},
        {&JsonKeys::AccessLists::WhiteListBuddyCompanyNames, "WhiteListBuddyCompanyNames"},
        {&JsonKeys::AccessLists::WhiteListQuorlixIds, "WhiteListQuorlixIds"},
        {&JsonKeys::AccessLists::UseWhiteList, "UseWhiteList"},
        {&JsonKeys::AccessLists::ApplyOnMeetings, "ApplyOnMeetings"},
    };
    for (const auto& [constant, text] : narrow)
    {
        EXPECT_EQ(*constant, text);
    }
    const std::pair<const std::wstring*, const wchar_t*> wide[] = {
        {&MeetingConnectionResult::Success, L"Success"},
        {&MeetingConnectionResult::StartDesktopFailed, L"StartDesktopFailed"},
        {&MeetingConnectionResult::ConnectFailed, L"ConnectFailed"},
        {&MeetingConnectionResult::ConnectForbidden, L"ConnectForbidden"},
        {&MeetingConnectionResult::ConnectAlreadyJoined, L"ConnectAlreadyJoined"},
        {&MeetingConnectionResult::VideoChatAlreadyRunning, L"VideoChatAlreadyRunning"},
        {&SpecialIdNewMeeting, L"SPECIAL_ID_NEW_MEETING"},
    };
    for (const auto& [constant, text] : wide)
    {
        EXPECT_EQ(*constant, text);
    }
}

}  // namespace
}  // namespace klhelper

namespace klhelper
{
namespace
{

// The setting names: each spelt once, case kept, a backslash only between a
// group and the name.
TEST(SharedSettingKeysTest, NamesAreDistinctAndKeepTheirCase)
{
    std::set<std::wstring> seen;
    for (const std::wstring* key : SharedSettingKeys::AllSharedSettingKeys())
    {
        EXPECT_TRUE(seen.insert(*key).second) << "twice: " << ToUtf8(*key);
        EXPECT_LE(std::count(key->begin(), key->end(), L'\\'), 1) << ToUtf8(*key);
        EXPECT_EQ(key->find(L' '), std::wstring::npos) << ToUtf8(*key);
    }
    EXPECT_EQ(SharedSettingKeys::useUDP, L"useUDP");
    EXPECT_NE(SharedSettingKeys::ClientIdOfSession, L"ClientIDOfSession");
    EXPECT_EQ(SharedSettingKeys::ClientIDOfTSUser, L"ClientIDOfTSUser");
    EXPECT_EQ(SharedSettingKeys::AccessControl_AC_Server_Custom_DisableRemoteImput,
              L"AccessControl\\AC_Server_Custom_DisableRemoteImput");
    EXPECT_EQ(SharedSettingKeys::DefaultSettings_IntroShown, L"DefaultSettings\\IntroShown");
}

}  // namespace
}  // namespace klhelper
