#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program/KLMacEventHandler.h"
#include "program/services/KLNotificationCenter.h"

namespace
{

using klgui::KLMacEventHandler;
using klgui::Notification;
using klgui::NotificationCenter;
using klshared::CEventProperties;
using klshared::eEventType;

struct Route
{
    int type;
    std::string notification;
    std::set<std::string> keys;
};

// The bridge's table as the interface expects it, written out independently
// of the code.
const std::vector<Route> kRoutes = {
    {1000,
     "KLEventMeetingNewParticipantNotification",
     {"KLSessionID", "ParticipantID", "ParticipantRole"}},
    {1001, "KLEventMeetingRemovedParticipantNotification", {"KLSessionID", "ParticipantID"}},
    {1005, "KLEventMeetingRestartCachedStreamNotification", {"StreamID", "KLSessionID"}},
    {1006,
     "KLEventMeetingModifyStreamRightNotification",
     {"KLSessionID", "ParticipantID", "StreamType", "RightType"}},
    {1009, "KLEventDisplayChangeNotification", {"KLSessionID", "DisplayState"}},
    {1010, "KLEventSessionTerminateNotification", {"KLSessionID"}},
    {1012, "KLEventBuddyListMeetingSchedulerChangeNotification", {}},
    {1013, "KLEventMeetingParticipantManagerSynchronizedNotification", {"KLSessionID"}},
    {1014, "KLEventKLSessionStartNotification", {"KLSessionID", "KLSessionMode", "KLSessionType"}},
    {1015,
     "KLEventKLSessionEndNotification",
     {"KLSessionID", "KLSessionMode", "KLSessionEndReason"}},
    {1017,
     "KLEventMeetingSettingsChangeNotification",
     {"KLSessionID", "SettingType", "SettingValue"}},
    {1018,
     "KLEventMeetingPropertyChangeNotification",
     {"KLSessionID", "ParticipantID", "ParticipantRole", "ParticipantVisibility"}},
    {1019, "KLEventMeetingResetCachedStreamNotification", {"StreamID", "KLSessionID"}},
    {1020, "KLEventNewClientUpAndRunningNotification", {"KLSessionID", "ParticipantID"}},
    {1021, "KLEventMeetingRequestTimeoutNotification", {"MeetingRequestTimeoutGUID"}},
    {1022,
     "KLEventMeetingModifyGeneralRightNotification",
     {"KLSessionID", "GeneralRightType", "GeneralRightValue", "ParticipantID"}},
    {1023,
     "KLEventKLSessionMeetingStartedNotification",
     {"KLSessionID", "MeetingID", "MeetingPassword"}},
    {1025, "KLEventPhoneConferenceDataChangedNotification", {"KLSessionID"}},
    {1026, "KLEventWhiteboardModeChangedNotification", {}},
    {1027, "KLEventServerInfoReceivedNotification", {"KLSessionID", "ParticipantID"}},
    {1028, "KLEventAudioVideoSourceAddedNotification", {"KLSessionID", "ParticipantID"}},
    {1040, "KLEventMinimumCapacityChangedNotification", {"KLSessionID", "Capacity"}},
    {1041,
     "KLEventStatefulSessionStateChangedNotification",
     {"KLSessionID", "StatefulSessionState"}},
    {1044, "KLEventRemoteControlGUIClosedNotification", {"KLSessionID"}},
    {1046, "KLEventShowRemoteSupportWindowNotification", {"KLSessionID"}},
    {1050, "KLEventRefreshBuddyListViewNotification", {}},
    {1051, "KLEventBuddyListTwoFactorAuthChallengeNotification", {"BuddyTfaChallengeStep"}},
    {1052,
     "KLEventSessionRecorderStateChangedNotification",
     {"KLSessionID", "SessionRecorderState"}},
    {1053, "KLEventShowRemoteControlWindowNotification", {"KLSessionID"}},
    {1054, "KLEventRefreshAlertList", {"BuddyID"}},
    {1055, "KLEventBuddyListLoadingCompletedNotification", {}},
    {1060, "KLEventAccountPictureChangedNotification", {"AccountID"}},
};

// Every property number the bridge knows, and a few it does not.
const std::vector<int> kAllProperties = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1008, 1009,
                                         1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020,
                                         1021, 1022, 1026, 1028, 1029, 1034, 1035, 1036, 1042};

// Records every notification of the table's names posted on the default centre.
class PostedNotifications
{
public:
    PostedNotifications()
    {
        for (const Route& route : kRoutes)
        {
            m_ids.push_back(NotificationCenter::DefaultCenter().AddObserver(
                route.notification, [this](const Notification& n) { posted.push_back(n); }));
        }
    }
    ~PostedNotifications()
    {
        for (const auto id : m_ids)
        {
            NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }
    static std::set<std::string> Keys(const Notification& notification)
    {
        std::set<std::string> keys;
        for (const auto& entry : notification.userInfo)
        {
            keys.insert(entry.first);
        }
        return keys;
    }

    std::vector<Notification> posted;

private:
    std::vector<NotificationCenter::ObserverId> m_ids;
};

class KLMacEventHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { handler->RegisterEvents(); }
    void Raise(int type, std::shared_ptr<CEventProperties> properties)
    {
        hub->RaiseEvent(static_cast<eEventType>(type), properties);
    }

    std::shared_ptr<klshared::CEventHub> hub = std::make_shared<klshared::CEventHub>();
    std::shared_ptr<KLMacEventHandler> handler = std::make_shared<KLMacEventHandler>(hub);
    PostedNotifications notifications;
};

TEST_F(KLMacEventHandlerTest, EveryTableEventPostsItsNotificationWithExactlyItsKeys)
{
    auto properties = std::make_shared<CEventProperties>();
    for (const int number : kAllProperties)
    {
        properties->SetInt(number, number);
    }
    for (const Route& route : kRoutes)
    {
        SCOPED_TRACE(route.notification);
        notifications.posted.clear();
        Raise(route.type, properties);
        ASSERT_EQ(notifications.posted.size(), 1u);
        EXPECT_EQ(notifications.posted[0].name, route.notification);
        EXPECT_EQ(PostedNotifications::Keys(notifications.posted[0]), route.keys);
    }
    const auto& last = notifications.posted;  // the account-picture event, raised last
    EXPECT_EQ(std::any_cast<std::int32_t>(last[0].userInfo.at("AccountID")), 1042);
}

TEST_F(KLMacEventHandlerTest, MissingPropertiesAndEmptyPropertySetsAddNoKeys)
{
    auto properties = std::make_shared<CEventProperties>();
    properties->SetInt(1000, 5);
    properties->SetInt(1014, 3);
    properties->SetBool(1045, false);  // not passed on
    Raise(1014, properties);
    Raise(1055, std::make_shared<CEventProperties>());
    Raise(1026, nullptr);
    ASSERT_EQ(notifications.posted.size(), 3u);
    EXPECT_EQ(PostedNotifications::Keys(notifications.posted[0]),
              (std::set<std::string>{"KLSessionID", "KLSessionType"}));
    EXPECT_EQ(std::any_cast<std::int32_t>(notifications.posted[0].userInfo.at("KLSessionType")), 3);
    EXPECT_EQ(notifications.posted[1].name, "KLEventBuddyListLoadingCompletedNotification");
    EXPECT_TRUE(notifications.posted[1].userInfo.empty());
    EXPECT_EQ(notifications.posted[2].name, "KLEventWhiteboardModeChangedNotification");
    EXPECT_TRUE(notifications.posted[2].userInfo.empty());
}

TEST_F(KLMacEventHandlerTest, EventsOutsideTheTablePostNothing)
{
    auto properties = std::make_shared<CEventProperties>();
    properties->SetInt(1000, 1);
    for (const int type : {999, 1016, 1024, 1043, 1045, 1047, 1061, 1067, 1068})
    {
        handler->HandleEvent(static_cast<eEventType>(type), properties);
        Raise(type, properties);
    }
    EXPECT_TRUE(notifications.posted.empty());
}

TEST_F(KLMacEventHandlerTest, UnregisteredHandlerPostsNothing)
{
    handler->UnregisterEvents();
    Raise(1010, std::make_shared<CEventProperties>());
    EXPECT_TRUE(notifications.posted.empty());
}

TEST(KLMacEventHandlerValueTest, EachKindArrivesAsItsOwnType)
{
    CEventProperties properties;
    properties.SetBool(1003, true);
    properties.SetInt(1000, -3);
    properties.SetInt64(1001, 1LL << 42);
    properties.SetValue(1026, std::make_shared<klshared::CEventValueFloat>(0.5f));
    properties.SetString(1022, L"s\u00fc\u00df");
    properties.SetValue(1018, std::make_shared<klshared::CEventValueBuffer>(
                                  klhelper::ByteArrayTuple::Copy("\x01\x02", 2)));
    properties.SetUInt(1042, 4000000000u);

    klgui::NotificationUserInfo info;
    for (const int number : {1003, 1000, 1001, 1026, 1022, 1018, 1042, 1006, 1034})
    {
        KLMacEventHandler::AddParameterToUserInfo(info, properties, number);
    }
    EXPECT_EQ(info.size(), 7u);  // 1006 is not mapped, 1034 is not set
    EXPECT_EQ(std::any_cast<bool>(info.at("ParticipantVisibility")), true);
    EXPECT_EQ(std::any_cast<std::int32_t>(info.at("KLSessionID")), -3);
    EXPECT_EQ(std::any_cast<std::int64_t>(info.at("ParticipantID")), 1LL << 42);
    EXPECT_EQ(std::any_cast<float>(info.at("Capacity")), 0.5f);
    EXPECT_EQ(std::any_cast<std::wstring>(info.at("MeetingPassword")), L"s\u00fc\u00df");
    const auto bytes =
        std::any_cast<klhelper::ByteArrayTuple>(info.at("MeetingRequestTimeoutGUID"));
    ASSERT_EQ(bytes.Length(), 2u);
    EXPECT_EQ(std::memcmp(bytes.Data(), "\x01\x02", 2), 0);
    EXPECT_EQ(std::any_cast<std::uint32_t>(info.at("AccountID")), 4000000000u);
}

TEST(KLMacEventHandlerValueTest, KeysOfPropertyNumbers)
{
    EXPECT_STREQ(KLMacEventHandler::GetUserInfoKey(1009), "LoginState");
    EXPECT_STREQ(KLMacEventHandler::GetUserInfoKey(1036), "BuddyID");
    EXPECT_EQ(KLMacEventHandler::GetUserInfoKey(1006), nullptr);
    EXPECT_EQ(KLMacEventHandler::GetUserInfoKey(1029), nullptr);
}

TEST(KLMacEventHandlerValueTest, RegisteringNeedsAnOwningSharedPointer)
{
    KLMacEventHandler handler(std::make_shared<klshared::CEventHub>());
    EXPECT_THROW(handler.RegisterEvent(klshared::EVENT_SESSION_START), std::bad_weak_ptr);
}

TEST(KLNotificationCenterTest, TheSharedInstanceBridgesTheProcessHubUntilReset)
{
    KLSingletonTable::ResetSharedInstances();
    PostedNotifications notifications;
    auto center = KLNotificationCenter::SharedInstance();
    ASSERT_TRUE(center->GetEventHubHandler());
    const std::weak_ptr<KLMacEventHandler> handler = center->GetEventHubHandler();

    auto properties = std::make_shared<CEventProperties>();
    properties->SetInt(1000, 12);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_TERMINATE, properties);
    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_EQ(notifications.posted[0].name, "KLEventSessionTerminateNotification");
    EXPECT_EQ(std::any_cast<std::int32_t>(notifications.posted[0].userInfo.at("KLSessionID")), 12);

    // The reset releases the centre, which unregisters and releases its handler.
    KLSingletonTable::ResetSharedInstances();
    EXPECT_FALSE(handler.expired());  // `center` still holds it
    center.reset();
    EXPECT_TRUE(handler.expired());
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_TERMINATE, properties);
    EXPECT_EQ(notifications.posted.size(), 1u);
}

}  // namespace
