#include "gui/client/manager/CRestoreSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/wire/BCommand.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{
using boost::posix_time::minutes;
using boost::posix_time::ptime;
using klhelper::BCommand;

constexpr std::uint32_t kRestoreSession = 5801;
constexpr std::uint32_t kPartner = 123456789;
const ptime kAnnounced(boost::gregorian::date(2026, 12, 17), boost::posix_time::hours(9));

struct DelayedCallRecord
{
    std::function<void()> call;
    std::int32_t milliseconds = 0;
};

class CRestoreSessionTest : public kltest::ClientFixture
{
protected:
    CRestoreSessionTest() : ClientFixture(kRestoreSession), boxes(endpoint)
    {
        // Before this test's box interface listens: the boxes of earlier
        // tests are closed here.
        restore->Clear();
        endpoint->SetConnectedPeerTypes(3);
        boxes.ReceiveLocally();
        param->partnerID = kPartner;
        restore->SetClock([this] { return now; });
        restore->SetDelayedCall(
            [this](std::function<void()> call, std::int32_t milliseconds) {
                delayed.push_back({std::move(call), milliseconds});
            });
        restore->SetConnector(
            [this](const std::shared_ptr<klshared::CConnectParam>& connectParam,
                   const std::shared_ptr<klclientbase::CGUIStateBeacon>& beacon)
            {
                connected.push_back(connectParam);
                EXPECT_TRUE(beacon && beacon->IsActive());
            });
    }
    ~CRestoreSessionTest() override
    {
        restore->Clear();
        restore->SetClock(nullptr);
        restore->SetDelayedCall(nullptr);
        restore->SetConnector(nullptr);
    }

    // The partner's announcement through a running session controller.
    void Announce(std::uint32_t flags, std::uint32_t restoreValue)
    {
        auto client = kltest::TestableClient::Make(param);
        client->SetPseudoSocket(socket);
        auto announcement = kltest::PartnerCommand(58);
        announcement->AddParamUInt(1, flags);
        announcement->AddParamUInt(2, restoreValue);
        client->Received_KLCommand(announcement);
    }

    // Runs the calls the restore scheduled on the main thread.
    void RunDelayed()
    {
        for (auto& each : std::exchange(delayed, {}))
        {
            each.call();
        }
    }

    std::vector<BCommand> BoxesWithMessage(const std::wstring& messageId) const
    {
        std::vector<BCommand> found;
        for (const BCommand& request : boxes.Requests())
        {
            if (request.GetParamString(19).second == messageId)
            {
                found.push_back(request);
            }
        }
        return found;
    }

    kltest::FakeMessageBoxInterface boxes;
    std::shared_ptr<CRestoreSession> restore = CRestoreSession::GetInstance();
    ptime now = kAnnounced;
    std::vector<DelayedCallRecord> delayed;
    std::vector<std::shared_ptr<klshared::CConnectParam>> connected;
};

TEST_F(CRestoreSessionTest, WithoutAQuestionTheSessionIsRestoredASecondAfterThePartnerIsBack)
{
    Announce(0, 4242);
    CRestoreSession::SRestoreSessionSettings record;
    ASSERT_TRUE(restore->GetRecord(kPartner, record));
    EXPECT_EQ(record.state, CRestoreSession::StateRestoreAutomatically);
    EXPECT_EQ(record.waitStart, kAnnounced);
    EXPECT_TRUE(boxes.Requests().empty());

    now += minutes(5);
    restore->OnOnlineNotification(kPartner, false);
    EXPECT_FALSE(restore->GetRecord(kPartner, record));
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(delayed[0].milliseconds, 1000);
    EXPECT_TRUE(connected.empty());
    RunDelayed();
    ASSERT_EQ(connected.size(), 1u);
    const auto& target = connected[0];
    EXPECT_EQ(target->partnerIDText, L"123456789");
    EXPECT_EQ(target->GetConnectionMode(), 1u);
    EXPECT_EQ(target->connectionStartType, 6u);
    EXPECT_TRUE(target->outgoing.restoreMark);
    EXPECT_EQ(target->outgoing.restoreValue, 4242u);
    EXPECT_TRUE(boxes.Requests().empty());

    // The record is gone: a second notification restores nothing.
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    restore->OnOnlineNotification(kPartner, false);
    EXPECT_TRUE(delayed.empty());
    EXPECT_TRUE(
        log.Contains("RestoreSession: Received unexpected online notification from "
                     "KL-Id: 123456789"));
}

TEST_F(CRestoreSessionTest, TheUsersAnswerToTheWaitQuestionDecidesWhetherToAskOrDoNothing)
{
    struct Case
    {
        const char* name;
        int pressed;  // button of the wait question
        std::int32_t state;
        bool asksToRestore;
    };
    const Case cases[] = {
        {"wait", 0, CRestoreSession::StateRestoreAfterAsking, true},
        {"cancel", 1, CRestoreSession::StateDoNotRestore, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t shownBefore = boxes.Requests().size();
        Announce(1, 0);
        ASSERT_EQ(boxes.Requests().size(), shownBefore + 1);
        const BCommand question = boxes.Requests().back();
        EXPECT_EQ(question.GetParamString(18).second, L"IDS_QUESTION_WAIT_FOR_REBOOT_TITLE");
        EXPECT_EQ(question.GetParamString(24).second, L"IDS_QUESTION_WAIT_FOR_REBOOT_ACCEPT");
        EXPECT_EQ(question.GetParamString(25).second, L"IDS_CANCEL");
        ASSERT_TRUE(boxes.Press(question, c.pressed));
        CRestoreSession::SRestoreSessionSettings record;
        ASSERT_TRUE(restore->GetRecord(kPartner, record));
        EXPECT_EQ(record.state, c.state);

        restore->OnOnlineNotification(kPartner, false);
        EXPECT_FALSE(restore->GetRecord(kPartner, record));
        // An answered question is not closed again; nothing is restored
        // without the user.
        EXPECT_TRUE(boxes.Closed().empty());
        EXPECT_TRUE(delayed.empty());
        std::vector<BCommand> asked;
        for (const BCommand& request : boxes.Requests())
        {
            if (request.GetParamString(19).second == L"IDS_QUESTION_RESTORE_SESSION" &&
                request.GetParamUInt(4).second > question.GetParamUInt(4).second)
            {
                asked.push_back(request);
            }
        }
        ASSERT_EQ(asked.size(), c.asksToRestore ? 1u : 0u);
        if (c.asksToRestore)
        {
            EXPECT_EQ(asked[0].GetParamString(18).second, L"IDS_QUESTION_RESTORE_SESSION_TITLE");
            EXPECT_EQ(asked[0].GetParamString(24).second, L"IDS_QUESTION_RESTORE_SESSION_ACCEPT");
            ASSERT_TRUE(boxes.Press(asked[0], 0));
            RunDelayed();
            ASSERT_EQ(connected.size(), 1u);
            EXPECT_EQ(connected[0]->partnerIDText, L"123456789");
        }
        else
        {
            EXPECT_TRUE(connected.empty());
        }
        connected.clear();
    }
}

TEST_F(CRestoreSessionTest, ASecondAnnouncementReplacesTheOpenQuestion)
{
    Announce(1, 0);
    Announce(1, 0);
    const auto questions = BoxesWithMessage(L"IDS_QUESTION_WAIT_FOR_REBOOT");
    ASSERT_EQ(questions.size(), 2u);
    ASSERT_EQ(boxes.Closed().size(), 1u);
    EXPECT_EQ(boxes.Closed()[0], questions[0].GetParamUInt(4).second);
    // The notification closes the one still open.
    restore->OnOnlineNotification(kPartner, false);
    ASSERT_EQ(boxes.Closed().size(), 2u);
    EXPECT_EQ(boxes.Closed()[1], questions[1].GetParamUInt(4).second);
    // Nobody answered: the record still restores on its own.
    ASSERT_EQ(delayed.size(), 1u);
}

TEST_F(CRestoreSessionTest, OtherFlagsRecordNothing)
{
    Announce(2, 0);
    CRestoreSession::SRestoreSessionSettings record;
    EXPECT_FALSE(restore->GetRecord(kPartner, record));
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    restore->OnOnlineNotification(kPartner, false);
    EXPECT_TRUE(log.Contains("Received unexpected online notification"));
    EXPECT_TRUE(delayed.empty());
}

TEST_F(CRestoreSessionTest, ARestoreValueIsValidForOneHourAfterTheAnnouncement)
{
    struct Case
    {
        const char* name;
        std::uint32_t value;
        boost::posix_time::time_duration later;
        bool restored;
    };
    const Case cases[] = {
        {"no value, much later", 0, minutes(61), true},
        {"value, at once", 7, minutes(0), true},
        {"value, 59 minutes later", 7, minutes(59), true},
        {"value, exactly an hour later", 7, minutes(60), false},
        {"value, 61 minutes later", 7, minutes(61), false},
        {"value, clock set back", 7, -minutes(1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        now = kAnnounced;
        restore->WaitForOnlineNotification(kPartner, c.value, 0,
                                           klhelper::SupportSessionIdentifier(), 0);
        now = kAnnounced + c.later;
        restore->OnOnlineNotification(kPartner, false);
        EXPECT_EQ(delayed.size(), c.restored ? 1u : 0u);
        CRestoreSession::SRestoreSessionSettings record;
        EXPECT_FALSE(restore->GetRecord(kPartner, record));
        delayed.clear();
    }
}

TEST_F(CRestoreSessionTest, AnInstantSupportPartnerIsReachedByItsSessionWhenItHasANumber)
{
    struct Case
    {
        const char* name;
        std::int32_t number;
        bool instantSupport;
        std::wstring target;
    };
    const Case cases[] = {
        {"support session", 12345678, true, L"s12-345-678"},
        {"support session without number", 0, true, L"123456789"},
        {"partner no longer in instant support", 12345678, false, L"123456789"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const klhelper::SupportSessionIdentifier session(c.number);
        restore->WaitForOnlineNotification(kPartner, 0, 0, session, 5);
        restore->OnOnlineNotification(kPartner, c.instantSupport);
        RunDelayed();
        ASSERT_EQ(connected.size(), 1u);
        const auto& target = connected[0];
        EXPECT_EQ(target->partnerIDText, c.target);
        if (c.instantSupport)
        {
            EXPECT_EQ(target->supportSession.GetNumber(), c.number);
            EXPECT_EQ(target->supportKind, 5u);
        }
        else
        {
            EXPECT_EQ(target->supportSession.GetNumber(), 0);
        }
        connected.clear();
    }
}

}  // namespace
}  // namespace klgui
