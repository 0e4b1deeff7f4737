// The scheduled meetings of the signed-in account: the master's lists (as
// python's struct module lays them out), the meeting key imported into the
// account's key chain, created, changed and deleted meetings, the error
// answers of pending requests, and the IPC handler's routing by type.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/storeddata/StoredDataKeyHandle.h"
#include "gui/mainwindow/CListMeetingParser.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/CMeetingScheduler.h"
#include "gui/widgets/ScheduledMeetingsCommandHandler.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/EventType.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using Numbers = std::vector<std::uint32_t>;

constexpr const wchar_t* kSchedulerPassword = L"meeting account password";

// Meeting lists written by python's struct module from the format alone:
// tag byte, u32 little-endian length, value; tag 111 the meeting number.
const std::map<std::string, klhelper::ByteArrayTuple>& PythonMeetingLists()
{
    static const std::map<std::string, klhelper::ByteArrayTuple> lists = []
    {
        std::map<std::string, klhelper::ByteArrayTuple> made;
        const auto out = kltest::RunPython(
            "import struct\n"
            "def f(t, v): return bytes([t]) + struct.pack('<I', len(v)) + v\n"
            "def u(t, n): return f(t, struct.pack('<I', n))\n"
            "def s(t, x): return f(t, x.encode('utf-16-le') + b'\\0\\0')\n"
            "lists = {\n"
            " 'two': u(111, 1001) + s(119, 'Weekly') + f(127, b'\\x05\\x06') + f(122, b'\\x01')\n"
            "        + u(111, 1002) + s(114, '20261230T100000'),\n"
            " 'one': u(111, 3000),\n"
            " 'same-number-twice': u(111, 7) + s(119, 'first') + u(111, 8) + u(111, 7),\n"
            " 'number-too-short': f(111, b'\\x01\\x02') + u(111, 9),\n"
            " 'second-field-too-long': u(111, 4) + u(111, 5) + bytes([119])\n"
            "        + struct.pack('<I', 4096) + b'xy',\n"
            " 'only-a-tag': bytes([111]),\n"
            "}\n"
            "for name, data in lists.items(): print(name, data.hex())\n");
        std::istringstream lines(out.value_or(""));
        std::string name;
        std::string hex;
        while (lines >> name >> hex)
        {
            made[name] = kltest::TupleFromHex(hex);
        }
        return made;
    }();
    return lists;
}

klhelper::ByteArrayTuple MeetingList(const std::string& name)
{
    const auto& lists = PythonMeetingLists();
    const auto found = lists.find(name);
    return found == lists.end() ? klhelper::ByteArrayTuple() : found->second;
}

Numbers NumbersOf(const CMeetingScheduler::Meetings& meetings)
{
    Numbers numbers;
    for (const auto& meeting : meetings)
    {
        numbers.push_back(meeting->GetMeetingNumber());
    }
    return numbers;
}

BCommand MeetingAnswer(std::uint8_t type, std::uint32_t number,
                       std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> values = {})
{
    BCommand command(type, 3, nullptr);
    command.AddParamUInt(CScheduledMeeting::kParamMeetingNumber, number);
    for (const auto& [parameter, value] : values)
    {
        command.AddParamUInt(parameter, value);
    }
    return command;
}

class CountingSchedulerTimer : public GuiTimer
{
public:
    explicit CountingSchedulerTimer(int& cancels) : m_cancels(cancels) {}
    void Cancel() override { ++m_cancels; }

private:
    int& m_cancels;
};

class CMeetingSchedulerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(kSchedulerPassword, 0);
    }

    CMeetingSchedulerTest() { MessageBoxEnvironment::Set({nullptr, m_timers}); }
    ~CMeetingSchedulerTest() override { MessageBoxEnvironment::Set({}); }

    void SetUp() override
    {
        if (!kltest::PythonAvailable())
        {
            GTEST_SKIP() << "no python3";
        }
    }

    // The signed-in account's key chain, without its data key yet.
    static std::shared_ptr<klencrypt::BuddyDataEncryption> SignedInAccount()
    {
        auto account = std::make_shared<klencrypt::BuddyDataEncryption>(kSchedulerPassword);
        account->SetEncryptedAccountKey(s_keys.keyWrappedByPassword);
        return account;
    }

    static BCommand ListAnswer(const std::string& first, const std::string& second)
    {
        BCommand command(64, 3, nullptr);
        const auto firstList = MeetingList(first);
        const auto secondList = MeetingList(second);
        command.AddParam(CMeetingScheduler::kParamMeetings, firstList.Data(), firstList.Length(),
                         true);
        command.AddParam(CMeetingScheduler::kParamSecondMeetings, secondList.Data(),
                         secondList.Length(), true);
        return command;
    }

    std::size_t Raised() { return m_events.Take().size(); }

    // The visible boxes titled as the scheduler's errors.
    std::vector<std::shared_ptr<klplatform::HeadlessWindow>> ErrorBoxes()
    {
        const std::string title =
            klhelper::WStringToUtf8(TranslateStringID(L"IDS_SCHEDULEMEETING_ERROR_CAPTION"));
        std::vector<std::shared_ptr<klplatform::HeadlessWindow>> found;
        for (const auto& window : klplatform::HeadlessWindow::All())
        {
            if (window->GetNumber() > m_firstWindow && window->IsVisible() &&
                window->GetTitle() == title)
            {
                found.push_back(window);
            }
        }
        return found;
    }

    static klencrypt::BuddyDataEncryption::AccountKeys s_keys;
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    const std::int64_t m_firstWindow = klplatform::HeadlessWindow::Create("probe")->GetNumber();
    kltest::EventRecorder m_events{{klshared::EVENT_BUDDYLIST_MEETING_SCHEDULER_CHANGE}};
    CMeetingScheduler m_scheduler;
};

klencrypt::BuddyDataEncryption::AccountKeys CMeetingSchedulerTest::s_keys;

TEST_F(CMeetingSchedulerTest, MeetingListsAreReadRecordByRecord)
{
    const struct
    {
        const char* list;
        Numbers numbers;
    } cases[] = {
        {"two", {1001, 1002}},
        {"one", {3000}},
        {"same-number-twice", {7, 8, 7}},
        // A malformed record ends the list: what follows has no reliable start.
        {"number-too-short", {}},
        {"second-field-too-long", {4}},
        {"only-a-tag", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.list);
        const auto bytes = MeetingList(c.list);
        ASSERT_FALSE(bytes.Empty());
        const auto meetings = CListMeetingParser::ParseMeetingList(bytes);
        EXPECT_EQ(NumbersOf(meetings), c.numbers);
        for (const auto& meeting : meetings)
        {
            EXPECT_EQ(meeting->GetChangeState(), CScheduledMeeting::ChangeStateNone);
        }
    }
}

TEST_F(CMeetingSchedulerTest, TheListNeedsTheAccountAndImportsItsMeetingKey)
{
    // Signed out: the answer changes nothing.
    m_scheduler.ProcessListMeeting(ListAnswer("two", "one"));
    EXPECT_TRUE(m_scheduler.GetMeetings().empty());
    EXPECT_EQ(Raised(), 0u);

    struct Case
    {
        const char* name;
        std::function<void(BCommand&)> key;
        const char* logged;
        bool imported;
    };
    const Case cases[] = {
        {"no key", [](BCommand&) {},
         "CMeetingScheduler::ProcessListMeeting: no meetingkey attached", false},
        {"a key that is no wrapped key",
         [](BCommand& command)
         { command.AddParam(CMeetingScheduler::kParamMeetingKey, kltest::TupleFromHex("00ff")); },
         "CMeetingScheduler::ProcessListMeeting: could not import meeting key: ", false},
        {"the account's data key",
         [](BCommand& command)
         { command.AddParam(CMeetingScheduler::kParamMeetingKey, s_keys.wrappedDataKey); },
         nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto account = SignedInAccount();
        m_scheduler.SetAccountData(account);
        BCommand answer = ListAnswer("two", "one");
        c.key(answer);
        kltest::LogFileCapture log;

        m_scheduler.ProcessListMeeting(answer);
        // The lists are replaced whatever became of the key.
        EXPECT_EQ(NumbersOf(m_scheduler.GetMeetings()), (Numbers{1001, 1002}));
        EXPECT_EQ(NumbersOf(m_scheduler.GetSecondMeetings()), Numbers{3000});
        EXPECT_EQ(Raised(), 1u);
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        // What the data key encrypted, the account decrypts once imported.
        const klencrypt::StoredDataKeyHandle dataKey(account->GetAccountKeyHandle(),
                                                     s_keys.wrappedDataKey, 1);
        const auto secret = kltest::ToTuple(std::string("meeting password block"));
        const auto encrypted = dataKey.EncryptData(secret, 1);
        if (c.imported)
        {
            EXPECT_TRUE(secret.ContentEquals(account->DecryptWithDataKey(encrypted)));
        }
        else
        {
            EXPECT_THROW(account->DecryptWithDataKey(encrypted), klhelper::CEncryptionError);
        }
        m_scheduler.Reset();
    }

    // Signed out again: empty, quietly, and later lists are ignored.
    EXPECT_TRUE(m_scheduler.GetMeetings().empty());
    EXPECT_TRUE(m_scheduler.GetSecondMeetings().empty());
    EXPECT_EQ(Raised(), 0u);
    m_scheduler.ProcessListMeeting(ListAnswer("two", "one"));
    EXPECT_TRUE(m_scheduler.GetMeetings().empty());
}

TEST_F(CMeetingSchedulerTest, CreatedChangedAndDeletedMeetings)
{
    m_scheduler.SetAccountData(SignedInAccount());
    m_scheduler.ProcessListMeeting(ListAnswer("same-number-twice", "one"));
    ASSERT_EQ(Raised(), 1u);
    const auto stored = m_scheduler.GetMeetings();
    ASSERT_EQ(stored.size(), 3u);

    // A created meeting with result 0, for which no request waits.
    m_scheduler.ProcessAddMeeting(MeetingAnswer(65, 20));
    EXPECT_EQ(NumbersOf(m_scheduler.GetMeetings()), (Numbers{7, 8, 7, 20}));
    EXPECT_EQ(m_scheduler.GetMeetings().back()->GetChangeState(),
              CScheduledMeeting::ChangeStateAdded);
    EXPECT_EQ(Raised(), 1u);

    // A change replaces the later of two records of the number.
    m_scheduler.ProcessAlterMeeting(MeetingAnswer(66, 7));
    auto meetings = m_scheduler.GetMeetings();
    EXPECT_EQ(meetings[0], stored[0]);
    EXPECT_NE(meetings[2], stored[2]);
    EXPECT_EQ(meetings[2]->GetChangeState(), CScheduledMeeting::ChangeStateChanged);
    EXPECT_EQ(Raised(), 1u);

    // Flag 2 deletes, again the later record; the others keep their order.
    m_scheduler.ProcessAlterMeeting(MeetingAnswer(66, 7, {{CMeetingScheduler::kParamFlags, 3}}));
    meetings = m_scheduler.GetMeetings();
    EXPECT_EQ(NumbersOf(meetings), (Numbers{7, 8, 20}));
    EXPECT_EQ(meetings[0], stored[0]);
    EXPECT_EQ(Raised(), 1u);

    // An unknown meeting, deleted or changed: logged, and the event still
    // tells the views to look again.
    for (const std::uint32_t flags : {2u, 0u})
    {
        SCOPED_TRACE(flags);
        kltest::LogFileCapture log;
        m_scheduler.ProcessAlterMeeting(
            MeetingAnswer(66, 12345678, {{CMeetingScheduler::kParamFlags, flags}}));
        EXPECT_TRUE(log.Contains(
            "CMeetingScheduler::AlterMeeting: meeting m12-345-678 could not be updated!"));
        EXPECT_EQ(NumbersOf(m_scheduler.GetMeetings()), (Numbers{7, 8, 20}));
        EXPECT_EQ(Raised(), 1u);
    }

    // The second list takes its meetings quietly.
    m_scheduler.ProcessSecondListMeeting(MeetingAnswer(162, 3001));
    m_scheduler.ProcessSecondListMeeting(MeetingAnswer(162, 3002, {{2, 1}}));
    EXPECT_EQ(NumbersOf(m_scheduler.GetSecondMeetings()), (Numbers{3000, 3001}));
    EXPECT_EQ(m_scheduler.GetSecondMeetings().back()->GetChangeState(),
              CScheduledMeeting::ChangeStateAdded);
    EXPECT_EQ(Raised(), 0u);

    // Failed answers change nothing and, with no request waiting, show nothing.
    m_scheduler.ProcessAddMeeting(MeetingAnswer(65, 21, {{2, 1}, {3, 31}}));
    m_scheduler.ProcessAlterMeeting(MeetingAnswer(66, 8, {{2, 1}, {3, 31}}));
    EXPECT_EQ(NumbersOf(m_scheduler.GetMeetings()), (Numbers{7, 8, 20}));
    EXPECT_EQ(Raised(), 0u);
    EXPECT_TRUE(ErrorBoxes().empty());
}

TEST_F(CMeetingSchedulerTest, AnErrorShowsForAPendingRequestWithTheCodesText)
{
    struct Case
    {
        const char* name;
        std::uint8_t type;
        std::uint32_t code;
        const wchar_t* textID;  // null: no box
    };
    const Case cases[] = {
        {"code 31 has the general text", 65, 31, L"IDS_BUDDY_SERVERERROR_1"},
        {"code 0 too", 66, 0, L"IDS_BUDDY_SERVERERROR_1"},
        {"code 63 too", 65, 63, L"IDS_BUDDY_SERVERERROR_1"},
        {"code 56 is the old password's", 66, 56, L"IDS_PWD_CONFIRM_OLD_NOT_CORRECT"},
        {"code 12 has its own", 65, 12, L"IDS_BUDDY_SERVERERROR_12"},
        {"code 82 is the last with a text", 65, 82, L"IDS_BUDDY_SERVERERROR_82"},
        {"code 83 has none", 66, 83, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int cancels = 0;
        // A meeting command carries no request text: the request of the
        // empty text is the one it answers.
        m_scheduler.GetPendingRequests().Add(L"",
                                             std::make_shared<CountingSchedulerTimer>(cancels));
        m_scheduler.GetPendingRequests().Add(L"other request",
                                             std::make_shared<CountingSchedulerTimer>(cancels));
        kltest::LogFileCapture log;

        const BCommand answer = MeetingAnswer(c.type, 5, {{2, 7}, {3, c.code}});
        if (c.type == 65)
        {
            m_scheduler.ProcessAddMeeting(answer);
        }
        else
        {
            m_scheduler.ProcessAlterMeeting(answer);
        }
        EXPECT_EQ(cancels, 1) << "the answered request's time-out is cancelled";
        const auto boxes = ErrorBoxes();
        ASSERT_EQ(boxes.size(), c.textID ? 1u : 0u);
        if (c.textID)
        {
            EXPECT_EQ(boxes[0]->GetLabel("Message"),
                      klhelper::WStringToUtf8(TranslateStringID(c.textID)));
            EXPECT_TRUE(log.Contains("CMeetingScheduler: error " + std::to_string(c.code) + "!"));
            boxes[0]->PerformClose();
        }
        // The other request still waits; the sign-out cancels it.
        m_scheduler.Reset();
        EXPECT_EQ(cancels, 2);
    }
}

TEST_F(CMeetingSchedulerTest, TheHandlerPostsEachAnswerToTheProcesssSchedulerByType)
{
    const auto scheduler = CMeetingScheduler::GetInstance();
    std::vector<std::function<void()>> posted;
    ScheduledMeetingsCommandHandler handler([&posted](std::function<void()> work)
                                            { posted.push_back(std::move(work)); });
    klinterprocessbase::CommandMap wanted;
    handler.GetCommands(wanted);
    EXPECT_EQ(wanted[3][klinterprocessbase::PriorityDefault],
              (klinterprocessbase::CommandTypeSet{64, 65, 66, 162}));

    scheduler->SetAccountData(SignedInAccount());
    const BCommand answers[] = {ListAnswer("one", "one"), MeetingAnswer(65, 41),
                                MeetingAnswer(66, 3000, {{CMeetingScheduler::kParamFlags, 2}}),
                                MeetingAnswer(162, 42)};
    for (const BCommand& answer : answers)
    {
        // Not consumed: the contact-list receiver sees the answers too.
        EXPECT_FALSE(handler.HandleCommand(std::make_shared<BCommand>(answer)));
    }
    EXPECT_TRUE(scheduler->GetMeetings().empty()) << "nothing runs before the main thread does";
    for (const auto& work : posted)
    {
        work();
    }
    EXPECT_EQ(NumbersOf(scheduler->GetMeetings()), Numbers{41});
    EXPECT_EQ(NumbersOf(scheduler->GetSecondMeetings()), (Numbers{3000, 42}));
    CMeetingScheduler::Release();
}

}  // namespace
}  // namespace klgui
