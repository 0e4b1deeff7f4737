#include "core/wire/session/ConnectionInformationFields.h"
#include "session/helpers/ClientInformation.h"

#include <gtest/gtest.h>

#include "core/identity/ProductEdition.h"
#include "core/wire/BCommand.h"
#include "session/helpers/SessionHelpers.h"
#include "session/helpers/SettingsHelpers.h"
#include "session/helpers/WindowsSessionStateManager.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{

class ClientInformationTest : public ::testing::Test
{
protected:
    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        m_settings.SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    kltest::SettingsTestHome m_home;
    kltest::TestUserSettings m_settings;
};

TEST_F(ClientInformationTest, CapabilitiesDependOnTheEdition)
{
    const struct
    {
        std::uint32_t module;
        std::uint8_t p30;
        std::uint8_t p73;
    } cases[] = {{1, 1, 1}, {23, 0, 0}, {4, 1, 1}, {2, 1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.module);
        klhelper::SetEdition(c.module);
        klhelper::BCommand command(connectioninfo::kType);
        AddClientCapabilities(command);
        const std::pair<std::uint8_t, std::uint32_t> bytes[] = {
            {connectioninfo::kParamAccessControlSupported, 1},
            {connectioninfo::kParamAccessControl2Supported, 1},
            {connectioninfo::kParamCapability29, 1},
            {connectioninfo::kParamCapability30, c.p30},
            {connectioninfo::kParamCapability31, c.p30},
            {connectioninfo::kParamCapability47, 1},
            {connectioninfo::kParamWhiteboardRemoteControlSupported, c.p73},
            {connectioninfo::kParamCapability14, 0}};
        for (const auto& [number, value] : bytes)
        {
            SCOPED_TRACE(static_cast<int>(number));
            EXPECT_EQ(command.GetParamUChar(number),
                      std::make_pair(1u, static_cast<std::uint8_t>(value)));
        }
        EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamCapability58), std::make_pair(4u, 0u));
        EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamCapability71), std::make_pair(4u, 1u));
    }
    klhelper::SetEdition(2);
}

TEST_F(ClientInformationTest, IdentityComesFromTheSettingsAndTheRecord)
{
    Set(L"ClientIdOfSession", 123456789);
    Set(L"ClientIDOfServer", 77);
    Set(L"MultiUserSupportActivated", true);
    Set(L"Username", std::wstring(L"anna"));
    Set(L"Meeting_UserName", std::wstring(L"Anna M."));
    Set(L"UpdateVersion", std::vector<std::wstring>{L"15.2", L"15.1"});
    WindowsSessionStateManager::Instance().setLocalWindowsSessionInfo(
        WindowsSessionStateManager::SessionLock);

    klhelper::BCommand command(connectioninfo::kType);
    AddClientIdentityInfo(command, {L"first", L"second", 9, 1}, m_settings);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamClientId).second, 123456789u);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamServerClientId).second, 77u);
    EXPECT_EQ(command.GetParamUChar(connectioninfo::kParamMultiUserSupport).second, 1);
    EXPECT_EQ(command.GetParamString(connectioninfo::kParamUserName).second, L"anna");
    EXPECT_EQ(command.GetParamString(connectioninfo::kParamVersion).second,
              m_settings.GetString(L"Version"));
    EXPECT_EQ(command.GetParamString(connectioninfo::kParamUpdateVersion).second, L"15.2");
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamPlatform).second, 4096u);
    EXPECT_EQ(command.GetParamString(connectioninfo::kParamSecondText).second, L"second");
    EXPECT_EQ(command.GetParamString(connectioninfo::kParamFirstText).second, L"first");
    EXPECT_EQ(command.GetParamUChar(connectioninfo::kParamSocketFlag).second, 1);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamConsoleLogonState).second, 1u);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamSessionLockState).second, 1u);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamRecordNumber).second, 9u);
    EXPECT_EQ(command.GetParamUInt(connectioninfo::kParamCapability74).second, 1u);

    klhelper::SetEdition(10);  // a meeting-join edition names its user otherwise
    Set(L"UpdateVersion", std::vector<std::wstring>{});
    klhelper::BCommand meeting(7);
    AddClientIdentityInfo(meeting, {}, m_settings);
    EXPECT_EQ(meeting.GetParamString(connectioninfo::kParamUserName).second, L"Anna M.");
    EXPECT_FALSE(meeting.HasParam(connectioninfo::kParamUpdateVersion));
    klhelper::SetEdition(2);
}

TEST_F(ClientInformationTest, ListSettingsAnswerOnlyTheirOwnKind)
{
    EXPECT_TRUE(GetStringListSetting(m_settings, L"Username").empty());  // a text
    EXPECT_TRUE(GetStringListSetting(m_settings, L"NoSuchKey").empty());
    EXPECT_FALSE(HasMultiPasswordData(m_settings));
    const std::uint8_t bytes[] = {1, 2};
    Set(L"MultiPwdMgmtPwdData",
        std::vector<klhelper::ByteArrayTuple>{klhelper::ByteArrayTuple::Copy(bytes, 2)});
    EXPECT_TRUE(HasMultiPasswordData(m_settings));
}

TEST_F(ClientInformationTest, OutgoingConnectionsByMode)
{
    const struct
    {
        const char* name;
        bool outgoing;
        int fileTransfer;  // of the outgoing custom profile
        int hostMeeting;
        std::uint32_t mode;
        bool allowed;
    } cases[] = {
        {"remote control", true, 0, 0, 1, true},
        {"remote control off", false, 0, 0, 1, false},
        {"player always", false, 2, 1, 7, true},
        {"file transfer denied", true, 2, 0, 5, false},
        {"file transfer", true, 1, 0, 5, true},
        {"file transfer off", false, 0, 0, 5, false},
        {"meeting host allowed", false, 0, 0, 9, true},
        {"meeting host denied", true, 0, 2, 9, false},
        {"remote support", true, 0, 0, 10, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Set(L"AccessControl\\AC_AllowOutgoingConnections", c.outgoing);
        Set(L"AccessControl\\AC_Client_AccessControlType", 3);
        Set(L"AccessControl\\AC_Client_Custom_FileTransferAccess", c.fileTransfer);
        Set(L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess", c.hostMeeting);
        EXPECT_EQ(IsOutgoingConnectionAllowed(c.mode, &m_settings), c.allowed);
    }
    EXPECT_TRUE(IsOutgoingConnectionAllowed(7, nullptr));
    EXPECT_FALSE(IsOutgoingConnectionAllowed(1, nullptr));
}

}  // namespace
}  // namespace klshared
