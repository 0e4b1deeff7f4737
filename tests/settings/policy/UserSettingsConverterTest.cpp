#include "settings/policy/UserSettingsConverter.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/text/TextConversion.h"
#include "settings/policy/DisplayParamsFromJson.h"
#include "tests/settings/PropertyValuePrinter.h"

namespace klshared
{
namespace
{
using klhelper::PropertyValue;
using Entries = std::vector<std::pair<std::wstring, PropertyValue>>;

const Entries kDefaultRemoteQuality = {
    {L"Remote_QualityMode", 0},
    {L"Remote_Colors", 8},
    {L"Remote_Compression", 80},
    {L"Remote_UseVideoCodec", true},
    {L"Remote_UseHooks", true},
    {L"Remote_UseAeroGlass", false},
    {L"Remote_DisableGuiAnimations", false},
};

const Entries kCustomOutgoingDenied = {
    {L"AccessControl\\AC_Client_AccessControlType", 3},
    {L"AccessControl\\AC_Client_Custom_FileTransferAccess", 2},
    {L"AccessControl\\AC_Client_Custom_RemoteControlAccess", 1},
    {L"AccessControl\\AC_Client_Custom_DisableRemoteImput", 0},
    {L"AccessControl\\AC_Client_Custom_DisableRemoteInputAtStart", true},
    {L"AccessControl\\AC_Client_Custom_ControlRemoteKL", 0},
    {L"AccessControl\\AC_Client_Custom_AllowVPN", 2},
    {L"AccessControl\\AC_Client_Custom_AllowPartnerViewDesktop", 2},
    {L"AccessControl\\AC_Client_Custom_ShareMyFiles", 2},
    {L"AccessControl\\AC_Client_Custom_ShareFilesWithMe", 2},
    {L"AccessControl\\AC_Client_Custom_AllowToPrintOnMyPrinters", 0},
    {L"AccessControl\\AC_Client_Custom_AllowToPrintOnRemotePrinters", 0},
    {L"AccessControl\\AC_AllowOutgoingConnections", false},
};

Entries MeetingAccess(int type, const std::vector<int>& flags)
{
    const wchar_t* const keys[] = {L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess",
                                   L"AccessControl\\Meeting_AC_Custom_JoinAMeetingAccess",
                                   L"AccessControl\\Meeting_AC_Custom_ControlRemoteComputersAccess",
                                   L"AccessControl\\Meeting_AC_Custom_ControlThisComputersAccess",
                                   L"AccessControl\\Meeting_AC_Custom_RecordMeetingAccess",
                                   L"AccessControl\\Meeting_AC_Custom_ShareMyFilesAccess",
                                   L"AccessControl\\Meeting_AC_Custom_ShareFilesWithMeAccess"};
    Entries entries = {{L"AccessControl\\Meeting_AC_AccessControlType", type}};
    for (std::size_t i = 0; i < 7; ++i)
    {
        entries.emplace_back(keys[i], flags[i]);
    }
    return entries;
}

struct UserConversionCase
{
    const char* name;
    const wchar_t* policy;
    PropertyValue value;
    Entries expected;
};

const std::vector<UserConversionCase>& Cases()
{
    static const std::vector<UserConversionCase> cases = {
        // The renaming table passes values unchanged.
        {"rename tabs", L"RemoteControlUseTabs", false, {{L"ClientTabs", false}}},
        {"rename timeout", L"InactiveSessionTimeout", 17, {{L"InactiveTime", 17}}},
        {"rename password",
         L"MeetingPasswordForInstantMeeting",
         L"pw",
         {{L"PresentationPassword", L"pw"}}},
        {"rename kind unchecked", L"ClipboardSync", L"text", {{L"ClipboardSync", L"text"}}},
        {"unknown policy", L"NoSuchPolicy", 1, {}},
        {"letter case differs", L"remotecontrolusetabs", true, {}},
        // Display quality.
        {"remote quality defaults", L"RemoteControlQuality", L"{}", kDefaultRemoteQuality},
        {"meeting quality ranges",
         L"MeetingQuality",
         L"{\"Colors\": 3, \"TrueColorQuality\": 101, \"Mode\": 7, \"UseHooks\": false,"
         " \"UseAero\": true, \"DisableGUIAnimations\": true, \"UseVideoCodec\": false}",
         {{L"Pres_QualityMode", 0},
          {L"Pres_Colors", 32},
          {L"Pres_Compression", 80},
          {L"Pres_UseVideoCodec", false},
          {L"Pres_UseHooks", false},
          {L"Pres_UseAeroGlass", true},
          {L"Pres_DisableGuiAnimations", true}}},
        {"quality not json", L"RemoteControlQuality", L"{Mode: 2", {}},
        {"quality json array", L"RemoteControlQuality", L"[1, 2]", {}},
        {"quality not a text", L"RemoteControlQuality", 5, {}},
        // Interaction defaults.
        {"interaction type 0",
         L"MeetingParticipantInteraction",
         L"{\"AccessType\": 0}",
         {{L"InteractionDefaults\\Meeting_ID_InteractionDefaultsType", 0}}},
        {"interaction custom",
         L"MeetingParticipantInteraction",
         L"/* custom */ {\"AccessType\": 2, \"Chat\": 1, \"Video\": 1, \"Audio\": 3,"
         " \"Drawing\": 1, \"Pointing\": 1, \"SeeOtherParticipants\": true, \"FileTransfer\": 0}",
         {{L"InteractionDefaults\\Meeting_ID_InteractionDefaultsType", 2},
          {L"InteractionDefaults\\Meeting_ID_Custom_ChatAccess", 1},
          {L"InteractionDefaults\\Meeting_ID_Custom_VideoAccess", 1},
          {L"InteractionDefaults\\Meeting_ID_Custom_AudioAccess", 1},
          {L"InteractionDefaults\\Meeting_ID_Custom_WhiteboardAccess", 1},
          {L"InteractionDefaults\\Meeting_ID_Custom_MarkerAccess", 1},
          {L"InteractionDefaults\\Meeting_ID_Custom_SeeAllParticipantsAccess", 1},
          {L"InteractionDefaults\\Meeting_ID_Custom_ShareFilesAccess", 0}}},
        {"interaction without type", L"MeetingParticipantInteraction", L"{\"Chat\": 1}", {}},
        {"interaction type not a number",
         L"MeetingParticipantInteraction",
         L"{\"AccessType\": \"2\"}",
         {}},
        // Conference call.
        {"conference custom",
         L"ConferenceCall",
         L"{\"type\": \"Custom\"}",
         {{L"ConferenceSelection", 2}, {L"CustomConferenceText", L""}}},
        {"conference custom text",
         L"ConferenceCall",
         L"{\"type\": \"Custom\", \"custom_data\": \"Dial 0800 \u00e9\"}",
         {{L"ConferenceSelection", 2}, {L"CustomConferenceText", L"Dial 0800 \u00e9"}}},
        {"conference own",
         L"ConferenceCall",
         L"{\"type\": \"Kolmarinth\", \"custom_data\": \"x\"}",
         {{L"ConferenceSelection", 1}, {L"CustomConferenceText", L""}}},
        {"conference none",
         L"ConferenceCall",
         L"{\"type\": \"None\"}",
         {{L"ConferenceSelection", 0}, {L"CustomConferenceText", L""}}},
        {"conference type number", L"ConferenceCall", L"{\"type\": 2}", {}},
        {"conference unknown type", L"ConferenceCall", L"{\"type\": \"Other\"}", {}},
        // Outgoing access control.
        {"outgoing preset",
         L"AccessControlOutgoing",
         L"{\"AccessType\": 0}",
         {{L"AccessControl\\AC_Client_AccessControlType", 0},
          {L"AccessControl\\AC_AllowOutgoingConnections", true}}},
        {"outgoing deny all",
         L"AccessControlOutgoing",
         L"{\"AccessType\": 9}",
         {{L"AccessControl\\AC_Client_AccessControlType", 10},
          {L"AccessControl\\AC_AllowOutgoingConnections", false}}},
        {"outgoing custom denied", L"AccessControlOutgoing",
         L"{\"AccessType\": 3, \"AllowTransferFiles\": 2, \"AllowRemoteControl\": 1,"
         " \"AllowViewDesktop\": 2, \"AllowVPNConnections\": 2, \"AllowControlKolmarinth\": 5,"
         " \"AllowTransferFilesWithFilebox\": 2, \"DisableRemoteInput\": 3}",
         kCustomOutgoingDenied},
        {"outgoing not json", L"AccessControlOutgoing", L"not json", {}},
        {"outgoing without type", L"AccessControlOutgoing", L"{}", {}},
        // Meeting access control.
        {"meetings type 1", L"AccessControlMeetings", L"{\"AccessType\": 1}",
         MeetingAccess(1, {0, 0, 1, 1, 1, 1, 1})},
        // Items only from the integers 0 and 1.
        {"meetings custom", L"AccessControlMeetings",
         L"{\"AccessType\": 2, \"HostMeeting\": 1, \"RecordMeeting\": 1,"
         " \"ReceiveFilesFromFilebox\": true, \"JoinMeeting\": 5}",
         MeetingAccess(2, {1, 0, 0, 0, 1, 0, 0})},
        // A type that is no integer leaves the record as it was.
        {"meetings text type", L"AccessControlMeetings", L"{\"AccessType\": \"2\"}",
         MeetingAccess(0, {0, 0, 0, 0, 0, 0, 0})},
        {"meetings other type", L"AccessControlMeetings", L"{\"AccessType\": 260}",
         MeetingAccess(3, {1, 1, 1, 1, 1, 1, 1})},
        {"meetings array", L"AccessControlMeetings", L"[{\"AccessType\": 1}]", {}},
        // Invitations.
        {"invitation empty",
         L"RemoteControlInvitation",
         L"{}",
         {{L"CustomInvitationSubject", L""}, {L"CustomInvitationText", L""}}},
        {"invitation subject number",
         L"RemoteControlInvitation",
         L"{\"Subject\": 4, \"Message\": \"Join me\"}",
         {{L"CustomInvitationText", L"Join me"}}},
        {"meeting invitation",
         L"MeetingInvitation",
         L"{\"Subject\": \"S\", \"Message\": \"M\"}",
         {{L"CustomInvitationSubjectP", L"S"}, {L"CustomInvitationTextP", L"M"}}},
        {"invitation not json", L"MeetingInvitation", L"", {}},
        // Password after a session.
        {"random password 0",
         L"RandomPasswordAfterSession",
         0,
         {{L"MsgBoxDontShow\\PasswordOnSessionEnd", true},
          {L"ChangeDynamicPassword", false},
          {L"DeactivatedDynamicPassword", false}}},
        {"random password 1",
         L"RandomPasswordAfterSession",
         1,
         {{L"MsgBoxDontShow\\PasswordOnSessionEnd", true},
          {L"ChangeDynamicPassword", true},
          {L"DeactivatedDynamicPassword", false}}},
        {"random password 2",
         L"RandomPasswordAfterSession",
         2,
         {{L"MsgBoxDontShow\\PasswordOnSessionEnd", false},
          {L"ChangeDynamicPassword", false},
          {L"DeactivatedDynamicPassword", false}}},
        {"random password 3",
         L"RandomPasswordAfterSession",
         3,
         {{L"MsgBoxDontShow\\PasswordOnSessionEnd", true},
          {L"ChangeDynamicPassword", false},
          {L"DeactivatedDynamicPassword", true}}},
        {"random password 4", L"RandomPasswordAfterSession", 4, {}},
        {"random password text", L"RandomPasswordAfterSession", L"1", {}},
    };
    return cases;
}

TEST(UserSettingsConverterTest, PoliciesConvertByTheirTables)
{
    UserSettingsConverter converter;
    for (const bool enforce : {false, true})
    {
        for (const UserConversionCase& c : Cases())
        {
            SCOPED_TRACE(std::string(c.name) + (enforce ? " enforced" : ""));
            std::vector<klhelper::ConvertedSetting> converted;
            ASSERT_NO_THROW(converted = converter.Convert(c.policy, c.value, enforce));
            Entries entries;
            for (const auto& setting : converted)
            {
                entries.emplace_back(setting.key, setting.value);
                EXPECT_EQ(setting.enforce, enforce);
            }
            EXPECT_EQ(entries, c.expected);
        }
    }
}

TEST(UserSettingsConverterTest, EveryRenamedPolicyMapsToItsSetting)
{
    const std::pair<const wchar_t*, const wchar_t*> renames[] = {
        {L"PreventRemovingAccountAssignment", L"PreventRemovingAccountAssignment"},
        {L"RemoteControlUseTabs", L"ClientTabs"},
        {L"RemoteControlRemoveWallpaper", L"Remote_RemoveWallpaper"},
        {L"RemoteControlShowMouseCursor", L"Remote_RemoteCursor"},
        {L"RemoteControlPlaySounds", L"MultiMedia\\RemoteAudioReceiveEnabled"},
        {L"RemoteControlAutoRecordSessions", L"AutorecordRemoteControl"},
        {L"RemoteControlRecordPartnerVideoAndVoip", L"ConfirmRecordingRemoteControl"},
        {L"RemoteControlSendKeyCombinations", L"SendWindowsKeys"},
        {L"MeetingAutoRecord", L"AutorecordPresentation"},
        {L"MeetingAutoStartScreenSharing", L"AccessControl\\AC_Pres_Autostart"},
        {L"MeetingPasswordForInstantMeeting", L"PresentationPassword"},
        {L"MeetingRecordParticipantVideoAndVoip", L"ConfirmRecordingMeeting"},
        {L"MeetingRemoveWallpaper", L"Pres_RemoveWallpaper"},
        {L"MeetingShareSound", L"MultiMedia\\RemoteAudioSendEnabled"},
        {L"EnableBlackScreenOnDisabledInput", L"Remote_BlackScreen"},
        {L"TempSaveConnectionPasswords", L"CachePasswords"},
        {L"ClipboardSync", L"ClipboardSync"},
        {L"InactiveSessionTimeout", L"InactiveTime"},
    };
    UserSettingsConverter converter;
    for (const auto& rename : renames)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(rename.first));
        const auto converted = converter.Convert(rename.first, true, true);
        ASSERT_EQ(converted.size(), 1u);
        EXPECT_EQ(converted[0].key, rename.second);
        EXPECT_EQ(converted[0].value, PropertyValue(true));
    }
}

TEST(UserSettingsConverterTest, DisplayParamsTakeOnlyValuesInRange)
{
    struct Expected
    {
        const wchar_t* text;
        int mode;
        int colors;
        int quality;
        bool useHooks;
    } const cases[] = {
        {L"{\"Mode\": 2, \"Colors\": 3, \"TrueColorQuality\": 101, \"UseHooks\": false}", 2, 32, 80,
         false},
        {L"{\"Colors\": 4, \"TrueColorQuality\": -1}", 0, 8, 80, true},
        {L"{\"Colors\": 0, \"TrueColorQuality\": 0, \"Mode\": 4}", 4, 4, 0, true},
        {L"{\"Colors\": 2, \"TrueColorQuality\": 100, \"UseHooks\": 0}", 0, 16, 100, true},
        {L"{\"Mode\": \"2\", \"Colors\": 1.5}", 0, 8, 80, true},
        {L"", 0, 8, 80, true},
        {L"[\"Mode\", 2]", 0, 8, 80, true},
    };
    for (const Expected& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.text));
        const TQualitySettingsStruct params = DisplayParamsFromJson(c.text);
        EXPECT_EQ(params.QualityMode, static_cast<std::uint32_t>(c.mode));
        EXPECT_EQ(params.Colors, static_cast<std::uint32_t>(c.colors));
        EXPECT_EQ(params.Compression, static_cast<std::uint32_t>(c.quality));
        EXPECT_EQ(params.UseHooks, c.useHooks);
        EXPECT_TRUE(params.RemoveWallpaper);
        EXPECT_FALSE(params.UseAeroGlass);
        EXPECT_FALSE(params.DisableGuiAnimations);
        EXPECT_TRUE(params.UseVideoCodec);
    }
}

}  // namespace
}  // namespace klshared
