/*
 * Raises contact-list events through CBuddyClientReceive::RaiseEvent and checks which
 * notifications BuddyClientReceiveListener posts to the default NotificationCenter. The fixture
 * creates the listener and then observes a fixed list of notification names, copying what arrives
 * into m_posted. The tests read that record by index, so the order of the raised events decides
 * which index to look at. Payload entries are read by key and by exact C++ type, which makes a
 * changed value type fail as surely as a changed value. The last test stands apart from the
 * fixture and checks how BuddyListInterface answers with and without a CBListRoot.
 */
#include <any>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "core/master/InstantSupportData.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/edition/BuddyClientReceiveListener.h"
#include "gui/edition/BuddyClientReceiveNotifications.h"
#include "gui/edition/BuddyListInterface.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"
#include "tests/support/LogFileCapture.h"

namespace
{

namespace N = klgui::BuddyNotifications;
using klgui::CBuddyClientReceive;
using klgui::Notification;

// Every notification the listener may post, observed while the fixture
// lives; the contact-list client's events raised through its signal.
class BuddyClientReceiveListenerTest : public ::testing::Test
{
protected:
    // The listener already exists when this body runs, because m_listener has a default member
    // initializer. The names below act as a filter: a notification missing from the list is not
    // recorded, so a check that nothing was posted covers just these names. A new notification has
    // to be added here before a test can see it.
    BuddyClientReceiveListenerTest()
    {
        for (const char* name : {N::kInsertBuddy,
                                 N::kInsertGroup,
                                 N::kAddMachine,
                                 N::kRemoveMachine,
                                 N::kClear,
                                 N::kState,
                                 N::kRemoveBuddy,
                                 N::kRemoveGroup,
                                 N::kMoveBuddy,
                                 N::kRename,
                                 N::kMachineState,
                                 N::kAccountProperty,
                                 N::kUpdateStatusText,
                                 N::kBlockRefresh,
                                 N::kTemporaryPartnerForAccountAnswer,
                                 N::kNotificationsChanged,
                                 N::kSelectLastBuddy,
                                 N::kAccountPKReceived,
                                 N::kGroupSharedStatus,
                                 N::kPHInstantSupportChanged,
                                 N::kCompanyRightsUpdate,
                                 N::kContactDeleted,
                                 N::kComputerDeleted,
                                 N::kRefreshMRU,
                                 N::kPropertyBuddyLogin,
                                 N::kPropertyBuddyPassword,
                                 N::kPropertyNote,
                                 N::kPropertyDisplayName,
                                 N::kPropertyHadConnection,
                                 N::kPropertySmartAccessRightsIncoming,
                                 N::kPropertySmartAccessRightsOutgoing,
                                 N::kAccountLogin,
                                 N::kAccountLogout,
                                 N::kAccountAddBuddy,
                                 N::kAccountDeleteBuddy,
                                 N::kAccountListBuddies,
                                 N::kAccountRenameBuddy,
                                 N::kAccountChange,
                                 N::kAccountChangeBuddyProperties,
                                 N::kAccountChangeOnlineState})
        {
            // The callback writes through this, so the returned id is kept and the observer is
            // removed before the fixture's members go away.
            m_observers.push_back(klgui::NotificationCenter::DefaultCenter().AddObserver(
                name, [this](const Notification& posted) { m_posted.push_back(posted); }));
        }
    }
    ~BuddyClientReceiveListenerTest() override
    {
        // Observers are taken off first: the center outlives the fixture, and a later post would
        // otherwise write into a destroyed m_posted.
        for (const auto id : m_observers)
        {
            klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
        // Reset by hand so that the listener ends after the observers are gone; left to the
        // implicit destruction, it would also outlive m_posted, which is declared after it.
        m_listener.reset();
    }

    // Reduces a notification to its key names. Being a sorted set, the result can be compared as a
    // whole, which catches an extra key as well as a missing one, whatever order userInfo has.
    static std::set<std::string> Keys(const Notification& notification)
    {
        std::set<std::string> keys;
        for (const auto& entry : notification.userInfo)
        {
            keys.insert(entry.first);
        }
        return keys;
    }
    // Reads one entry and checks its type on the way: at() throws when the key is missing, and
    // any_cast throws when the stored type is not exactly T. A std::int32_t read as std::uint32_t
    // therefore fails the test rather than being converted.
    template <typename T>
    static T Value(const Notification& notification, const char* key)
    {
        return std::any_cast<T>(notification.userInfo.at(key));
    }

    std::unique_ptr<BuddyClientReceiveListener> m_listener =
        std::make_unique<BuddyClientReceiveListener>();
    std::vector<klgui::NotificationCenter::ObserverId> m_observers;
    std::vector<Notification> m_posted;
};

TEST_F(BuddyClientReceiveListenerTest, EntriesAndStatesCarryTheirValuesUnderTheirKeys)
{
    klbuddytypes::EntryRecord entry;
    entry.entryID = 11;
    entry.groupID = 7;
    entry.clientID = 1000002;
    // The alias mixes plain text with a character outside the Basic Multilingual Plane, which
    // takes two units where wchar_t has 16 bits; the comparison below shows that it arrives
    // unaltered.
    entry.alias = L"Bob's desk \U0001F600";
    entry.supportedFeatures = 5;
    entry.hadConnection = true;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSERT_BUDDY, entry);
    ASSERT_EQ(m_posted.size(), 1u);
    EXPECT_EQ(m_posted[0].name, N::kInsertBuddy);
    // The count guards the entries that are not read one by one below: adding or dropping a key in
    // the insert notification changes 11.
    EXPECT_EQ(Keys(m_posted[0]).size(), 11u);
    EXPECT_EQ(Value<std::uint32_t>(m_posted[0], N::kQuorlixIdKey), 1000002u);
    EXPECT_EQ(Value<std::wstring>(m_posted[0], N::kBuddyAliasKey), entry.alias);
    // supportedFeatures was set to 5, yet this key holds 0, so the two feature values travel
    // separately and are not mixed up.
    EXPECT_EQ(Value<std::uint32_t>(m_posted[0], N::kSupportedFeatures2Key), 0u);
    EXPECT_TRUE(Value<bool>(m_posted[0], N::kHadConnectionKey));

    // A state without feature values: the two fixed entries alone.
    klbuddytypes::ComputerStateRecord state;
    state.entryID = 11;
    state.state = 1;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_STATE, state);
    // The same record is raised again with one feature value filled in. Just that value's key
    // joins the two fixed ones, so absent values are left out rather than sent as zero.
    state.supportedFeatures2 = 9;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_STATE, state);
    ASSERT_EQ(m_posted.size(), 3u);
    EXPECT_EQ(Keys(m_posted[1]), (std::set<std::string>{N::kBuddyIdKey, N::kBuddyStateKey}));
    EXPECT_EQ(Keys(m_posted[2]), (std::set<std::string>{N::kBuddyIdKey, N::kBuddyStateKey,
                                                        N::kSupportedFeatures2Key}));

    // A removal is three bare numbers whose meaning lies in their order. The checks below pin it
    // down: the second value, 1000002, arrives as the client's id and the third, 5001, as the
    // session's.
    const klbuddytypes::ThreeValues gone{11, 1000002, 5001};
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_REMOVE_MACHINE, gone);
    ASSERT_EQ(m_posted.size(), 4u);
    EXPECT_EQ(Value<std::uint32_t>(m_posted[3], N::kBuddySessionIdKey), 5001u);
    EXPECT_EQ(Value<std::uint32_t>(m_posted[3], N::kQuorlixIdKey), 1000002u);
}

// A property change is posted under its key's name with its key's type;
// another key, or a value of another type, posts nothing and is logged.
TEST_F(BuddyClientReceiveListenerTest, PropertiesPostByTheirKeyOrNotAtAll)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    // The value types are spelled out because the outcome depends on them: a bare 3 would be an
    // int, not the std::uint32_t that is read back below. The first three rows are posted, the
    // last two are not.
    const klbuddytypes::ItemPropertyRecord changes[] = {
        {11, 33, std::wstring(L"Bob")},
        {11, 50, true},
        {11, 28, std::uint32_t{3}},
        {11, 9, std::wstring(L"alias")},
        {11, 35, klhelper::ByteArrayTuple::Copy("encrypted", 9)},
    };
    for (const auto& change : changes)
    {
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_PROPERTY, change);
    }
    // The same event with no payload at all must also post nothing.
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_PROPERTY);
    ASSERT_EQ(m_posted.size(), 3u);
    EXPECT_EQ(m_posted[0].name, N::kPropertyDisplayName);
    EXPECT_EQ(Value<std::wstring>(m_posted[0], N::kChangedPropertyValueKey), L"Bob");
    EXPECT_EQ(m_posted[1].name, N::kPropertyHadConnection);
    EXPECT_EQ(m_posted[2].name, N::kPropertySmartAccessRightsIncoming);
    EXPECT_EQ(Value<std::uint32_t>(m_posted[2], N::kChangedPropertyValueKey), 3u);
    EXPECT_TRUE(log.Contains("ChangeBuddyProperties: invalid parameter 9"));
    // Six events were raised and three were posted, but two log lines carry this prefix, so one of
    // the three rejections leaves no line of this form.
    EXPECT_EQ(log.CountContaining("ChangeBuddyProperties: "), 2u);
}

// Answers are posted by their request's type: two entries on success, six
// with the error on failure; other types post nothing, nor do events
// without a notification.
TEST_F(BuddyClientReceiveListenerTest, AnswersArePostedByTheirRequestType)
{
    klbuddytypes::BuddyResponse response;
    response.requestNumber = 41;
    response.requestType = 16;
    // errorCode is still untouched here, and that is what makes this answer a success with two
    // entries.
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, response);
    response.errorCode = 7;
    response.text = L"refused";
    response.messageNumber = 3;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, response);
    // Type 18 still carries the error fields set above, so it is the request type alone that keeps
    // this answer from being posted.
    response.requestType = 18;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, response);
    // Held in a typed constant so that the payload is a std::uint32_t and not the int a literal
    // would give.
    const std::uint32_t group = 7;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_GROUP_MEMBER_LIST, group);
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_MEMBER_LIST, group);
    // Raised without data, this event posts nothing; the next test raises it with data and gets a
    // notification.
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSTANT_SUPPORT_CHANGED);

    // Of the six events raised above, just the two answers of type 16 are posted.
    ASSERT_EQ(m_posted.size(), 2u);
    EXPECT_EQ(m_posted[0].name, N::kAccountChange);
    EXPECT_EQ(Keys(m_posted[0]), (std::set<std::string>{N::kRequestID, N::kCommandType}));
    EXPECT_EQ(Value<std::int32_t>(m_posted[0], N::kRequestID), 41);
    EXPECT_EQ(Value<std::uint8_t>(m_posted[0], N::kCommandType), 16);
    // A failure adds four entries to the two of a success.
    EXPECT_EQ(Keys(m_posted[1]).size(), 6u);
    const auto error = Value<N::AccountError>(m_posted[1], N::kError);
    // The answer's number and text are spread over the error: errorCode 7 becomes its code, and
    // the text "refused" becomes the recovery suggestion.
    EXPECT_EQ(error.code, 7);
    EXPECT_EQ(error.domain, "com.kolmarinth.accountError");
    EXPECT_EQ(error.recoverySuggestion, L"refused");
}

TEST_F(BuddyClientReceiveListenerTest, AnInstantSupportCaseTravelsAsItsInformation)
{
    klhelper::InstantSupportData data;
    data.groupID = 5;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSTANT_SUPPORT_CHANGED, data);
    ASSERT_EQ(m_posted.size(), 1u);
    // The payload is not the raw InstantSupportData but a shared InstantSupportInformation built
    // from it, so observers read group 5 through its accessor.
    const auto information = Value<std::shared_ptr<InstantSupportInformation>>(
        m_posted[0], N::kInstantSupportInformationKey);
    ASSERT_TRUE(information);
    EXPECT_EQ(information->GroupID(), 5u);
}

TEST(BuddyListInterfaceTest, AnswersFromTheRootAndNothingWithoutOne)
{
    klgui::CBListRoot::SetInstance(nullptr);
    // Fetched while there is no root and kept across the change below. The same object answers
    // differently once a root is set, so it has to look the root up when asked and not hold on to
    // what it found at first.
    const auto interface = BuddyListInterface::SharedInstance();
    EXPECT_FALSE(interface->LoggedInEmail().has_value());
    EXPECT_EQ(interface->LoggedInAccountId(), 0u);
    EXPECT_FALSE(interface->IsLoggedIn());
    klgui::CBListRoot::SetInstance(klgui::CBListRoot::Create());
    // An empty string is not the same as no value: with a root the email is present but empty,
    // without one the optional has no value.
    EXPECT_EQ(interface->LoggedInEmail(), std::optional<std::wstring>(L""));
    EXPECT_FALSE(interface->IsUpgrading());
    EXPECT_FALSE(interface->LogSessionToConsole());
    interface->SetDiscoveryAllowed(true);
    // Read through a second SharedInstance call, to show that the flag set on the first handle is
    // shared.
    EXPECT_TRUE(BuddyListInterface::SharedInstance()->IsDiscoveryAllowed());
    // The root and the shared instance are process-wide, so both are cleared for the tests that
    // run later.
    klgui::CBListRoot::SetInstance(nullptr);
    BuddyListInterface::ResetSharedInstance();
}

}  // namespace
